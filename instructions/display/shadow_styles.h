// The text shadows that the text-drawing rows hand on: the global message shadow, none, or one
// built from a row's five values, in the form the drawing takes.
#pragma once

#include <cstdint>

#include "graphics/bodies/message_text_renderer.h"
#include "text/messages/message_settings.h"

namespace kve {

inline TextShadowStyle DrawingShadow(const messages::TextShadowStyle& style) {
  return {style.mode, static_cast<std::int32_t>(style.x), static_cast<std::int32_t>(style.y),
          style.colour, style.density};
}

inline TextShadowStyle GlobalMessageShadow() {
  messages::TextShadowStyle style;
  messages::GetMessageShadow(&style);
  return DrawingShadow(style);
}

// Values the message settings refuse leave no shadow.
inline TextShadowStyle BuildShadow(std::uint32_t mode, std::uint32_t x, std::uint32_t y,
                                   std::uint32_t colour, std::uint32_t density) {
  messages::TextShadowStyle style;
  messages::SetTextShadowStyle(&style, mode, x, y, colour, density);
  return DrawingShadow(style);
}

}  // namespace kve

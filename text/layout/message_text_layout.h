// One-shot message text: a tagged text laid out with the full message rules and drawn at once
// into an image, as a window prints text (horizontally, or in columns for vertical writing).
// The message display installs the two layouts; until it does, every layout fails (0) and draws
// nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "graphics/image_descriptor.h"
#include "text/messages/message_settings.h"

namespace kve::layout {

struct MessageTextJob {
  // In.
  ImageDescriptor target;
  PixelRect text_rect;
  const char* text = nullptr;  // engine text with tags
  bool show_ruby = false;
  const char* dictionary_text = nullptr;  // lines "word\reading" for this text alone, or null
  std::uint32_t font_id = 0;
  bool glyph_fit = false;
  bool line_rules = false;
  std::uint32_t alignment = 0;  // the swinging style
  std::uint32_t line_gap_percent = 0;
  std::uint32_t text_colour = 0;
  std::uint32_t ruby_colour = 0;
  messages::TextShadowStyle shadow;
  // In and out: the cursor, where the text starts and where it ended.
  std::int32_t cursor_x = 0;
  std::int32_t cursor_y = 0;
  // Out: the areas drawn (as many as fit), their count, the lines, the largest size of the
  // last line.
  std::span<PixelRect> rectangles;
  std::uint32_t record_count = 0;
  std::uint32_t line_count = 0;
  std::uint32_t largest_size = 0;
};

// Non-zero when laid out; 0 when the layout failed (for example for an unknown font id).
using MessageTextLayout = std::function<std::uint32_t(MessageTextJob* job)>;

// Installs the horizontal and the vertical layout (empty functions remove them).
void SetMessageTextLayouts(MessageTextLayout horizontal, MessageTextLayout vertical);
std::uint32_t LayoutMessageText(MessageTextJob* job);
std::uint32_t LayoutMessageTextVertical(MessageTextJob* job);

}  // namespace kve::layout

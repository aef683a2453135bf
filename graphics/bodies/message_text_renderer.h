// What the text bodies of the bitmap instructions need from the message display: measuring a
// text as a message line lays it out, and drawing a tagged text (ruby, line rules, shadow) into
// a bitmap with the message display's whole rule set. The message display installs a renderer;
// until it does, measured widths are 0 and styled texts draw nothing.
#pragma once

#include <cstdint>

#include "graphics/glyphs/font_interface.h"
#include "graphics/image_descriptor.h"

namespace kve {

// A text shadow: mode 0 none, 1 or 2 a shadow offset by x and y percent of the character size,
// in the colour, at the density (0 to 256).
struct TextShadowStyle {
  std::uint32_t mode = 0;
  std::int32_t x_percent = 0;
  std::int32_t y_percent = 0;
  std::uint32_t colour = 0;
  std::uint32_t density = 0;
};

// The layout of a styled text: where it starts, its ruby and line rules, and how it looks.
struct StyledTextLayout {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t show_ruby = 0;
  const char* dictionary = nullptr;  // the ruby dictionary text, or null
  std::uint32_t glyph_fit = 0;
  std::uint32_t line_rules = 0;
  std::int32_t line_gap_percent = 0;
  std::uint32_t text_colour = 0;
  std::uint32_t ruby_colour = 0;
  TextShadowStyle shadow;
};

class MessageTextRenderer {
 public:
  virtual ~MessageTextRenderer() = default;
  // widths[0] the text's width without the trailing spacing, widths[2] that less the last
  // character's trailing gap, widths[1] that less the first character's leading offset.
  virtual void MeasureTextWidth(std::uint32_t widths[3], const char16_t* text,
                                const FontRecord& font, std::uint32_t option) = 0;
  // Lays the multibyte text out from (x, y) over the whole target and draws it; *line_count
  // receives the number of lines.
  virtual void DrawTextIntoBitmap(const ImageDescriptor& target, std::int32_t* line_count,
                                  const char* text, std::uint32_t font_id,
                                  const StyledTextLayout& layout) = 0;
};

// Null removes the renderer. The renderer must outlive its installation.
void SetMessageTextRenderer(MessageTextRenderer* renderer);
MessageTextRenderer* GetMessageTextRenderer();

}  // namespace kve

/*
 * Adds up the character boxes of one line of text from left to right, with an image character
 * measured through the same call as a font glyph, and turns the final pen state into three widths.
 */
#include "text/layout/text_measure.h"

#include <algorithm>

#include "text/layout/character_box.h"
#include "text/layout/utf16_text.h"
#include "text/messages/image_characters.h"

namespace kve::layout {

void MeasureTextWidth(std::array<std::uint32_t, 3>* out, std::u16string_view text,
                      const FontRecord& font, bool glyph_fit) {
  *out = {0, 0, 0};
  if (font.font == nullptr || text.empty()) return;
  const BoxFont box_font = MakeBoxFont(*font.font, font.italic != 0, glyph_fit);
  std::int64_t pen = 0;
  std::int64_t first_ink_left = 0;
  std::int64_t last_end = 0;      // where the last character's box and adjust width end
  std::int64_t last_ink_end = 0;  // where its ink ends
  for (std::size_t position = 0; position < text.size();) {
    const std::uint32_t code = CodeAt(text, position);
    kve::GlyphRecord glyph;
    const bool image = messages::GetGlyphOrImageBox(&glyph, code, font.font);
    const CharacterBox box = MeasureCharacterBox(glyph, image, box_font, glyph_fit);
    if (position == 0) first_ink_left = box.ink_left;
    // The spacing is taken off here but stays in the pen, so the last character alone loses it.
    last_end = pen + box.advance - box_font.spacing;
    last_ink_end = pen + box.ink_right;
    pen += box.advance;
    position += UnitsAt(text, position);
  }
  const std::int64_t whole = std::max<std::int64_t>(last_end, 0);
  // With last_end 50, last_ink_end 47 and first_ink_left 2 the results are 50, 47 and 45, stored
  // in slots 0, 2 and 1.
  const std::int64_t inked = std::max<std::int64_t>(whole - (last_end - last_ink_end), 0);
  (*out)[0] = static_cast<std::uint32_t>(whole);
  (*out)[2] = static_cast<std::uint32_t>(inked);
  (*out)[1] = static_cast<std::uint32_t>(std::max<std::int64_t>(inked - first_ink_left, 0));
}

}  // namespace kve::layout

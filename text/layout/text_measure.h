// The width of a line of text as the message layout would set it, used for the indentation, the
// ruby placement and the text measuring of the bitmap instructions.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "graphics/glyphs/font_interface.h"

namespace kve::layout {

// Rasterises each character of the UTF-16 text (a surrogate pair is one) with the font and adds
// up their boxes (text/layout/character_box.h). out[0]: the total less the trailing character
// spacing; out[2]: out[0] less the last character's part after its ink; out[1]: out[2] less the
// first character's part before its ink. All 0 for an empty text or a record without a font;
// never below 0.
void MeasureTextWidth(std::array<std::uint32_t, 3>* out, std::u16string_view text,
                      const FontRecord& font, bool glyph_fit);

}  // namespace kve::layout

// The box of one laid-out character: how wide it is on the line, where its image goes and how
// far the cursor moves after it. Without glyph fit every character takes its cell's advance (a
// full advance, size x width rate / 100, for a wide glyph, half of it otherwise; an image
// character its own width). With glyph fit the image is cropped to its ink and the box follows
// the ink: with the proportional margin factor of the image library set, the ink plus a margin
// m = (full advance x factor) >> 16, m / 2 of it before the ink; with the factor cleared, the
// glyph's A, B and C widths (a positive A moves the ink right, A + B is the box, C follows).
// After the box come the font's adjust width and the character spacing.
#pragma once

#include <cstdint>

#include "graphics/glyphs/font_interface.h"

namespace kve::layout {

// What a box needs of the font: its size and width rate, the adjust width (whole pixels) and the
// character spacing (GetCharSpacing).
struct BoxFont {
  std::int32_t size = 0;
  std::int32_t width_rate = 100;
  std::int32_t adjust_width = 0;
  std::int32_t spacing = 0;
};

// 0 with glyph fit; else the message letter spacing plus the font's extra advance for upright or
// italic text (0 for a font that has none).
std::int32_t GetCharSpacing(const GlyphFont& font, bool italic, bool glyph_fit);
// The box values of a font (a created font of the font manager or of the layout).
BoxFont MakeBoxFont(const GlyphFont& font, bool italic, bool glyph_fit);

struct CharacterBox {
  std::int32_t width = 0;      // the box on the line
  std::int32_t shift = 0;      // where the image's left edge goes, from the cursor
  std::int32_t ink_left = 0;   // the ink, from the cursor: first column
  std::int32_t ink_right = 0;  // and one past the last
  std::int32_t advance = 0;    // box + adjust width + spacing: the cursor's move
  bool cropped = false;        // the image is narrowed to the ink columns
};

// The box of a character whose glyph (or image box, see messages/image_characters.h) is given.
CharacterBox MeasureCharacterBox(const kve::GlyphRecord& glyph, bool image_char,
                                 const BoxFont& font, bool glyph_fit);

}  // namespace kve::layout

/*
 * Turns a font and a glyph into the box, image position and cursor move of one character.
 * MakeBoxFont collects the font's values, with the spacing from GetCharSpacing, and
 * MeasureCharacterBox combines them with the glyph. Both need the same glyph_fit, which clears the
 * spacing in one and selects the box rule in the other.
 */
#include "text/layout/character_box.h"

#include <algorithm>
#include <cmath>

#include "graphics/image_library.h"
#include "text/fonts/font_dx.h"
#include "text/messages/message_settings.h"

namespace kve::layout {

std::int32_t GetCharSpacing(const GlyphFont& font, bool italic, bool glyph_fit) {
  if (glyph_fit) return 0;
  std::int32_t extra = 0;
  if (const auto* created = dynamic_cast<const fonts::CFontDx*>(&font)) {
    created->GetExtraAdvance(&extra, italic ? 1 : 0);
  }
  return messages::GetMessageSettings().letter_spacing + extra;
}

BoxFont MakeBoxFont(const GlyphFont& font, bool italic, bool glyph_fit) {
  BoxFont box;
  box.size = font.GetSize();
  box.width_rate = font.GetWidthRate();
  if (const auto* created = dynamic_cast<const fonts::CFontDx*>(&font)) {
    box.adjust_width = static_cast<std::int32_t>(created->GetAdjustWidth());
  }
  box.spacing = GetCharSpacing(font, italic, glyph_fit);
  return box;
}

CharacterBox MeasureCharacterBox(const kve::GlyphRecord& glyph, bool image_char,
                                 const BoxFont& font, bool glyph_fit) {
  CharacterBox box;
  // The product is taken in 64 bits before the division, which drops the fraction: size 25 at rate
  // 90 gives 22.
  const std::int32_t full_advance =
      static_cast<std::int32_t>(std::int64_t{font.size} * font.width_rate / 100);
  // The right column is inclusive, and a glyph whose right lies before its left has no ink.
  const std::int32_t ink_width = std::max(glyph.right - glyph.left + 1, 0);
  if (image_char) {
    box.width = glyph.right + 1;
    box.ink_right = box.width;
  } else if (!glyph_fit) {
    box.width = glyph.wide != 0 ? full_advance : full_advance / 2;
    box.ink_left = glyph.left;
    box.ink_right = glyph.right + 1;
  } else if (const std::int32_t margin = ApplyReciprocalScale(full_advance); margin >= 0) {
    box.width = ink_width + margin;
    // An odd margin leaves its extra pixel after the ink: 5 splits into 2 before and 3 after.
    box.shift = margin / 2;
    box.cropped = true;
  } else {
    const auto a = static_cast<std::int32_t>(std::lround(glyph.a));
    const auto b = static_cast<std::int32_t>(std::lround(glyph.b));
    const auto c = static_cast<std::int32_t>(std::lround(glyph.c));
    box.width = a + b;
    // A negative A narrows the box but never moves the image left of the cursor: A = -2 and B = 10
    // give width 8 and shift 0.
    box.shift = std::max(a, 0);
    box.cropped = true;
    box.advance = c;  // the part after the box, before the adjust width
  }
  if (box.cropped) {
    box.ink_left = box.shift;
    box.ink_right = box.shift + ink_width;
  }
  box.advance += box.width + font.adjust_width + font.spacing;
  return box;
}

}  // namespace kve::layout

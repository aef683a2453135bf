// Characters in vertical writing: brackets, dashes and the like turn a quarter clockwise (only
// when their cell is square: a full-width character at width rate 100, or a square image
// character), and small punctuation and small kana move right and up within their cell, the
// stops by 67 % of the font size, the small kana by 20 %. A moved character's record has type 1.
#pragma once

#include <cstdint>

#include "graphics/glyphs/font_interface.h"
#include "text/layout/glyph_records.h"
#include "text/layout/owned_image.h"
#include "text/messages/message_settings.h"

namespace kve::vertical {

struct VerticalTreatment {
  bool rotate = false;
  std::int32_t shift_percent = 0;  // right and up, in percent of the font size
};
VerticalTreatment GetVerticalTreatment(std::uint32_t code);

// Draws the code (a UTF-16 value or an image character) in the colour with the font, treated
// for vertical writing, and fills the record's image (a drop shadow under it for any shadow mode
// but 0), its shift from the cell's top-left (x right, y down) and its type. False when nothing
// could be drawn.
bool PrepareVerticalRecord(layout::GlyphRecord* record, std::int32_t* shift_x,
                           std::int32_t* shift_y, layout::OwnedImage* work, std::uint32_t code,
                           GlyphFont* font, std::uint32_t colour,
                           const messages::TextShadowStyle& style, std::uint32_t type);

}  // namespace kve::vertical

// The final alignment of a vertical message, by the window's swinging style: mode 0 leaves the
// columns as they are, mode 1 centres each column between the top and bottom edges, mode 2 sets
// it against the bottom (leaving room for the wait mark). A column is the character records
// (types 0 and 1) between two changes of the x of the upright characters; readings move with
// the column of their base, events stay.
#pragma once

#include <cstdint>

#include "graphics/image_descriptor.h"
#include "text/layout/glyph_records.h"
#include "text/messages/message_settings.h"

namespace kve::vertical {

// With B the bottom edge and a column's end E (its first record's y + its records x the font
// size): mode 1 moves the column by (B - (line rules and E < B ? font size : 0) - E - ruby
// margin) / 2, mode 2 by B - E - the first wait-mark frame's height. When the cursor stands
// below the top edge it moves by the last column's offset. Nothing happens for another mode or an
// unknown font id.
void AlignColumns(layout::GlyphRecordList* records, std::int32_t* cursor_y,
                  const PixelRect& text_rect, std::uint32_t font_id, bool line_rules,
                  std::uint32_t mode);

}  // namespace kve::vertical

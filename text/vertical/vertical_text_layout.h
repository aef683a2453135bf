// The vertical message layout: a text set in columns from top to bottom, the columns from right
// to left. It is simpler than the horizontal one: no tags (a "<" is shown like any character),
// one font, fixed cells of the font size plus the letter spacing. The text is stepped in the
// encoding DetectUtf8 finds; a first byte 4 to 8 indents the first column by a full character
// and is not shown; a line feed starts a new column; other codes below 14 are skipped.
//
// Columns break by the horizontal lists: a run of closing characters stays with the character
// before it (and may hang into the allowance of one font size when it ends in a character that
// may not begin a line), an opening bracket stays with the next character, and with readings a
// dictionary word is never split. With readings shown each column keeps the ruby size free on
// its left and the readings go on the right of the base (vertical_readings.h).
#pragma once

#include <cstdint>

#include "text/layout/glyph_records.h"
#include "text/layout/tagged_text_layout.h"

namespace kve::vertical {

// The cursor is the right edge of the current column (x) and where its next character goes (y).
// The request's line pitch is the column pitch; glyph fit is ignored. outcome->line_count
// receives the number of columns, largest_size the font size (0 for an empty text). 0, doing
// nothing, for an unknown font id; else 1.
std::uint32_t LayoutVerticalText(layout::GlyphRecordList* records,
                                 const layout::TextLayoutRequest& request, std::int32_t* cursor_x,
                                 std::int32_t* cursor_y, layout::TextLayoutOutcome* outcome);

}  // namespace kve::vertical

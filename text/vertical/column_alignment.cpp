/*
 * Moves the columns of a laid-out vertical message along y to centre them or set them towards the
 * bottom. One pass assigns each record to a column, a second computes an offset per column, and a
 * third applies it. The passes are linked by the record's index, so the list must keep its order
 * and length in between.
 */
#include "text/vertical/column_alignment.h"

#include <vector>

#include "graphics/graphic_mngr.h"
#include "text/messages/wait_mark.h"

namespace kve::vertical {
namespace {

struct Column {
  std::int32_t x = 0;
  std::int32_t first_y = 0;
  std::int64_t records = 0;
  std::int32_t offset = 0;
  bool has_upright = false;
};

}  // namespace

void AlignColumns(layout::GlyphRecordList* records, std::int32_t* cursor_y,
                  const PixelRect& text_rect, std::uint32_t font_id, bool line_rules,
                  std::uint32_t mode) {
  if (mode != 1 && mode != 2) return;
  DCGraphicMngr* manager = GetGraphicMngr();
  FontRecord font;
  if (manager == nullptr || manager->GetFontInfo(&font, font_id) == 0) return;
  const std::int64_t size = font.size;
  const std::int64_t bottom = text_rect.bottom;

  // Each record's column, in text order: a new column begins where an upright character stands
  // at another x than the column's, or where a shifted one (which stands right of its column's
  // upright characters) stands left of them.
  std::vector<Column> columns;
  std::vector<std::size_t> column_of;
  for (const layout::GlyphRecord& record : *records) {
    const bool upright = record.type == layout::kRecordCharacter;
    // Only these two types open a column or add to its length; other records just take the column
    // current at that point.
    if (upright || record.type == layout::kRecordShifted) {
      bool fresh = columns.empty();
      if (!fresh && columns.back().has_upright) {
        // With the column's upright characters at x 200, a shifted record at 204 stays and one at
        // 174 opens a new column, as does an upright one at 170.
        fresh = upright ? columns.back().x != record.x : record.x < columns.back().x;
      }
      if (fresh) {
        columns.push_back(Column{record.x, record.y, 0, 0, upright});
      } else if (upright && !columns.back().has_upright) {
        // A column opened by a shifted record holds an x too far right; the first upright
        // character corrects it, so the comparisons above work for what follows.
        columns.back().x = record.x;
        columns.back().has_upright = true;
      }
      ++columns.back().records;
    }
    // Records ahead of the first column get index 0 and move with that column.
    column_of.push_back(columns.empty() ? 0 : columns.size() - 1);
  }
  for (Column& column : columns) {
    const std::int64_t end = column.first_y + column.records * size;
    std::int64_t offset = 0;
    if (mode == 1) {
      const std::int64_t hang = line_rules && end < bottom ? size : 0;
      // With bottom 400, size 20, ten characters from y 40 and margin 0, end is 240; line rules
      // reserve 20 and the offset is 70. A column that is too long gives a negative offset and
      // moves up.
      offset = (bottom - hang - end - messages::GetRubyMargin()) >> 1;
    } else {
      offset = bottom - end - messages::GetWaitMarkFrameHeight();
    }
    column.offset = static_cast<std::int32_t>(offset);
  }
  std::size_t index = 0;
  for (layout::GlyphRecord& record : *records) {
    const std::size_t column = column_of[index++];
    // With no columns the stored index 0 would point into an empty vector, hence the second test.
    if (record.type == layout::kRecordEvent || columns.empty()) continue;
    record.y += columns[column].offset;
    record.shadow_y += columns[column].offset;
  }
  // A cursor at the top edge has no text above it in its column, so it stays.
  if (!columns.empty() && *cursor_y > text_rect.top) *cursor_y += columns.back().offset;
}

}  // namespace kve::vertical

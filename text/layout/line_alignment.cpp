/*
 * Works in two passes: the first finds the right end of each line and from it the line's offset,
 * the second walks the records in text order and moves them. A reading takes the offset of the
 * last character record before it, so it has to follow its base in the list.
 */
#include "text/layout/line_alignment.h"

#include <algorithm>
#include <map>

#include "graphics/graphic_mngr.h"
#include "text/messages/wait_mark.h"

namespace kve::layout {

void AlignLines(GlyphRecordList* records, std::int32_t* cursor_x, const PixelRect& text_rect,
                std::uint32_t font_id, bool line_rules, const messages::TextShadowStyle& style,
                std::uint32_t mode) {
  if (mode != 1 && mode != 2) return;
  DCGraphicMngr* manager = GetGraphicMngr();
  FontRecord font;
  if (manager == nullptr || manager->GetFontInfo(&font, font_id) == 0) return;
  const std::int64_t size = font.size;
  const std::int64_t right = text_rect.right;
  const std::int64_t shadow_x = style.mode != 0 ? std::int64_t{style.x} * size / 100 : 0;

  // The right end of every line, by its y.
  std::map<std::int32_t, std::int64_t> ends;
  for (const GlyphRecord& record : *records) {
    if (record.type != kRecordCharacter) continue;
    const std::int64_t end = std::int64_t{record.x} + record.image.width() - 1;
    const auto [it, added] = ends.emplace(record.y, end);
    if (!added) it->second = std::max(it->second, end);
  }
  std::map<std::int32_t, std::int32_t> offsets;
  for (const auto& [y, end] : ends) {
    std::int64_t offset = 0;
    if (mode == 1) {
      const std::int64_t hang = line_rules && end < right ? size : 0;
      // The shift halves and rounds down, also below zero. With right 639, end 399, no shadow and
      // no ruby margin the line moves by 120; with line rules and font size 24, by 108.
      offset = (right - hang - end + shadow_x - messages::GetRubyMargin()) >> 1;
    } else {
      offset = right - end - messages::GetWaitMarkFrameHeight() + shadow_x;
    }
    offsets[y] = static_cast<std::int32_t>(offset);
  }

  // Kept across the loop, so that readings inherit it and the cursor afterwards moves with the
  // last line.
  std::int32_t offset = 0;
  for (GlyphRecord& record : *records) {
    if (record.type == kRecordCharacter) offset = offsets[record.y];
    if (record.type != kRecordCharacter && record.type != kRecordReading) continue;
    record.x += offset;
    record.shadow_x += offset;
  }
  if (*cursor_x > text_rect.left) *cursor_x += offset;
}

}  // namespace kve::layout

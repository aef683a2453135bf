/*
 * Switches the laid-out message procedure to columns by replacing its layout operations and its
 * drawing offset. CProcDspMsgEx::SetText calls LayoutText, then LayoutRuby if readings are shown,
 * then AlignLines, and each forwards to its counterpart in the vertical namespace. The reveal, the
 * clock and the input handling stay in the base classes.
 */
#include "text/procedures/message_procedure_vertical.h"

#include "display/objects/window/dsp_obj_window.h"
#include "text/messages/wait_mark.h"
#include "text/vertical/column_alignment.h"
#include "text/vertical/vertical_readings.h"
#include "text/vertical/vertical_text_layout.h"

namespace kve {

// Offsets along x, because columns stand side by side. With a mark frame 24 wide and a ruby size
// of 10 the result is (-34, 0), or (-24, 0) without readings.
void CProcDspMsgExVE::GetRubyOffset(std::int32_t* x, std::int32_t* y) {
  const CDspObjWindow* window = GetWindow();
  const std::int32_t ruby =
      AreReadingsShown() && window != nullptr
          ? messages::GetRubySize(static_cast<std::int32_t>(window->GetFontSize()))
          : 0;
  *x = -(static_cast<std::int32_t>(messages::GetWaitMarkFrameWidth()) + ruby);
  *y = 0;
}

std::uint32_t CProcDspMsgExVE::LayoutText(layout::GlyphRecordList* records,
                                          const layout::TextLayoutRequest& request,
                                          std::int32_t* cursor_x, std::int32_t* cursor_y,
                                          layout::TextLayoutOutcome* outcome) {
  // The request is const, so a copy carries the change: the window's glyph-fit setting does not
  // apply to columns.
  layout::TextLayoutRequest columns = request;
  columns.glyph_fit = false;
  return vertical::LayoutVerticalText(records, columns, cursor_x, cursor_y, outcome);
}

void CProcDspMsgExVE::LayoutRuby(layout::GlyphRecordList* records, std::uint32_t font_id,
                                 std::uint32_t ruby_colour, const messages::TextShadowStyle& style,
                                 messages::RubyDictionary* dictionary) {
  vertical::LayoutVerticalReadings(records, font_id, ruby_colour, style, dictionary);
}

// Columns move along y only, so the x cursor is unused, and the shadow style is not needed because
// alignment composes no new images.
void CProcDspMsgExVE::AlignLines(layout::GlyphRecordList* records, std::int32_t*,
                                 std::int32_t* cursor_y, const PixelRect& text_rect,
                                 std::uint32_t font_id, bool line_rules,
                                 const messages::TextShadowStyle&, std::uint32_t mode) {
  vertical::AlignColumns(records, cursor_y, text_rect, font_id, line_rules, mode);
}

}  // namespace kve

// CProcDspMsgExVE: the laid-out message procedure of a window that writes vertically. It lays the
// text out in columns (text/vertical/), with readings right of their base, and aligns the columns
// by the window's swinging style; everything else is CProcDspMsgEx.
#pragma once

#include "text/procedures/message_procedure_ex.h"

namespace kve {

class CProcDspMsgExVE : public CProcDspMsgEx {
 public:
  using CProcDspMsgEx::CProcDspMsgEx;

  // (-(w + r), 0): w the first wait-mark frame's width, r the ruby size of the window's font
  // while readings are shown, else 0.
  void GetRubyOffset(std::int32_t* x, std::int32_t* y) override;

 protected:
  std::uint32_t LayoutText(layout::GlyphRecordList* records,
                           const layout::TextLayoutRequest& request, std::int32_t* cursor_x,
                           std::int32_t* cursor_y, layout::TextLayoutOutcome* outcome) override;
  void LayoutRuby(layout::GlyphRecordList* records, std::uint32_t font_id,
                  std::uint32_t ruby_colour, const messages::TextShadowStyle& style,
                  messages::RubyDictionary* dictionary) override;
  void AlignLines(layout::GlyphRecordList* records, std::int32_t* cursor_x, std::int32_t* cursor_y,
                  const PixelRect& text_rect, std::uint32_t font_id, bool line_rules,
                  const messages::TextShadowStyle& style, std::uint32_t mode) override;
};

}  // namespace kve

// CProcDspMsgEx: the message procedure scripts normally use. SetText lays the whole message out
// at once (tags, readings, shadows, line rules and alignment) into glyph records, and the
// procedure reveals them over time, each character fading in from its own start time, by the
// reveal clock: the engine clock sped up by the text speed while characters are still to come.
// Input, the end wait with the wait mark, the auto mode and the minimum time are those of
// CProcDspMsg. The destructor keeps a copy of the window's text layer, from which a following
// message in keep-layer mode starts.
#pragma once

#include <cstdint>

#include "text/layout/glyph_records.h"
#include "text/layout/tagged_text_layout.h"
#include "text/messages/glyph_reveal.h"
#include "text/messages/message_settings.h"
#include "text/procedures/message_procedure.h"

namespace kve {

class CProcDspMsgEx : public CProcDspMsg, private messages::RevealSink {
 public:
  CProcDspMsgEx(CThread* owner, CDspObjWindow* window);
  ~CProcDspMsgEx() override;

  // The reveal clock in ms.
  std::uint32_t GetTime() override;
  // Readings off, line rules on, the procedure's shadow.
  void SetText(const char* text) override;
  void SetTextColor(std::uint32_t colour) override { SetTextColors(colour, colour); }
  bool AdvanceText() override;
  // Moves the cursor along the line by the ruby margin.
  void OnLineFeed() override;
  // (0, the ruby size of the window's font) while readings are shown, else (0, 0).
  void GetRubyOffset(std::int32_t* x, std::int32_t* y) override;

  void SetTextColors(std::uint32_t text_colour, std::uint32_t ruby_colour);
  // Through SetTextShadowStyle: invalid values leave the style unchanged (0).
  std::uint32_t SetShadowStyle(std::uint32_t mode, std::uint32_t x, std::uint32_t y,
                               std::uint32_t colour, std::uint32_t density);
  // Frees the previous layout and lays the text out from the window's cursor; nothing is drawn
  // yet. 0 when the window's font does not exist (or the window is gone).
  std::uint32_t SetText(const char* text, bool show_ruby, bool line_rules, bool no_shadow);

  const layout::GlyphRecordList& GetRecords() const { return records_; }

 protected:
  bool AreReadingsShown() const { return readings_shown_; }
  // The layout operations the vertical procedure replaces.
  virtual std::uint32_t LayoutText(layout::GlyphRecordList* records,
                                   const layout::TextLayoutRequest& request, std::int32_t* cursor_x,
                                   std::int32_t* cursor_y, layout::TextLayoutOutcome* outcome);
  virtual void LayoutRuby(layout::GlyphRecordList* records, std::uint32_t font_id,
                          std::uint32_t ruby_colour, const messages::TextShadowStyle& style,
                          messages::RubyDictionary* dictionary);
  virtual void AlignLines(layout::GlyphRecordList* records, std::int32_t* cursor_x,
                          std::int32_t* cursor_y, const PixelRect& text_rect, std::uint32_t font_id,
                          bool line_rules, const messages::TextShadowStyle& style,
                          std::uint32_t mode);

 private:
  void RevealStep();
  // RevealSink: drawing into the window's text layer and posting the events.
  void DrawPartly(const layout::GlyphRecord& record, std::uint32_t level) override;
  void DrawFully(const layout::GlyphRecord& record) override;
  void PostEvent(std::uint32_t index, std::uint32_t value) override;
  void DrawRecord(const layout::GlyphRecord& record, std::uint32_t level);

  layout::GlyphRecordList records_;
  bool readings_shown_ = false;
  messages::TextShadowStyle shadow_;
  std::uint32_t text_colour_ = 0;
  std::uint32_t ruby_colour_ = 0;
  bool first_step_ = true;
  std::uint64_t clock_last_ = 0;
  std::uint64_t clock_scaled_ = 0;  // 16.16 ms
  bool start_event_ = true;
  bool keep_layer_drawing_ = false;  // the current reveal step draws over a restored layer
};

}  // namespace kve

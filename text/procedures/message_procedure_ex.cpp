/*
 * Lays a whole message out at once and then reveals its glyph records by a scaled clock. SetText
 * fills the records from the window's cursor, adds readings, aligns the lines, stores the new
 * cursor and sets the deadline to now. After that, AdvanceText either waits, runs one RevealStep
 * or, with everything revealed, passes on to the base's EndOfTextStep. RevealStep gives this
 * object to the reveal functions as their sink, so drawing and events come back through
 * DrawPartly, DrawFully and PostEvent.
 */
#include "text/procedures/message_procedure_ex.h"

#include <algorithm>

#include "display/objects/window/dsp_obj_window.h"
#include "graphics/compose.h"
#include "interpreter/services/script_events.h"
#include "text/layout/line_alignment.h"
#include "text/layout/ruby_layout.h"
#include "text/messages/ruby_dictionary.h"

namespace kve {
namespace {

constexpr std::uint32_t kEventRevealStarted = 0x30000002;
constexpr std::uint32_t kEventTextEvent = 0x30000001;
constexpr std::uint64_t kUnitRate = 0x10000;

bool IsSwitchOn(messages::MessageSwitch number) {
  return messages::GetMessageFunction(number) != 0;
}

}  // namespace

CProcDspMsgEx::CProcDspMsgEx(CThread* owner, CDspObjWindow* window) : CProcDspMsg(owner, window) {
  messages::GetMessageShadow(&shadow_);
  // Both clocks start at the engine time, so the reveal clock continues from it without a jump.
  // clock_last_ is 64 bits wide, so the shift by 16 loses none of the 32-bit time.
  clock_last_ = CProcedure::GetTime();
  clock_scaled_ = clock_last_ << 16;
  // Taken before this message draws anything: in keep-layer mode every reveal step starts by
  // restoring this copy.
  if (IsSwitchOn(messages::kSwitchKeepLayer)) window->SaveTextLayer();
}

CProcDspMsgEx::~CProcDspMsgEx() {
  if (CDspObjWindow* window = GetWindow(); window != nullptr) window->SaveTextLayer();
}

// Adds the engine time since the previous call, multiplied by a 16.16 rate, so a changed speed
// applies from the last call on and never rescales earlier time. With a speed of 0x20000, 10 ms of
// engine time add 20 ms. A negative speed counts as 0 and stops the clock. Once all records are
// revealed the rate is 1, so the waits at the end run in real time.
std::uint32_t CProcDspMsgEx::GetTime() {
  const std::uint32_t now = CProcedure::GetTime();
  // Unsigned 32-bit subtraction survives a wrap of the engine clock: from 0xFFFFFFF0 to 0x10 gives
  // 0x20.
  const std::uint32_t elapsed = now - static_cast<std::uint32_t>(clock_last_);
  clock_last_ = now;
  const std::int32_t speed = messages::GetMessageFunction(messages::kSwitchTextSpeed);
  const std::uint64_t rate =
      messages::AllRevealed(records_) ? kUnitRate : static_cast<std::uint64_t>(std::max(speed, 0));
  clock_scaled_ += std::uint64_t{elapsed} * rate;
  return static_cast<std::uint32_t>(clock_scaled_ >> 16);
}

void CProcDspMsgEx::SetText(const char* text) { SetText(text, false, true, false); }

void CProcDspMsgEx::SetTextColors(std::uint32_t text_colour, std::uint32_t ruby_colour) {
  text_colour_ = text_colour;
  ruby_colour_ = ruby_colour;
}

std::uint32_t CProcDspMsgEx::SetShadowStyle(std::uint32_t mode, std::uint32_t x, std::uint32_t y,
                                            std::uint32_t colour, std::uint32_t density) {
  return messages::SetTextShadowStyle(&shadow_, mode, x, y, colour, density);
}

std::uint32_t CProcDspMsgEx::SetText(const char* text, bool show_ruby, bool line_rules,
                                     bool no_shadow) {
  // Cleared before the window check, so a call that finds no window leaves no records of an
  // earlier text.
  records_.clear();
  CDspObjWindow* window = GetWindow();
  if (window == nullptr) return 0;
  const ScreenPoint start = window->GetCursor();
  std::int32_t cursor_x = start.x;
  std::int32_t cursor_y = start.y;
  layout::TextLayoutRequest request;
  request.text = text != nullptr ? text : "";
  request.show_ruby = show_ruby;
  request.dictionary = &messages::GetRubyDictionary();
  request.rect = window->GetTextRect();
  request.line_pitch = window->GetLinePitch();
  request.font_id = window->GetFontId();
  request.glyph_fit = window->GetGlyphFit() != 0;
  request.line_rules = line_rules;
  request.text_colour = text_colour_;
  request.shadow = no_shadow ? messages::TextShadowStyle{} : shadow_;
  layout::TextLayoutOutcome outcome;
  // A failed layout returns before the window's cursor, its character size and the deadline are
  // touched.
  if (LayoutText(&records_, request, &cursor_x, &cursor_y, &outcome) == 0) return 0;
  if (*request.text != '\0') {
    const bool horizontal = window->GetDrawingStyle() == 0;
    // The line position is y when writing horizontally and x when writing vertically. Text that
    // stays on its starting line can only raise the character size; text that moved to another
    // line sets it, even to a smaller one. With size 24 and a largest size of 20, the same line
    // keeps 24 and a new line gets 20.
    const bool same_line = horizontal ? cursor_y == start.y : cursor_x == start.x;
    if (!same_line || window->GetCharSize() < outcome.largest_size)
      window->SetCharSize(outcome.largest_size);
  }
  if (show_ruby) {
    LayoutRuby(&records_, request.font_id, ruby_colour_, request.shadow, request.dictionary);
  }
  // The readings are already in the list, so the vertical variant's alignment shifts them together
  // with their column.
  AlignLines(&records_, &cursor_x, &cursor_y, request.rect, request.font_id, line_rules,
             request.shadow, window->GetSwingingStyle());
  // The cursor passes the whole message before any of it is visible. Drawing uses the positions
  // stored in the records, not this cursor.
  window->SetCursor(cursor_x, cursor_y);
  readings_shown_ = show_ruby;
  CProcDspMsg::SetTimeout(0);
  return 1;
}

std::uint32_t CProcDspMsgEx::LayoutText(layout::GlyphRecordList* records,
                                        const layout::TextLayoutRequest& request,
                                        std::int32_t* cursor_x, std::int32_t* cursor_y,
                                        layout::TextLayoutOutcome* outcome) {
  return layout::LayoutTaggedText(records, request, cursor_x, cursor_y, outcome);
}

void CProcDspMsgEx::LayoutRuby(layout::GlyphRecordList* records, std::uint32_t font_id,
                               std::uint32_t ruby_colour, const messages::TextShadowStyle& style,
                               messages::RubyDictionary* dictionary) {
  layout::LayoutRuby(records, font_id, ruby_colour, style, dictionary);
}

// Horizontal alignment moves the cursor along the line only, so the y cursor goes unused.
void CProcDspMsgEx::AlignLines(layout::GlyphRecordList* records, std::int32_t* cursor_x,
                               std::int32_t*, const PixelRect& text_rect, std::uint32_t font_id,
                               bool line_rules, const messages::TextShadowStyle& style,
                               std::uint32_t mode) {
  layout::AlignLines(records, cursor_x, text_rect, font_id, line_rules, style, mode);
}

void CProcDspMsgEx::OnLineFeed() {
  if (CDspObjWindow* window = GetWindow(); window != nullptr)
    window->AdvanceCursor(messages::GetRubyMargin());
}

void CProcDspMsgEx::GetRubyOffset(std::int32_t* x, std::int32_t* y) {
  *x = 0;
  *y = 0;
  const CDspObjWindow* window = GetWindow();
  if (readings_shown_ && window != nullptr)
    *y = messages::GetRubySize(static_cast<std::int32_t>(window->GetFontSize()));
}

// With the elapsed-reveal switch on, every call goes on to the records. Otherwise a call before
// the deadline does nothing, unless show-rest, an end request or an auto-end deadline cuts the
// wait short. The step that reveals the last record still returns false; the end-of-text step
// begins with the next call.
bool CProcDspMsgEx::AdvanceText() {
  if (IsSwitchOn(messages::kSwitchElapsedReveal)) {
    // Restarts the time base once, so time between SetText and the first step does not count.
    // Later calls leave the deadline alone, and the time past it is then the total reveal time.
    if (first_step_) {
      first_step_ = false;
      CProcDspMsg::SetTimeout(0);
    }
  } else if (!IsDeadlinePassed() && !IsShowRest() && !IsEndRequested() && !HasAutoEndDeadline()) {
    return false;
  }
  if (messages::AllRevealed(records_)) return EndOfTextStep();
  RevealStep();
  return false;
}

void CProcDspMsgEx::RevealStep() {
  // Posted once per procedure: a further SetText does not arm it again.
  if (start_event_) {
    PostScriptEvent(kEventRevealStarted, 0, 0);
    start_event_ = false;
  }
  const messages::MessageSettings& settings = messages::GetMessageSettings();
  const bool instant = IsShowRest() || IsNoWait() || settings.char_interval == 0;
  const bool elapsed = IsSwitchOn(messages::kSwitchElapsedReveal);
  const bool keep_layer = IsSwitchOn(messages::kSwitchKeepLayer);
  if (!elapsed && !keep_layer) {
    // Stepped mode spends the time past the deadline as passes and then moves the deadline to now,
    // so no millisecond counts twice. At 16 ms behind, 16 passes run; an instant reveal asks for
    // one.
    const std::int32_t behind = GetTimePastDeadline();
    const std::uint64_t passes = instant ? 1 : static_cast<std::uint64_t>(std::max(behind, 0));
    messages::RevealStepped(&records_, passes, instant, settings.fade_time, this);
    CProcDspMsg::SetTimeout(0);
    return;
  }
  // The restored copy removes what the previous step drew, so the text is drawn anew over it each
  // time. The change is marked once here, and DrawRecord leaves it out for each record.
  if (keep_layer) {
    CDspObjWindow& window = *GetWindow();
    window.RestoreTextLayer();
    window.Recompose();
    MarkChanged();
  }
  keep_layer_drawing_ = keep_layer;
  // Clamped at 0, since a negative value would become a huge one in the unsigned cast. The
  // deadline is not moved in this branch, so t keeps growing from step to step.
  const std::int32_t t = std::max(GetTimePastDeadline(), 0);
  messages::RevealElapsed(&records_, static_cast<std::uint64_t>(t), instant, keep_layer, this);
  keep_layer_drawing_ = false;
}

// Level 0 draws solid. The window must still exist when a record with an image is drawn. Records
// without an image draw nothing.
void CProcDspMsgEx::DrawRecord(const layout::GlyphRecord& record, std::uint32_t level) {
  if (record.image.empty()) return;
  CDspObjWindow& window = *GetWindow();
  const ImageDescriptor& image = record.image.descriptor();
  PixelRect drawn;
  // On a layer that was not restored, the record's earlier, fainter drawing is still there; it is
  // punched out first so that repeated blending does not build up.
  if (!keep_layer_drawing_)
    window.DrawImageInTextArea(&drawn, record.x, record.y, image, kComposePunchOut, 1);
  window.DrawImageInTextArea(&drawn, record.x, record.y, image, kComposeTransparent, level);
  if (!keep_layer_drawing_) MarkChanged();
}

void CProcDspMsgEx::DrawPartly(const layout::GlyphRecord& record, std::uint32_t level) {
  DrawRecord(record, level);
}

void CProcDspMsgEx::DrawFully(const layout::GlyphRecord& record) { DrawRecord(record, 0); }

void CProcDspMsgEx::PostEvent(std::uint32_t index, std::uint32_t value) {
  PostScriptEvent(kEventTextEvent, index, value);
}

}  // namespace kve

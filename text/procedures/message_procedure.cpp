/*
 * Shows a message in a window a character at a time, over many calls of Step. Step turns input
 * into flags; AdvanceText then hands the byte at position_ to the step for that code, which
 * returns how many bytes it used up, 0 meaning that the same place is visited again. The glyph,
 * scroll, clear and wait mark steps share phase_ as their progress counter, so each must bring it
 * back to 0 before another kind runs. At the end of the text the procedure ends or waits with a
 * mark.
 */
#include "text/procedures/message_procedure.h"

#include <algorithm>

#include "display/manager/display_object_functions.h"
#include "display/manager/dsp_obj_mngr.h"
#include "display/objects/window/dsp_obj_window.h"
#include "graphics/compose.h"
#include "graphics/glyphs/glyph_drawing.h"
#include "graphics/graphic_mngr.h"
#include "interpreter/run/procedure_services.h"
#include "interpreter/vm/vm_thread.h"
#include "text/layout/line_rules.h"
#include "text/layout/message_text_decode.h"
#include "text/layout/owned_image.h"
#include "text/messages/image_characters.h"
#include "text/messages/message_settings.h"
#include "text/messages/wait_mark.h"

namespace kve {
namespace {

constexpr std::uint32_t kSkipBit = 0x80000000;
constexpr std::uint32_t kClickBit = 0x80;
constexpr std::uint32_t kPreviewLevel = 170;
// One window part serves both the preview of a character and the wait mark, so one replaces the
// other.
constexpr std::uint32_t kGlyphPart = 0;
constexpr std::uint32_t kMessageEndAndNoWait = 258;
constexpr std::uint32_t kMessageEnd = 256;
constexpr std::uint32_t kMessageAcceptSkip = 257;

constexpr char kCodeEnd = 0;
constexpr char kCodePageScrollOut = 1;
constexpr char kCodeLineFeed = 10;
constexpr char kCodePageClear = 12;

// At the start of a line, with or without the ruby margin: what does not fit there is written
// all the same, since no new line would give it more room.
bool IsAtLineStart(const CDspObjWindow& window) {
  const ScreenPoint cursor = window.GetCursor();
  const PixelRect rect = window.GetTextRect();
  return window.IsCursorAtLineStart() ||
         (window.GetDrawingStyle() == 0 ? cursor.x == rect.left : cursor.y == rect.top);
}

}  // namespace

// Keeps the window's handle and serial instead of the pointer, as the window may be freed while
// the message runs. The destructor must remove the targets at the level they were registered at,
// hence priority_ is stored.
CProcDspMsg::CProcDspMsg(CThread* owner, CDspObjWindow* window)
    : CProcedure(owner), window_handle_(window->GetHandle()), window_serial_(window->GetSerial()) {
  const messages::MessageSettings& settings = messages::GetMessageSettings();
  priority_ = messages::GetMessageInputPriority(window->GetPriority());
  const ProcedureServices& services = GetProcedureServices();
  if (services.register_click_target) services.register_click_target(priority_);
  if (services.register_key_target) services.register_key_target(priority_);
  // The first poll at a new level only takes the input state in.
  if (services.poll_input) services.poll_input(priority_);
  window->SetTextLayerLevel(0);
  window->SetTextLayerVisible(1);
  window->Recompose();
  window->HideAllParts();
  minimum_time_ = settings.minimum_time_on != 0;
  minimum_deadline_ = GetTime() + settings.minimum_time;
}

CProcDspMsg::~CProcDspMsg() {
  const ProcedureServices& services = GetProcedureServices();
  if (services.remove_click_target) services.remove_click_target(priority_);
  if (services.remove_key_target) services.remove_key_target(priority_);
}

CDspObjWindow* CProcDspMsg::GetWindow() const {
  DCDspObjMngr* manager = GetDspObjMngr();
  if (manager == nullptr) return nullptr;
  CDspObj* object = manager->FindWindow(window_handle_);
  // A freed slot is taken again by the next window: the serial tells it apart.
  if (object == nullptr || object->GetSerial() != window_serial_) return nullptr;
  return static_cast<CDspObjWindow*>(object);
}

// A null text becomes an empty one. The encoding is settled once over the whole text, so that
// GlyphStep decodes each character alike.
void CProcDspMsg::SetText(const char* text) {
  text_ = text != nullptr ? text : "";
  position_ = 0;
  encoding_ = DetectUtf8(text_.c_str());
  SetTimeout(0);
}

// Extends the deadline and returns it as a time: at 1000 with -40 ms past it, 1000 - (-40) = 1040.
// show_rest_ drops the wait, and so does no_wait_ except while a line scrolls.
std::uint32_t CProcDspMsg::SetTimeout(std::uint32_t ms) {
  if (ms > 0 && !show_rest_) {
    if (no_wait_ && !scrolling_) return CProcedure::SetTimeout(0);
    ExtendDeadline(ms);
    return GetTime() - static_cast<std::uint32_t>(GetTimePastDeadline());
  }
  return CProcedure::SetTimeout(0);
}

void CProcDspMsg::MarkChanged() {
  if (messages::GetMessageSettings().no_redraw == 0) CProcedure::MarkChanged();
}

bool CProcDspMsg::IsChanged() {
  const CDspObjWindow* window = GetWindow();
  DCDspObjMngr* manager = GetDspObjMngr();
  if (window != nullptr && manager != nullptr &&
      window->GetSortKey() < manager->GetActivityThreshold())
    return false;
  return CProcedure::IsChanged();
}

void CProcDspMsg::OnMessage(const ProcedureMessage& message) {
  switch (message.code) {
    case kProcedureEndRequest:
    case kMessageEndAndNoWait:
      end_request_ = true;
      no_wait_ = true;
      break;
    case kMessageEnd:
      end_request_ = true;
      break;
    case kMessageAcceptSkip:
      accept_skip_ = message.a != 0;
      break;
    default:
      break;
  }
}

void CProcDspMsg::GetRubyOffset(std::int32_t* x, std::int32_t* y) {
  *x = 0;
  *y = 0;
}

// Returns 0 while the message goes on and 1 when it is over. Each path that returns 1 first pushes
// one value to the owner: 1 when show_rest_ is set, else 0.
std::int32_t CProcDspMsg::Step() {
  ProcessMessages();
  CThread& owner = *GetOwner();
  // The steps dereference GetWindow() without a test, so this check has to stay ahead of
  // AdvanceText.
  if (IsWindowGone()) {
    end_request_ = true;
    owner.Push(show_rest_ ? 1 : 0);
    return 1;
  }
  const ProcedureServices& services = GetProcedureServices();
  const std::uint32_t mask = GetProcedureAdvanceMask();
  std::uint32_t bits = services.poll_input ? services.poll_input(priority_) : 0;
  bits &= mask | kFixedAdvanceBits;
  if (!accept_skip_) bits &= ~kSkipBit;
  if (!accept_click_) bits &= ~(mask | kClickBit);
  input_bits_ = bits;
  if (bits != 0) {
    show_rest_ = true;
    if (messages::GetMessageSettings().end_on_input != 0) end_request_ = true;
  }
  const bool finished = AdvanceText();
  RequestRedrawIfChanged();
  if (!finished && IsWaitPermitted()) return 0;
  owner.Push(show_rest_ ? 1 : 0);
  return 1;
}

// Runs steps until the deadline lies ahead, a glyph stalls or the end of the text is reached;
// show_rest_ and no_wait_ run on past any deadline. A non-zero auto_end_deadline_ opens the first
// test, because EndOfTextStep must check that time between two frames of the mark.
bool CProcDspMsg::AdvanceText() {
  if (!IsDeadlinePassed() && !show_rest_ && !end_request_ && auto_end_deadline_ == 0) return false;
  for (;;) {
    std::uint32_t consumed = 0;
    if (scrolling_) {
      ScrollStep();
    } else {
      const char code = position_ < text_.size() ? text_[position_] : kCodeEnd;
      if (code == kCodeEnd) return EndOfTextStep();
      if (code == kCodePageScrollOut) {
        consumed = PageScrollOutStep();
      } else if (code == kCodeLineFeed) {
        consumed = LineFeedStep();
      } else if (code == kCodePageClear) {
        consumed = ClearPageStep();
      } else {
        bool stalled = false;
        consumed = GlyphStep(&stalled);
        // Without a font nothing progresses; the frame ends here even when the rest is asked for.
        if (stalled) return false;
      }
    }
    position_ += consumed;
    if (!IsDeadlinePassed() && !show_rest_ && !no_wait_) return false;
  }
}

bool CProcDspMsg::StartNewLine(CDspObjWindow& window) {
  const PixelRect rect = window.GetTextRect();
  const std::int32_t pitch = window.GetLinePitch();
  const ScreenPoint cursor = window.GetCursor();
  const bool horizontal = window.GetDrawingStyle() == 0;
  const std::int32_t extent = horizontal ? rect.bottom - rect.top + 1 : rect.right - rect.left + 1;
  const std::int32_t line =
      pitch > 0 ? (horizontal ? cursor.y - rect.top : rect.right - cursor.x) / pitch : 0;
  if (pitch > 0 && line + 1 < extent / pitch) {
    window.NewLine();
    return true;
  }
  if (horizontal) {
    window.SetCursor(rect.left, cursor.y);
  } else {
    window.SetCursor(cursor.x, rect.top);
  }
  return false;
}

// Handles a character in two calls: phase 0 finds its line and shows it as a preview part, phase 1
// draws it into the text and moves the cursor. Only phase 1 returns the byte count, so position_
// stays on the character until then.
std::uint32_t CProcDspMsg::GlyphStep(bool* stalled) {
  std::uint32_t code = 0;
  bool wide = false;
  // At least one byte, or a character that decodes to nothing would hold the loop in place.
  const std::size_t bytes =
      std::max<std::size_t>(NextCharCode(&code, &wide, text_.c_str() + position_, encoding_), 1);
  SetTimeout(messages::GetMessageSettings().char_wait);
  CDspObjWindow& window = *GetWindow();
  DCGraphicMngr* graphics = GetGraphicMngr();
  FontRecord font;
  if (graphics == nullptr || graphics->GetFontInfo(&font, window.GetFontId()) == 0 ||
      font.font == nullptr || font.size <= 0) {
    *stalled = true;
    return 0;
  }
  const std::uint32_t point = layout::CharCodeToCodePoint(code, wide, encoding_);
  std::int32_t advance = ScalePercent(font.size, font.width_rate);
  if (!wide) advance /= 2;

  layout::OwnedImage glyph_image;
  if (!glyph_image.Allocate(static_cast<std::uint32_t>(2 * font.size),
                            static_cast<std::uint32_t>(font.size), kPixel32)) {
    *stalled = true;
    return 0;
  }
  GlyphRecord box;
  messages::DrawGlyphOrImage(glyph_image.descriptor(), &box, point, font.font, text_colour_);
  ImageDescriptor image = glyph_image.descriptor();
  std::int32_t t = 0;
  if (window.GetGlyphFit() != 0) {
    CropGlyphColumns(&image, box);
    t = ProportionalSideMargin(box, font.size);
    // The glyph's columns plus the margin on both sides: columns 3 to 14 with t = 2 give 14 + 1 +
    // 4 - 3 = 16.
    advance = box.right + 1 + 2 * t - box.left;
  }
  const ScreenPoint cursor = window.GetCursor();

  if (phase_ == 0) {
    if (!window.FitsInLine(advance)) {
      // One such character may stand past the end of the line; hanging_ remembers it, so the next
      // that does not fit takes a new line.
      const bool may_hang =
          window.GetHangingPunctuation() != 0 && layout::IsLineStartForbidden(point) && !hanging_;
      if (may_hang) {
        hanging_ = true;
      } else if (!IsAtLineStart(window)) {
        hanging_ = false;
        if (!StartNewLine(window)) {
          // Nothing is consumed: after the scroll the same character comes back in phase 0, finds
          // the cursor at the line start and is written there.
          scrolling_ = true;
          return 0;
        }
      }
    }
    const ScreenPoint at = window.GetCursor();
    window.SetPartImage(kGlyphPart, image);
    window.SetPartPlacement(kGlyphPart, at.x + t, at.y, kPreviewLevel);
    window.SetPartVisible(kGlyphPart, 1);
    window.RedrawPart(kGlyphPart);
    MarkChanged();
    phase_ = 1;
    return 0;
  }

  const messages::TextShadowStyle& shadow = messages::GetMessageSettings().shadow;
  PixelRect drawn;
  // Drawn first so that the character covers its shadow. A density at or above the maximum gives
  // level 0; if the copy cannot be allocated, the character appears without a shadow.
  if (shadow.mode != 0) {
    layout::OwnedImage dark;
    if (dark.Allocate(image.width, image.height, kPixel32)) {
      ComposeAt(dark.descriptor(), 0, 0, image, kComposeFadeBlack, kMaxComposeLevel);
      const std::int32_t dx = ScalePercent(font.size, static_cast<std::int32_t>(shadow.x));
      const std::int32_t dy = ScalePercent(font.size, static_cast<std::int32_t>(shadow.y));
      window.DrawImageInTextArea(&drawn, cursor.x + t + dx, cursor.y + dy, dark.descriptor(),
                                 kComposeTransparent,
                                 kMaxComposeLevel - std::min(shadow.density, kMaxComposeLevel));
    }
  }
  window.DrawImageInTextArea(&drawn, cursor.x + t, cursor.y, image, kComposeDraw, 0);
  window.SetPartVisible(kGlyphPart, 0);
  MarkChanged();
  window.AdvanceCursor(advance);
  phase_ = 0;
  return static_cast<std::uint32_t>(bytes);
}

std::uint32_t CProcDspMsg::LineFeedStep() {
  // The line feed is consumed even when a scroll is needed, so it is not carried out twice;
  // scrolling_ makes AdvanceText scroll before the next character.
  if (!StartNewLine(*GetWindow())) scrolling_ = true;
  hanging_ = false;
  return 1;
}

void CProcDspMsg::ScrollStep() {
  CDspObjWindow& window = *GetWindow();
  const messages::MessageSettings& settings = messages::GetMessageSettings();
  if (phase_ == 0) {
    scroll_steps_ = std::max(settings.scroll_steps, 1);
    scroll_step_time_ = std::max(settings.scroll_step_time, 0);
  }
  SetTimeout(static_cast<std::uint32_t>(scroll_step_time_));
  const auto n = static_cast<std::int64_t>(scroll_steps_);
  const auto k = static_cast<std::int64_t>(std::min<std::uint32_t>(phase_, scroll_steps_));
  const std::int64_t s = show_rest_ ? n - k : 1;
  const std::int64_t pitch = window.GetLinePitch();
  // Differences of rounded-down totals, so the parts add up to exactly one pitch: 30 rows in 4
  // steps go 7, 8, 7, 8. With show_rest_ the remainder goes at once, 23 rows after the first step.
  const std::int64_t rows = (k + s) * pitch / n - k * pitch / n;
  if (rows > 0) window.ScrollTextUp(static_cast<std::int32_t>(rows));
  phase_ = static_cast<std::uint32_t>(k + s);
  if (phase_ >= static_cast<std::uint32_t>(scroll_steps_)) {
    scrolling_ = false;
    phase_ = 0;
  }
  MarkChanged();
}

std::uint32_t CProcDspMsg::PageScrollOutStep() {
  CDspObjWindow& window = *GetWindow();
  if (!page_scroll_out_) {
    page_scroll_out_ = true;
    page_lines_left_ = window.GetLinesPerPage();
    if (window.GetCursor().x == window.GetTextRect().left) --page_lines_left_;
    while (page_lines_left_ > 0 && StartNewLine(window)) --page_lines_left_;
  }
  if (page_lines_left_ > 0) {
    --page_lines_left_;
    scrolling_ = true;
    return 0;
  }
  window.HomeCursor();
  hanging_ = false;
  page_scroll_out_ = false;
  page_lines_left_ = 0;
  return 1;
}

// Fades the text layer, then empties it. With 4 steps the level goes to 1/4, 2/4 and 3/4 of the
// maximum, and the fourth call clears the layer and consumes the code.
std::uint32_t CProcDspMsg::ClearPageStep() {
  CDspObjWindow& window = *GetWindow();
  const messages::MessageSettings& settings = messages::GetMessageSettings();
  if (phase_ == 0) {
    clear_steps_ = std::max(settings.clear_steps, 1);
    clear_step_time_ = std::max(settings.clear_step_time, 0);
  }
  SetTimeout(static_cast<std::uint32_t>(clear_step_time_));
  ++phase_;
  MarkChanged();
  if (phase_ < static_cast<std::uint32_t>(clear_steps_)) {
    window.SetTextLayerLevel(phase_ * kMaxComposeLevel / static_cast<std::uint32_t>(clear_steps_));
    window.Recompose();
    return 0;
  }
  window.ClearTextLayer();
  window.SetTextLayerLevel(0);
  window.Recompose();
  window.HomeCursor();
  window.SetCharSize(window.GetFontSize());
  hanging_ = false;
  phase_ = 0;
  return 1;
}

// An end request, or a message without a wait, ends here before the minimum time is looked at. The
// auto time only sets end_request_, so it is the next call that hides the part and returns true.
bool CProcDspMsg::EndOfTextStep() {
  CDspObjWindow& window = *GetWindow();
  const messages::MessageSettings& settings = messages::GetMessageSettings();
  if (!wait_at_end_ || end_request_) {
    window.SetPartVisible(kGlyphPart, 0);
    MarkChanged();
    return true;
  }
  const bool auto_mode = settings.auto_mode != 0;
  // Until the wait mark starts the auto time is taken again, so it counts from the mark's start.
  if (auto_mode && phase_ == 0) auto_end_deadline_ = GetTime() + settings.auto_time;
  if (minimum_time_) {
    if (!IsPast(minimum_deadline_) && !show_rest_) return false;
    minimum_time_ = false;
  }
  if (!IsDeadlinePassed() && !show_rest_) {
    if (auto_mode && IsPast(auto_end_deadline_)) end_request_ = true;
    return false;
  }
  const bool finished = WaitMarkStep();
  if (auto_mode && IsPast(auto_end_deadline_)) end_request_ = true;
  return finished;
}

// Phase 0 makes room for the mark and resets the input state; later phases show a frame per call
// until input ends the wait. Without frames phase_ stays 1 and nothing is shown.
bool CProcDspMsg::WaitMarkStep() {
  CDspObjWindow& window = *GetWindow();
  const messages::MessageSettings& settings = messages::GetMessageSettings();
  const std::span<const layout::OwnedImage> frames = messages::GetMessageWaitMarkFrames();
  const std::uint32_t mode = settings.wait_mark_mode;
  if (phase_ == 0) {
    std::uint32_t widest = 0;
    for (const layout::OwnedImage& frame : frames) widest = std::max(widest, frame.width());
    if (!window.FitsInLine(static_cast<std::int32_t>(widest)) && mode != 2 && mode != 4 &&
        !IsAtLineStart(window)) {
      const bool fed = StartNewLine(window);
      OnLineFeed();
      if (!fed) {
        scrolling_ = true;
        return false;
      }
    }
    // The input that cut the display short does not also end the wait; a held skip key does.
    input_bits_ &= kSkipBit;
    if (input_bits_ == 0) show_rest_ = false;
    no_wait_ = false;
    SetTimeout(0);
    phase_ = 1;
  }
  if (input_bits_ != 0) {
    window.SetPartVisible(kGlyphPart, 0);
    MarkChanged();
    phase_ = 0;
    return true;
  }
  SetTimeout(settings.wait_mark_interval);
  if (!frames.empty()) {
    // phase_ is one ahead of the frame: with 3 frames, phase 1 shows frame 0 and phase 4 starts
    // over.
    const layout::OwnedImage& frame = frames[(phase_ - 1) % frames.size()];
    ++phase_;
    if (frame.empty()) {
      window.SetPartVisible(kGlyphPart, 0);
    } else {
      std::int32_t ox = 0;
      std::int32_t oy = 0;
      GetRubyOffset(&ox, &oy);
      const ScreenPoint cursor = window.GetCursor();
      const auto c = static_cast<std::int32_t>(window.GetCharSize());
      const auto s = static_cast<std::int32_t>(window.GetFontSize());
      const auto h = static_cast<std::int32_t>(frame.height());
      std::int32_t x = cursor.x + settings.wait_mark_x + ox;
      std::int32_t y = cursor.y + settings.wait_mark_y + oy;
      // Mode 1 ignores the cursor. Modes 3 and 4 align the mark's bottom with the character size:
      // size 30 and height 20 move it 10 down. The others use the font size instead of the height.
      if (mode == 1) {
        x = settings.wait_mark_x;
        y = settings.wait_mark_y;
      } else if (mode == 3 || mode == 4) {
        y += c - h;
      } else {
        y += c - s;
      }
      window.SetPartImage(kGlyphPart, frame.descriptor());
      window.SetPartPlacement(kGlyphPart, x, y, 0);
      window.SetPartVisible(kGlyphPart, 1);
      window.RedrawPart(kGlyphPart);
    }
  }
  MarkChanged();
  return false;
}

}  // namespace kve

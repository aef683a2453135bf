// CProcDspMsg: the procedure a script thread waits on while a message is written into a window.
// It writes the text character by character at the character wait (each character first at
// level 170 as a decoration part, then solid), scrolls when a line does not fit, scrolls the page
// out on code 1, fades the page out on code 12, shows the animated wait mark after the last
// character and ends when the player advances; the thread then receives 1 when the player cut
// the display short, else 0. It is the base of the laid-out message procedures, which replace the
// writer (AdvanceText) and keep the input, the end wait, the auto mode and the minimum time.
//
// The procedure copies the text and holds the window by its handle, looking it up at each step:
// a window deleted meanwhile ends the procedure at its next step as if the end were requested.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/text/text_encoding.h"
#include "interpreter/run/procedure.h"

namespace kve {

class CDspObjWindow;

class CProcDspMsg : public CProcedure {
 public:
  CProcDspMsg(CThread* owner, CDspObjWindow* window);
  ~CProcDspMsg() override;

  std::int32_t Step() override;
  // ms > 0 without show-rest: the deadline moves on by ms from where it was (lost frame time is
  // caught up), or becomes now with no-wait and no scroll running. Otherwise it becomes now.
  std::uint32_t SetTimeout(std::uint32_t ms) override;
  void MarkChanged() override;
  bool IsChanged() override;
  // 1 and 258: end request and no-wait; 256: end request; 257: accept-skip = a.
  void OnMessage(const ProcedureMessage& message) override;

  virtual void SetText(const char* text);
  virtual void SetTextColor(std::uint32_t colour) { text_colour_ = colour; }
  // True when the message is finished.
  virtual bool AdvanceText();
  // One step of the page clear (code 12): the bytes consumed.
  virtual std::uint32_t ClearPageStep();
  // After the wait mark forced a new line.
  virtual void OnLineFeed() {}
  // From the text cursor to where the text is drawn.
  virtual void GetRubyOffset(std::int32_t* x, std::int32_t* y);

  void SetNoWait(bool on) { no_wait_ = on; }
  void SetWaitAtEnd(bool on) { wait_at_end_ = on; }
  void SetAcceptSkip(bool on) { accept_skip_ = on; }
  void SetAcceptClick(bool on) { accept_click_ = on; }
  void SetShowRest(bool on) { show_rest_ = on; }
  void RequestEnd() { end_request_ = true; }

  std::uint32_t GetInputPriority() const { return priority_; }

 protected:
  // The window, or null once it is gone.
  CDspObjWindow* GetWindow() const;
  bool IsWindowGone() const { return GetWindow() == nullptr; }
  // The end-of-text step (code 0): true when finished.
  bool EndOfTextStep();
  bool IsShowRest() const { return show_rest_; }
  bool IsNoWait() const { return no_wait_; }
  bool IsEndRequested() const { return end_request_; }
  bool HasAutoEndDeadline() const { return auto_end_deadline_ != 0; }

 private:
  // One glyph phase: the bytes consumed (0 while the character is not complete). stalled is set
  // when nothing can progress (no font).
  std::uint32_t GlyphStep(bool* stalled);
  std::uint32_t LineFeedStep();
  void ScrollStep();
  std::uint32_t PageScrollOutStep();
  bool WaitMarkStep();
  // A new line from the cursor; false, with the cursor at the start of the last line, when the
  // page has no further line.
  bool StartNewLine(CDspObjWindow& window);
  bool IsPast(std::uint32_t time) { return static_cast<std::int32_t>(GetTime() - time) >= 0; }

  std::uint32_t window_handle_;
  std::uint32_t window_serial_;
  std::uint32_t input_bits_ = 0;
  std::string text_;
  std::size_t position_ = 0;
  EncodingCode encoding_ = kEncodingSingleByte;
  std::uint32_t text_colour_ = 0;
  bool no_wait_ = false;
  bool show_rest_ = false;
  bool wait_at_end_ = false;
  bool accept_skip_ = false;
  bool accept_click_ = false;
  bool minimum_time_ = false;
  std::uint32_t minimum_deadline_ = 0;
  std::int32_t scroll_steps_ = 0;
  std::int32_t scroll_step_time_ = 0;
  std::int32_t clear_steps_ = 0;
  std::int32_t clear_step_time_ = 0;
  std::uint32_t auto_end_deadline_ = 0;
  bool scrolling_ = false;
  std::uint32_t phase_ = 0;
  bool hanging_ = false;
  bool page_scroll_out_ = false;
  std::int32_t page_lines_left_ = 0;
  bool end_request_ = false;
  std::uint32_t priority_ = 0;
};

}  // namespace kve

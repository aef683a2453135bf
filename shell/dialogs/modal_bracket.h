// The modal bracket around every dialog, message box, child window and the text entry box, so
// that exclusive full screen, the engine clock, the cursor and the virtual buttons stay
// consistent while a dialog has the input: entering puts the device in dialog mode, freezes the
// engine clock and shows the cursor (its state kept); leaving restores the cursor, clears the
// transient state of the virtual buttons, lets the clock run again (only when this bracket froze
// it, so that nested brackets leave it frozen to the outermost) and ends dialog mode. Off the main
// thread (the installer's copy thread) nothing is done: the clock and the buttons belong to the
// main thread.
#pragma once

#include <cstdint>

#include "platform/window/window.h"

namespace kve {

class ModalBracket {
 public:
  ModalBracket();
  ~ModalBracket();
  ModalBracket(const ModalBracket&) = delete;
  ModalBracket& operator=(const ModalBracket&) = delete;

 private:
  bool entered_ = false;
  bool froze_clock_ = false;
  std::uint32_t cursor_shown_ = 0;
};

// The same in two calls, for callers that enter and leave in different places; each leave ends
// the latest enter.
void EnterModalBracket();
void LeaveModalBracket();

// The owner of the engine's dialogs: the main window while it is shown, else none.
platform::WindowId GetDialogOwner();

}  // namespace kve

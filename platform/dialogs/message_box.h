// Message boxes: a caption, a text, an icon and a row of buttons, modal until one is pressed.
// Where nobody can see a box (a headless run) the scripted responder answers instead, so a run
// never blocks on one; its text goes to standard error.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/dialogs/dialogs.h"
#include "platform/window/window.h"

namespace kve::platform {

enum class BoxIcon { kNone, kError, kWarning, kInformation, kQuestion };

struct BoxButton {
  int id = 0;
  std::string text;
};

struct MessageBoxRequest {
  WindowId owner = 0;  // 0: no owner
  std::string caption;
  std::string text;
  BoxIcon icon = BoxIcon::kNone;
  std::vector<BoxButton> buttons;  // left to right
  std::size_t default_button = 0;  // index into buttons
  int escape_id = 0;               // answer of Escape or closing the box
};

// The box as a dialog of the engine's own: the text, wrapping at 640 pixels, above a row of the
// buttons on the right, with room for every line of the text as the dialogs draw it. Button i has
// the control id i + 1.
DialogSpec MessageBoxSpec(const MessageBoxRequest& request);

// Answers a box without showing it.
using MessageBoxResponder = std::function<int(const MessageBoxRequest&)>;

// Installs the responder (an empty one restores the default: the default button's id).
void SetMessageBoxResponder(MessageBoxResponder responder);
// Makes every box go to the responder even with a display (tests).
void SetMessageBoxesScripted(bool scripted);
// True when the default responder would answer the next box (headless or scripted, and no
// responder installed): a caller that repeats a question until told otherwise must stop.
bool AreMessageBoxesAnsweredByDefault();

// Shows the box and returns the id of the pressed button. The box is one of the dialogs
// (platform/dialogs/dialogs.h) where one can be made on this thread, else the system's own.
// Headless, or when the system cannot show the box, the responder answers and the text is written
// to standard error. A quit signal closes a box that is open, and keeps later ones from showing,
// with the answer of dismissing it (escape_id).
int ShowMessageBox(const MessageBoxRequest& request);

}  // namespace kve::platform

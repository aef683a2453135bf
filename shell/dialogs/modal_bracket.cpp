/*
 * Saves and changes engine state when a bracket is constructed and undoes it in the destructor.
 * Brackets are either scoped objects or entries of a stack for the two-call form.
 */
#include "shell/dialogs/modal_bracket.h"

#include <memory>
#include <vector>

#include "foundation/engine/engine_clock.h"
#include "foundation/threads/main_thread.h"
#include "shell/cursor_control.h"
#include "shell/display_device.h"
#include "shell/main_window.h"
#include "shell/virtual_buttons.h"

namespace kve {
namespace {

// Held by pointer because a bracket can be neither copied nor moved; pop_back runs the destructor.
std::vector<std::unique_ptr<ModalBracket>>& OpenBrackets() {
  static std::vector<std::unique_ptr<ModalBracket>> brackets;
  return brackets;
}

}  // namespace

ModalBracket::ModalBracket() {
  RequireMainThreadServices();
  // Leaves entered_ false, so the destructor undoes nothing.
  if (!IsMainThread()) return;
  entered_ = true;
  SetDialogMode(true);
  froze_clock_ = PauseClock(true) != 0;
  cursor_shown_ = SetCursorShown(1);
}

ModalBracket::~ModalBracket() {
  if (!entered_) return;
  SetCursorShown(cursor_shown_);
  ClearVirtualButtons();
  if (froze_clock_) ResumeClock();
  SetDialogMode(false);
}

void EnterModalBracket() {
  RequireMainThreadServices();
  if (IsMainThread()) OpenBrackets().push_back(std::make_unique<ModalBracket>());
}

void LeaveModalBracket() {
  if (IsMainThread() && !OpenBrackets().empty()) OpenBrackets().pop_back();
}

platform::WindowId GetDialogOwner() { return IsMainWindowShown() != 0 ? GetMainWindow() : 0; }

}  // namespace kve

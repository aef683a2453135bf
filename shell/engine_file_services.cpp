/*
 * Puts the engine's message boxes, list dialog, message pump and modal bracket behind the file
 * services' host interface. The object holds no state, so each call goes straight to the shell.
 * Quitting is the exception to a plain return: it unwinds the caller's stack.
 */
#include "shell/engine_file_services.h"

#include "foundation/text/localised_text.h"
#include "interpreter/run/script_exit.h"
#include "interpreter/services/service_hooks.h"
#include "interpreter/vm/fatal_error.h"
#include "platform/system/quit_signal.h"
#include "shell/dialogs/input_dialogs.h"
#include "shell/dialogs/modal_bracket.h"
#include "shell/main_window.h"
#include "shell/startup_state.h"

namespace kve {
namespace {

constexpr const char* kQuitQuestion = "AREYOUSUREYOUWANTTOQUIT";

}  // namespace

void EngineFileServiceHost::FatalError(const std::string& message) { AbortWithError(message); }

// EngineMain catches this and goes on to the shutdown steps, so code in between must let it pass.
void EngineFileServiceHost::QuitEngine() { throw UserQuitRequest{}; }

bool EngineFileServiceHost::AskOkCancel(const std::string& caption, const std::string& text) {
  return ShowMessageBox(text, caption, kBoxOkCancel | kBoxIconQuestion) == kBoxAnswerOk;
}

// A quit signal has answered the question already; a box would close unanswered at once.
bool EngineFileServiceHost::AskQuit() {
  if (platform::IsQuitSignalled()) return true;
  // Without a localised text the key itself is shown.
  const char* question = FindLocalisedText(kQuitQuestion);
  return ShowMessageBox(question != nullptr ? question : kQuitQuestion, GetWindowTitle(),
                        kBoxYesNo | kBoxIconQuestion | kBoxDefaultSecond) == kBoxAnswerYes;
}

std::optional<std::size_t> EngineFileServiceHost::ChooseFromList(
    const std::string& title, const std::string& prompt, const std::vector<std::string>& items) {
  // The dialog offers the non-empty items: its index is mapped back to theirs.
  std::string joined;
  // Maps dialog positions to item indices: for "a", "", "b" it holds 0 and 2, so a chosen 1
  // returns 2.
  std::vector<std::size_t> offered;
  for (std::size_t i = 0; i < items.size(); ++i) {
    joined += (i == 0 ? "" : "\n") + items[i];
    if (!items[i].empty()) offered.push_back(i);
  }
  int chosen = -1;
  // A zero result, a negative index or one past the offered items all count as no choice.
  if (ShowListSelectionDialog(nullptr, title.empty() ? nullptr : title.c_str(),
                              prompt.empty() ? nullptr : prompt.c_str(), joined.c_str(),
                              &chosen) == 0 ||
      chosen < 0 || static_cast<std::size_t>(chosen) >= offered.size()) {
    return std::nullopt;
  }
  return offered[static_cast<std::size_t>(chosen)];
}

// The qualifier reaches the free function; unqualified, the name would find this method and
// recurse. A negative result becomes false.
bool EngineFileServiceHost::PumpMessages() { return kve::PumpMessages() >= 0; }

void EngineFileServiceHost::EnterModalDialog(bool entering) {
  if (entering) {
    EnterModalBracket();
  } else {
    LeaveModalBracket();
  }
}

std::string EngineFileServiceHost::WindowTitle() { return GetWindowTitle(); }

void InstallEngineFileServiceHost() {
  // Static, because the registered pointer must outlive this call.
  static EngineFileServiceHost host;
  SetFileServiceHost(&host);
}

}  // namespace kve

#include "shell/engine_file_services.h"

#include <algorithm>

#include "foundation/engine/engine_clock.h"
#include "foundation/text/localised_text.h"
#include "interpreter/run/script_exit.h"
#include "interpreter/services/instruction_services.h"
#include "interpreter/services/service_hooks.h"
#include "interpreter/vm/fatal_error.h"
#include "shell/display_device.h"
#include "shell/main_window.h"
#include "shell/startup_state.h"

namespace kve {
namespace {

constexpr const char* kQuitQuestion = "AREYOUSUREYOUWANTTOQUIT";

}  // namespace

void EngineFileServiceHost::FatalError(const std::string& message) { AbortWithError(message); }

void EngineFileServiceHost::QuitEngine() { throw UserQuitRequest{}; }

bool EngineFileServiceHost::AskOkCancel(const std::string& caption, const std::string& text) {
  return ShowMessageBox(text, caption, kBoxOkCancel | kBoxIconQuestion) == kBoxAnswerOk;
}

bool EngineFileServiceHost::AskQuit() {
  const char* question = FindLocalisedText(kQuitQuestion);
  return ShowMessageBox(question != nullptr ? question : kQuitQuestion, GetWindowTitle(),
                        kBoxYesNo | kBoxIconQuestion | kBoxDefaultSecond) == kBoxAnswerYes;
}

std::optional<std::size_t> EngineFileServiceHost::ChooseFromList(
    const std::string& title, const std::string& prompt, const std::vector<std::string>& items) {
  std::string joined;
  for (const std::string& item : items) joined += (joined.empty() ? "" : "\n") + item;
  const std::optional<std::string> chosen = ShowListSelectionDialog(title, prompt, joined);
  if (!chosen) return std::nullopt;
  const auto it = std::find(items.begin(), items.end(), *chosen);
  if (it == items.end()) return std::nullopt;
  return static_cast<std::size_t>(it - items.begin());
}

bool EngineFileServiceHost::PumpMessages() { return kve::PumpMessages() >= 0; }

void EngineFileServiceHost::EnterModalDialog(bool entering) {
  if (entering) {
    PauseClock(true);
    SetDialogMode(true);
  } else {
    SetDialogMode(false);
    ResumeClock();
  }
}

std::string EngineFileServiceHost::WindowTitle() { return GetWindowTitle(); }

void InstallEngineFileServiceHost() {
  static EngineFileServiceHost host;
  SetFileServiceHost(&host);
}

}  // namespace kve

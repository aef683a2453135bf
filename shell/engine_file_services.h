// The file services' host in the engine: what the data-file lookups, the media search and the
// file dialogs ask of the engine around them. A fatal error ends the script that caused it, a user
// who chooses to quit ends the engine, questions are the engine's message boxes, the list dialog
// is the shell's, window messages are pumped by the main window, and a dialog stands inside the
// modal bracket while it is open. Compressed pictures are decoded by the picture decoder that the
// graphics library installs, which the host's default asks.
#pragma once

#include "foundation/files/file_service_host.h"

namespace kve {

class EngineFileServiceHost : public FileServiceHost {
 public:
  void FatalError(const std::string& message) override;
  void QuitEngine() override;
  bool AskOkCancel(const std::string& caption, const std::string& text) override;
  bool AskQuit() override;
  std::optional<std::size_t> ChooseFromList(const std::string& title, const std::string& prompt,
                                            const std::vector<std::string>& items) override;
  bool PumpMessages() override;
  void EnterModalDialog(bool entering) override;
  std::string WindowTitle() override;
};

// Installs the engine's host (at start-up).
void InstallEngineFileServiceHost();

}  // namespace kve

#include "tests/shell/shell_test_support.h"

#include <sys/stat.h>

#include "platform/message_box.h"
#include "platform/window.h"
#include "shell/main_window.h"
#include "shell/message_boxes.h"
#include "shell/startup_state.h"

namespace kve::testing {

void ShellTest::SetUp() {
  chmod(runtime_.path().c_str(), 0700);
  environment_.Set("XDG_RUNTIME_DIR", runtime_.path().string());
  environment_.Set("SDL_VIDEODRIVER", "offscreen");
  environment_.Set("SDL_AUDIODRIVER", "dummy");
  ResetStartupState();
  ResetMainWindowState();
  platform::ClearMessageQueue();
  platform::SetMessageBoxesScripted(true);
  InstallEngineMessageBoxes();
  SetShellServices(&services_);
}

void ShellTest::TearDown() {
  ResetMainWindowState();
  platform::QuitVideo();
  platform::ClearMessageQueue();
  platform::SetMessageBoxResponder(nullptr);
  SetShellServices(nullptr);
  SetEngineSubsystems(nullptr);
  SetMainLoopEntry(nullptr);
  ResetStartupState();
}

}  // namespace kve::testing

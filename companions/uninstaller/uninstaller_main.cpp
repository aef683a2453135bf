// The uninstaller program: see companions/uninstaller/uninstaller_app.h.
#include <string>
#include <vector>

#include "companions/uninstaller/delete_file_or_folder.h"
#include "companions/uninstaller/uninstaller_app.h"
#include "platform/files/file_system.h"
#include "platform/files/path.h"

// Loads the uninstaller's texts, finds the program's own path, hands it to the app with the
// arguments, and runs the recorded deletions last, once the app has exited.
int main(int argc, char** argv) {
  kve::LoadUninstallerTexts();
  std::string module_path;
  if (const auto program = kve::platform::GetExecutablePath()) {
    // The path stays empty when either lookup gives nothing.
    if (const auto posix = kve::platform::EngineToPosixPath(*program)) module_path = *posix;
  }
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  kve::CUnInstallerApp app;
  app.InitInstance(arguments, module_path, kve::RealUninstallerOperations());
  app.ExitInstance();
  kve::RunRecordedDeletions();
  return 0;
}

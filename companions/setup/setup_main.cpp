// The setup launcher program: see companions/setup/setup_launcher.h. It reads no arguments.
#include <string>

#include "companions/setup/setup_launcher.h"
#include "platform/files/file_system.h"
#include "platform/files/path.h"
#include "platform/files/private_folder.h"

int main() {
  std::string module_path;
  if (const auto program = kve::platform::GetExecutablePath()) {
    if (const auto posix = kve::platform::EngineToPosixPath(*program)) module_path = *posix;
  }
  // Gives up before anything is copied when the program's own path cannot be found or turned into
  // a Linux path, since RunSetupProgram derives the medium folder from it.
  if (module_path.empty()) return 1;
  return kve::RunSetupProgram(module_path, kve::platform::CopyProgramInto);
}

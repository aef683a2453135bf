/*
 * Holds the pointers through which the shell reaches its replaceable services, subsystem steps and
 * main loop, and supplies the default service bodies that lead to the engine's own functions. Each
 * pointer starts at a built-in object and returns to it when null is set, so the accessors can
 * hand out references without a test. Installed objects are not owned and must outlive their use.
 */
#include "shell/shell_services.h"

#include <utility>

#include "foundation/engine/engine_clock.h"
#include "foundation/files/engine_folders.h"
#include "interpreter/run/main_loop.h"
#include "interpreter/services/script_events.h"
#include "platform/files/path.h"
#include "shell/engine_steps.h"
#include "shell/engine_subsystems.h"

namespace kve {
namespace {

EngineShellServices default_services;
ShellServices* services = &default_services;
EngineSubsystemSteps default_subsystems;
EngineSubsystems* subsystems = &default_subsystems;
MainLoopEntry main_loop;

}  // namespace

ShellServices& Services() { return *services; }
void SetShellServices(ShellServices* s) { services = s != nullptr ? s : &default_services; }

EngineSubsystems& Subsystems() { return *subsystems; }
void SetEngineSubsystems(EngineSubsystems* s) {
  subsystems = s != nullptr ? s : &default_subsystems;
}

void SetMainLoopEntry(MainLoopEntry entry) { main_loop = std::move(entry); }
void RunMainLoop() {
  // An empty entry, as at start or after setting an empty function, selects the engine's own loop.
  if (main_loop) {
    main_loop();
  } else {
    MainLoop();
  }
}

// The services that already exist below the shell.
void ShellServices::PostScriptEvent(std::uint32_t code, std::uint64_t a, std::uint64_t b) {
  // The kve:: prefix reaches the free function; without it the name would find this member again.
  // Each parameter keeps its low 32 bits, so 0x100000002 is posted as 2.
  kve::PostScriptEvent(code, static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b));
}
void ShellServices::PauseClock() { kve::PauseClock(false); }
void ShellServices::ResumeClock() { kve::ResumeClock(); }
void ShellServices::SetInstallerSource(std::string_view source, std::string_view launcher) {
  // A string_view need not end in a NUL, so both are copied before they are passed as C strings.
  const std::string source_text(source);
  const std::string launcher_text(launcher);
  kve::SetInstallerSource(source_text.c_str(), launcher_text.c_str());
}
std::string ShellServices::GetDataFolder() {
  std::string folder;
  // A result other than 1 counts as having no data folder, and the current folder stands in for
  // it.
  return kve::GetDataFolder(&folder, 0) == 1 ? folder : std::string(".\\");
}
void ShellServices::OnDropFiles(std::string_view posix_path) {
  StoreDroppedPath(platform::PosixToEnginePath(posix_path));
}
std::string ShellServices::GetInstallerArchiveName() {
  std::string archive;
  GetInstallerFileNames(&archive, nullptr);
  return archive.empty() ? std::string("installer.arc") : archive;
}

}  // namespace kve

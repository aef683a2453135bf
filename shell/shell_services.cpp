#include "shell/shell_services.h"

#include <utility>

#include "shell/engine_steps.h"

namespace kve {
namespace {

ShellServices default_services;
ShellServices* services = &default_services;
EngineSubsystems default_subsystems;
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
  if (main_loop) main_loop();
}

}  // namespace kve

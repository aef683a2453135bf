// The start-up and shutdown steps of the subsystems that the engine has, run in the chain's
// order, and the engine's shell services. These are the defaults that the shell installs; steps
// of subsystems that are not part of the engine yet do nothing.
#pragma once

#include "shell/engine_steps.h"
#include "shell/system_services.h"

namespace kve {

class EngineSubsystemSteps : public EngineSubsystems {
 public:
  bool Start(StartupStep step) override;
  void Stop(ShutdownStep step) override;
};

}  // namespace kve

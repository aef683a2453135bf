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

// The shell services answered by the machine, the input and the presentation.
class EngineShellServices : public SystemServices {
 public:
  void RenderFrame() override;
  bool IsPresentationOn() override;
  bool IsExclusiveScreenWithoutDialog() override;
  void FillClientBlack() override;
  void ScheduleScreenModeReapply(bool recreate) override;
  bool IsWindowMode() override;
  bool IsDisplayStyleKey(std::uint32_t key) override;
  void RequestDisplayStyleToggle() override;
};

}  // namespace kve

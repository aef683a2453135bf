// The start-up and shutdown steps of the subsystems that the engine has, run in the chain's
// order, and the engine's shell services. These are the defaults that the shell installs; steps
// of subsystems that are not part of the engine yet do nothing.
#pragma once

#include <span>

#include "shell/engine_steps.h"
#include "shell/system_services.h"

namespace kve {

class EngineObjects;

// The work of one step that a library above the shell does. The shell cannot link those
// libraries, so the program's entry installs their steps as a table (InstallProgramSteps); the
// entries of a step run after the shell's own part of it, in table order.
struct ProgramStartupStep {
  StartupStep step;
  void (*start)();
};
struct ProgramShutdownStep {
  ShutdownStep step;
  void (*stop)();
};
// The tables must outlive the engine's run; empty spans remove them.
void InstallProgramSteps(std::span<const ProgramStartupStep> startup,
                         std::span<const ProgramShutdownStep> shutdown);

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
  void StoreDroppedPath(std::string_view path) override;
  void EnableFileDrop(bool on) override;
  bool IsFileDropEnabled() override;
  bool GetDroppedPath(std::string& out) override;
  void DestroyTextEntryBox() override;
  void RescanControllers() override;
  std::uint32_t RunExternalProgram(const ExternalProgramStart& start,
                                   std::uint32_t* exit_code) override;
  std::uint32_t OpenWithShell(std::string_view path) override;
  std::uint32_t RegisterFileType(const FileTypeRegistration& registration) override;
};

// The engine-wide objects of the shell: the child windows' slots and the script tool windows.
void RegisterShellEngineObjects(EngineObjects& objects);

}  // namespace kve

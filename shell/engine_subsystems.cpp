/*
 * Does the shell's share of each start-up and shutdown step and answers the engine's shell
 * services. Start and Stop receive one step at a time: a switch calls the subsystem behind that
 * step, then the installed program tables are scanned for entries of the same step. Those two
 * tables are the only state kept here. Neither switch checks whether an earlier step ran, so both
 * rely on the chain handing the steps over in the order of the enumerations. The service methods
 * are thin forwards to free functions, adding the data folder or turning integer results into
 * booleans where needed.
 */
#include "shell/engine_subsystems.h"

#include "foundation/files/engine_folders.h"
#include "foundation/loader/background_loader.h"
#include "foundation/loader/loader_jobs.h"
#include "foundation/loader/preloaded_data.h"
#include "foundation/saves/flag_store.h"
#include "foundation/saves/save_data_area.h"
#include "foundation/text/localised_text.h"
#include "interpreter/services/keyed_lists.h"
#include "interpreter/services/named_mutexes.h"
#include "interpreter/services/opcode_counters.h"
#include "interpreter/services/script_data_stores.h"
#include "interpreter/services/script_events.h"
#include "interpreter/services/script_locks.h"
#include "interpreter/services/script_plugins.h"
#include "interpreter/services/string_tables.h"
#include "shell/dialogs/settings_dialogs.h"
#include "shell/dialogs/tool_windows.h"
#include "shell/display_device.h"
#include "shell/engine_input_devices.h"
#include "shell/external_program.h"
#include "shell/file_types.h"
#include "shell/frame_presentation.h"
#include "shell/game_controllers.h"
#include "shell/touch_input.h"
#include "shell/virtual_buttons.h"
#include "shell/windows/child_windows.h"
#include "shell/windows/file_drop.h"
#include "shell/windows/text_entry_box.h"

namespace kve {
namespace {

// Views of tables owned by the program's entry. They are empty until InstallProgramSteps runs, and
// then the loops in Start and Stop simply find nothing.
std::span<const ProgramStartupStep> program_startup;
std::span<const ProgramShutdownStep> program_shutdown;

// The result is real only for the localised texts and the loader thread. The other calls report
// nothing back, so their steps count as succeeded.
bool StartOwnPart(StartupStep step) {
  switch (step) {
    // The second step to start and the last but one to stop, so the locks exist during all the
    // other own parts of both switches.
    case StartupStep::kEngineLocks:
      CreateEngineLocks();
      return true;
    case StartupStep::kLocalisedText:
      return LoadLocalisedTexts();
    case StartupStep::kAllocationTrackers:
      InitDebugInstructions();
      return true;
    case StartupStep::kDirectInput:
      // The input state comes first, then the engine's devices, then DirectInput. The shutdown
      // case goes the other way: it releases DirectInput before it takes the devices out.
      InitInput();
      InstallEngineInputDevices();
      InitDirectInput();
      return true;
    case StartupStep::kTouch:
      InitTouch();
      return true;
    case StartupStep::kWorkBuffers:
      AllocateWorkBuffers();
      return true;
    case StartupStep::kFlagStore:
      CreateFlagStore();
      return true;
    case StartupStep::kBackgroundLoader:
      return StartLoaderThread();
    case StartupStep::kChildWindows:
      ClearChildWindowTable();
      return true;
    case StartupStep::kScriptEvents:
      InitScriptEventQueue();
      return true;
    case StartupStep::kCompressionWorker:
      InitStructureCompression();
      return true;
    // A step without an own part here still succeeds; the table entries for it run all the same.
    default:
      return true;
  }
}

void StopOwnPart(ShutdownStep step) {
  switch (step) {
    // The first own part to be stopped, so the loader thread is dealt with before the plug-ins,
    // the preloaded data, the work buffers and the flag store are torn down.
    case ShutdownStep::kBackgroundLoader:
      StopLoaderThread();
      break;
    case ShutdownStep::kPlugIns:
      UnloadAllScriptPlugins();
      break;
    case ShutdownStep::kTouch:
      ShutdownTouch();
      break;
    case ShutdownStep::kPreloadedPictures:
      FlushPreloadedData();
      break;
    case ShutdownStep::kCompressionWorker:
      // The job threads are waited for before the compression is shut down, and the work buffers
      // are freed in a later step. Swapping the two calls would shut it down under running jobs.
      WaitForJobThreads();
      ShutdownStructureCompression();
      break;
    case ShutdownStep::kWorkBuffers:
      FreeWorkBuffers();
      break;
    case ShutdownStep::kFlagStore:
      FreeFlagStore();
      break;
    case ShutdownStep::kMessageHistory:
      DataStores().ResetHistory(0);
      DataStores().DeleteAllDataQueues();
      break;
    case ShutdownStep::kStringTables:
      DeleteAllStringTables(false);
      DeleteAllKeyedLists();
      break;
    case ShutdownStep::kStringLists:
      DataStores().DeleteAllStringLists();
      break;
    case ShutdownStep::kChildWindows:
      CloseAllChildWindows();
      break;
    case ShutdownStep::kScriptDialogs:
      DestroyAllSettingsDialogs();
      DestroyAllToolWindows();
      break;
    // The shell handles the window itself in its own sequence; only the text entry box is closed
    // here.
    case ShutdownStep::kMainWindow:
      CloseTextEntryBox();
      break;
    case ShutdownStep::kScriptMutexes:
      ReleaseAllNamedMutexes();
      break;
    case ShutdownStep::kSearchFolders:
      ClearSearchFolders();
      break;
    case ShutdownStep::kScriptEvents:
      ShutdownScriptEventQueue();
      break;
    case ShutdownStep::kDirectInput:
      ReleaseDirectInput();
      SetInputDevices(nullptr);
      break;
    case ShutdownStep::kAllocationTrackers:
      ShutdownDebugInstructions();
      break;
    case ShutdownStep::kLocalisedText:
      FreeLocalisedTexts();
      break;
    case ShutdownStep::kEngineLocks:
      DestroyEngineLocks();
      break;
    default:
      break;
  }
}

}  // namespace

// Replaces both tables at once and copies no entries. Steps that have already run are not repeated
// for a newly installed table, so install the tables before start-up begins.
void InstallProgramSteps(std::span<const ProgramStartupStep> startup,
                         std::span<const ProgramShutdownStep> shutdown) {
  program_startup = startup;
  program_shutdown = shutdown;
}

bool EngineSubsystemSteps::Start(StartupStep step) {
  // The result is kept but does not stop the loop: the program's entries run even when the own
  // part failed. They return nothing, so they cannot change the result.
  const bool ok = StartOwnPart(step);
  for (const ProgramStartupStep& entry : program_startup) {
    if (entry.step == step) entry.start();
  }
  return ok;
}

void EngineSubsystemSteps::Stop(ShutdownStep step) {
  // The own part goes first here too, not last. A program entry must therefore not use what the
  // shell has just torn down for the same step.
  StopOwnPart(step);
  for (const ProgramShutdownStep& entry : program_shutdown) {
    if (entry.step == step) entry.stop();
  }
}

std::uint32_t EngineShellServices::RunExternalProgram(const ExternalProgramStart& start,
                                                      std::uint32_t* exit_code) {
  return StartExternalProgram(start, GetDataFolder(), exit_code);
}

std::uint32_t EngineShellServices::OpenWithShell(std::string_view path) {
  return OpenWithDesktop(path, GetDataFolder());
}

std::uint32_t EngineShellServices::RegisterFileType(const FileTypeRegistration& registration) {
  return RegisterFileTypeForUser(registration, GetDataFolder());
}

// The kve:: prefix matters wherever a free function shares the member's name. Inside a member the
// bare name finds the member first, so EnableFileDrop(on) without the prefix would call itself
// without end.
void EngineShellServices::RenderFrame() { kve::RenderFrame(0, nullptr, 0, 0); }
bool EngineShellServices::IsPresentationOn() { return IsScreenPresentationOn(); }
bool EngineShellServices::IsExclusiveScreenWithoutDialog() {
  // Mode 1 alone is not enough: a borderless full screen also reports it but is not exclusive.
  // Mode 0 is the window, as IsWindowMode shows.
  return GetScreenMode() == 1 && IsBorderlessFullScreen() == 0 && !IsDialogOpen();
}
void EngineShellServices::FillClientBlack() { FillScreenBlack(); }
void EngineShellServices::ScheduleScreenModeReapply(bool recreate) {
  kve::ScheduleScreenModeReapply(recreate);
}
bool EngineShellServices::IsWindowMode() { return GetScreenMode() == 0; }
bool EngineShellServices::IsDisplayStyleKey(std::uint32_t key) {
  return IsDisplayStyleChangeKey(key);
}
void EngineShellServices::RequestDisplayStyleToggle() { kve::RequestDisplayStyleToggle(); }
void EngineShellServices::StoreDroppedPath(std::string_view path) { kve::StoreDroppedPath(path); }
void EngineShellServices::EnableFileDrop(bool on) { kve::EnableFileDrop(on); }
bool EngineShellServices::IsFileDropEnabled() { return kve::IsFileDropEnabled(); }
bool EngineShellServices::GetDroppedPath(std::string& out) { return kve::GetDroppedPath(out) != 0; }
void EngineShellServices::DestroyTextEntryBox() { CloseTextEntryBox(); }
void EngineShellServices::RescanControllers() { EnumerateControllers(); }

void RegisterShellEngineObjects(EngineObjects& objects) {
  RegisterChildWindowTable(objects);
  RegisterToolWindowMap(objects);
}

}  // namespace kve

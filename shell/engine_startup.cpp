#include "shell/engine_startup.h"

#include <cstdlib>

#include "foundation/files/async_file_queue.h"
#include "foundation/files/atomic_file_write.h"
#include "foundation/files/engine_folders.h"
#include "foundation/loader/preloaded_data.h"
#include "foundation/saves/save_slot.h"
#include "foundation/threads/main_thread.h"
#include "interpreter/procedures/selection_settings.h"
#include "interpreter/run/main_loop_services.h"
#include "interpreter/run/procedure_services.h"
#include "interpreter/run/script_exit.h"
#include "interpreter/services/service_hooks.h"
#include "interpreter/vm/fatal_error.h"
#include "platform/files/drives.h"
#include "platform/files/path.h"
#include "platform/system/quit_signal.h"
#include "platform/system/thread.h"
#include "platform/window/window.h"
#include "shell/command_line.h"
#include "shell/cursor_control.h"
#include "shell/cursor_shapes.h"
#include "shell/display_device.h"
#include "shell/engine_steps.h"
#include "shell/frame_presentation.h"
#include "shell/game_controllers.h"
#include "shell/main_window.h"
#include "shell/message_boxes.h"
#include "shell/pointer_input.h"
#include "shell/script_connections.h"
#include "shell/shell_services.h"
#include "shell/single_instance.h"
#include "shell/startup_state.h"
#include "shell/virtual_buttons.h"

namespace kve {
namespace {

constexpr std::uint32_t kProcessorBoxFlags = 0x1010;

bool RunStartupStep(StartupStep step) {
  switch (step) {
    case StartupStep::kMainWindow:
      return CreateMainWindow() != 0 && Subsystems().Start(step);
    case StartupStep::kCursors:
      return LoadCursors() && Subsystems().Start(step);
    case StartupStep::kDirect3D:
      return InitDirect3D() != 0 && Subsystems().Start(step);
    default:
      return Subsystems().Start(step);
  }
}

void RunShutdownStep(ShutdownStep step) {
  switch (step) {
    case ShutdownStep::kRunningFlag:
      SetEngineRunning(0);
      break;
    case ShutdownStep::kWatchedMessages:
      FreeWatchedWindowMessages();
      break;
    case ShutdownStep::kMainWindow:
      // The text entry box first (its owner's step), then the window.
      Subsystems().Stop(step);
      DestroyMainWindow();
      return;
    case ShutdownStep::kDirect3D:
      ReleaseDirect3D();
      break;
    case ShutdownStep::kMessageBoxCaption:
      SetMessageBoxCaption(std::nullopt);
      break;
    default:
      break;
  }
  Subsystems().Stop(step);
}

}  // namespace

int InitEngine() {
  bool main_window = false;
  bool cursor = false;
  bool display = false;
  for (int i = 1; i <= kStartupStepCount; ++i) {
    auto step = static_cast<StartupStep>(i);
    bool ok = RunStartupStep(step);
    if (step == StartupStep::kMainWindow) main_window = ok;
    if (step == StartupStep::kCursors) cursor = ok;
    if (step == StartupStep::kDirect3D) display = ok;
  }
  if (!(main_window && cursor && display)) return 0;
  SetEngineRunning(1);
  return 1;
}

void ShutdownEngine() {
  for (int i = 1; i <= kShutdownStepCount; ++i) RunShutdownStep(static_cast<ShutdownStep>(i));
  platform::QuitVideo();
}

namespace {

// The frame steps of the main loop and the services of procedures that the shell provides.
void ConnectEngineServices() {
  MainLoopServices& loop = GetMainLoopServices();
  loop.pump_messages = [] { return static_cast<std::int32_t>(PumpMessages()); };
  loop.rescan_devices_if_due = [] { RescanDevicesIfDue(); };
  loop.update_mouse_tasks = [] { UpdateMouseTasks(); };
  loop.poll_game_controllers = [] { PollGameControllers(); };
  loop.follow_software_cursor = [] { FollowSoftwareCursor(); };
  loop.poll_input = [](std::uint32_t keys, std::uint32_t clicks) { PollInput(keys, clicks); };
  loop.reset_input = [] { RestartInput(); };
  loop.reset_save_scrambling = [] { SetSaveSlotScramble(1); };
  loop.close_all_async_files = [] { CloseAllAsyncFiles(); };
  loop.present_frame = [] { return PresentFrame(); };
  loop.is_vertical_sync_on = [] { return GetWaitForScanLine() != 0; };
  loop.wait_for_vertical_blank = [] { return WaitForVerticalBlank() != 0; };
  loop.frame_interval = [] { return GetFrameInterval(); };
  loop.wait_for_messages = [](std::uint32_t ms) { platform::WaitForWindowMessage(ms); };
  loop.change_screen_mode_if_due = [] { UpdateScreenModeState(); };
  loop.reset_presentation = [] { SetFrameRate(250); };
  loop.flush_preloaded_pictures = [] { FlushPreloadedData(); };
  loop.allow_window_close = [] { SetCloseEnabled(1); };
  loop.clear_watched_window_messages = [] { FreeWatchedWindowMessages(); };
  loop.reset_input_switches = [] {
    SetInputEnabled(1);
    SetSkipEnabled(1);
    SetSkipForced(0);
  };
  loop.reset_hover_switches = [] { SetRequireActiveWindow(0); };
  loop.reset_data_folder_search = [] {
    EnableSearchFolders(true);
    ClearSearchFolders();
  };

  // What procedures need of input and presentation.
  ProcedureServices& procedures = GetProcedureServices();
  procedures.register_click_target = [](std::uint32_t level) { AddClickTarget(level); };
  procedures.register_key_target = [](std::uint32_t level) { AddKeyTarget(level); };
  procedures.remove_click_target = [](std::uint32_t level) { RemoveClickTarget(level); };
  procedures.remove_key_target = [](std::uint32_t level) { RemoveKeyTarget(level); };
  procedures.poll_input = [](std::uint32_t level) { return PollInput(level, level); };
  procedures.remove_input_level = [](std::uint32_t owner) { RemoveInputLevel(owner); };
  procedures.request_redraw = [] { RequestRedraw(); };
  procedures.request_full_redraw = [] { RequestFullRedraw(); };
  procedures.poll_input_at = [](std::uint32_t keys, std::uint32_t clicks) {
    return PollInput(keys, clicks);
  };
  procedures.add_object_click_target = [](std::uint64_t object) { AddObjectClickTarget(object); };
  procedures.remove_object_click_target = [](std::uint64_t object) {
    RemoveObjectClickTarget(object);
  };
  procedures.add_input_level = [](std::uint32_t owner, std::uint32_t level) {
    AddInputLevel(owner, level);
  };
  procedures.is_top_input_level = [](std::uint32_t level) { return IsTopInputLevel(level) != 0; };
  procedures.has_key_focus = [](std::uint32_t priority) { return HasKeyFocus(priority) != 0; };
  procedures.read_virtual_button = [](std::uint32_t key) { return ReadVirtualButton(key); };
  procedures.test_input_bit = [](std::uint32_t bits, std::uint32_t key) {
    return TestInputBit(bits, key) != 0;
  };
  procedures.get_pointer_position = [](std::int32_t& x, std::int32_t& y) {
    GetPointerPosition(x, y);
  };
  procedures.start_pointer_move = [](std::int32_t x, std::int32_t y, std::uint32_t easing,
                                     std::uint32_t ms, std::uint32_t rate) {
    StartPointerMove(x, y, easing, ms, rate, 0);
  };
  procedures.is_main_window_active = [] { return IsMainWindowActive() != 0; };
}

}  // namespace

int EngineMain(std::string_view command_line, std::string_view version) {
  // Ctrl-C and SIGTERM end the engine through its quit message from here on.
  platform::InstallQuitSignals();
  InstallEngineMessageBoxes();
  ConnectEngineServices();
  ConnectScriptServices();
  SetEngineTitle(FormatEngineTitle(version));
  SetWindowTitle(GetEngineTitle());
  ParseCommandLine(command_line);
  if (IsUseMutex() != 0 && !TakeSingleInstance()) return 0;
  // What a killed engine left half-written goes, now that no other engine writes there.
  RemoveLeftTemporaryFiles(GetSaveFolder());
  SetMainThreadId(platform::CurrentThreadId());
  SetMainThread();

  if (!Services().ProcessorIsSupported()) {
    ShowMessageBox("This hardware does not support required function.", "Error!!",
                   kProcessorBoxFlags);
    return 0;
  }
  if (!Services().ProcessorHasSse2()) {
    ShowMessageBox("This hardware does not support SSE2 instructions", "Error!!",
                   kProcessorBoxFlags);
    return 0;
  }
  Services().RescanMonitors();
  // The drive letters and their types, for the media search and the drive queries.
  platform::RefreshDriveTable();
  // The desktop applies a swap of the mouse buttons before the engine sees them.
  SetMouseButtonsSwapped(false);
  SetUninstallerMutexName(GetGameId());

  try {
    // The game-folder integrity check that stands between start-up and the main loop has no
    // checks to make: it passes.
    if (InitEngine() != 0 && !platform::IsQuitSignalled()) {
      // Keys go to the engine, not to an input method, while the main loop runs.
      platform::SetTextInputActive(false);
      RunMainLoop();
      platform::SetTextInputActive(true);
    }
  } catch (const UserQuitRequest&) {
    // The user chose to quit: an orderly shutdown follows.
  } catch (const FatalScriptExit&) {
    // Reported already; shut down.
  }
  // A headless run can leave its last presented frame as a picture where KVE_SCREENSHOT says.
  if (const char* shot = std::getenv("KVE_SCREENSHOT");
      shot != nullptr && *shot != '\0' && platform::IsHeadless()) {
    SaveScreenshot(platform::PosixToEnginePath(shot));
  }
  // The program registered for the end is found where the data folder was before shutdown.
  const std::string data_folder = Services().GetDataFolder();
  ShutdownEngine();
  ReleaseEngineMutex();

  if (std::optional<ExitProgram> program = TakeExitProgram()) {
    ExternalProgramStart start;
    start.folder = program->folder.empty() ? data_folder : program->folder;
    start.command_line = program->command_line;
    if (!program->error_text.empty()) start.error_text = program->error_text;
    Services().RunExternalProgram(start, nullptr);
  }
  return 0;
}

}  // namespace kve

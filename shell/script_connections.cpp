/*
 * Fills the hook tables of the interpreter and the main loop with functions that lead into the
 * shell, so that script code can reach windows, dialogs and files through those hooks. Most hooks
 * forward to a shell function; the window-message waits also keep a map of their own, and the
 * display reset chains to whatever hook was installed before it. Libraries that add their own
 * display reset must therefore have set it before ConnectScriptServices runs.
 */
#include "shell/script_connections.h"

#include <map>

#include "foundation/files/engine_folders.h"
#include "interpreter/run/main_loop_services.h"
#include "interpreter/run/procedure_services.h"
#include "interpreter/services/keyed_lists.h"
#include "interpreter/services/save_file_stores.h"
#include "interpreter/services/script_data_stores.h"
#include "interpreter/services/service_hooks.h"
#include "interpreter/services/string_tables.h"
#include "interpreter/vm/group_dispatch.h"
#include "platform/window/window.h"
#include "shell/dialogs/engine_dialogs.h"
#include "shell/dialogs/tool_windows.h"
#include "shell/engine_file_services.h"
#include "shell/instructions/shell_instructions.h"
#include "shell/main_window.h"
#include "shell/shell_services.h"
#include "shell/window_geometry.h"

namespace kve {
namespace {

// The window messages that waiting threads watch, one per thread (a thread waits on one procedure
// at a time); the main window keeps the arrivals.
void ConnectWindowMessageWaits() {
  // Static, so the hooks can use it without capturing it after this function has returned. A
  // thread's address is its key in the main window's records, which identifies it only while the
  // thread exists.
  static std::map<CThread*, std::uint32_t> watched;
  auto key = [](CThread* thread) { return reinterpret_cast<std::uintptr_t>(thread); };
  ProcedureServices& procedures = GetProcedureServices();
  procedures.watch_window_message = [key](CThread* thread, std::uint32_t message) {
    // A second watch by the same thread replaces the message remembered for it.
    watched[thread] = message;
    WatchWindowMessage(key(thread), message);
  };
  procedures.take_watched_window_message =
      [key](CThread* thread) -> std::optional<WatchedWindowMessage> {
    const auto it = watched.find(thread);
    WatchedMessageRecord record;
    // The lookup is tested first because the call after it reads the entry. No result means that
    // the thread watches nothing or that no record could be taken; whether the message has arrived
    // is told separately by the record's flag.
    if (it == watched.end() || TakeWatchedWindowMessage(record, key(thread), it->second) == 0) {
      return std::nullopt;
    }
    return WatchedWindowMessage{record.arrived != 0, record.wparam, record.lparam};
  };
  procedures.unwatch_window_message = [key](CThread* thread) {
    const auto it = watched.find(thread);
    if (it == watched.end()) return;
    // The entry supplies the message number, so it is erased after this call and not before.
    UnwatchWindowMessage(key(thread), it->second);
    watched.erase(it);
  };
}

// The part of the display-instruction reset that the libraries above the shell put in the main
// loop's services before the shell connects (the particle screens' auto-updates).
std::function<void()>& LibraryResetPart() {
  static std::function<void()> part;
  return part;
}

// The script data stores go first, then the part saved from the earlier hook, which may be empty;
// calling an empty std::function would throw.
void ResetDisplayInstructionState() {
  ResetScriptDataStores();
  if (LibraryResetPart()) LibraryResetPart()();
}

}  // namespace

void ConnectScriptServices() {
  RegisterShellSystemInstructions(*GroupInstructionTable(0x80), *GroupInstructionTable(0x81),
                                  *GroupInstructionTable(0xE0));
  ConnectWindowMessageWaits();
  InstallEngineFileServiceHost();
  InstallEngineDialogs();
  // Plug-in libraries are handed the main window's handle when they are loaded.
  SetMainWindowHandleSource([] { return static_cast<std::uintptr_t>(GetMainWindow()); });

  // Start from the script side's own hooks and replace three that need the window or the monitors;
  // the finished set is moved in as a whole.
  SaveFileHooks saves = MakeScriptSaveFileHooks();
  saves.main_window_position = [](std::int32_t& x, std::int32_t& y) {
    // Without a main window the answer is false and the caller's x and y keep their values.
    if (GetMainWindow() == 0) return false;
    int left = 0, top = 0;
    platform::GetTopWindowPosition(GetMainWindow(), left, top);
    x = left, y = top;
    return true;
  };
  saves.is_position_on_monitor = [](std::int32_t x, std::int32_t y) {
    return Services().IsPositionOnMonitor(x, y);
  };
  saves.compute_centered_window_pos = [](std::int32_t& x, std::int32_t& y) {
    int left = 0, top = 0;
    ComputeCenteredWindowPos(left, top);
    x = left, y = top;
  };
  SetSaveFileHooks(std::move(saves));

  MainLoopServices& loop = GetMainLoopServices();
  // target gives a null pointer unless the hook holds a plain function pointer, so a lambda or an
  // empty hook counts as foreign and is saved. When this function runs a second time the hook is
  // already ResetDisplayInstructionState; saving that as the library part would make it call
  // itself without end.
  auto* const* connected = loop.reset_display_instruction_state.target<void (*)()>();
  if (connected == nullptr || *connected != ResetDisplayInstructionState)
    LibraryResetPart() = std::move(loop.reset_display_instruction_state);
  loop.reset_display_instruction_state = ResetDisplayInstructionState;
  loop.reset_script_tables = [] {
    DeleteAllStringTables(false);
    DeleteAllKeyedLists();
  };
  loop.disable_file_drop = [] { Services().EnableFileDrop(false); };
  loop.refresh_tool_window_items = [](std::uint32_t which) { RefreshToolWindowItems(which); };
}

}  // namespace kve

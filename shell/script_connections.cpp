#include "shell/script_connections.h"

#include "foundation/files/engine_folders.h"
#include "interpreter/run/main_loop_services.h"
#include "interpreter/services/save_file_stores.h"
#include "interpreter/services/string_tables.h"
#include "interpreter/vm/group_dispatch.h"
#include "platform/window.h"
#include "shell/instructions/shell_instructions.h"
#include "shell/main_window.h"
#include "shell/shell_services.h"
#include "shell/window_geometry.h"

namespace kve {

void ConnectScriptServices() {
  RegisterShellSystemInstructions(*GroupInstructionTable(0x80));

  SaveFileHooks saves = MakeScriptSaveFileHooks();
  saves.main_window_position = [](std::int32_t& x, std::int32_t& y) {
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
  loop.reset_script_tables = [] { DeleteAllStringTables(false); };
  loop.disable_file_drop = [] { Services().EnableFileDrop(false); };
  loop.start_archive_name = [] {
    std::string archive;
    GetInstallerFileNames(&archive, nullptr);
    return archive;
  };
  loop.start_program_name = [] {
    std::string program;
    GetInstallerFileNames(nullptr, &program);
    return program;
  };
}

}  // namespace kve

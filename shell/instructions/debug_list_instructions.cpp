// The lists the debug group shows in the list dialog, under the engine's title: the input-focus
// list ($E040), the click targets and key-focus entries merged by priority key, and the programs
// loaded into the thread ($E080), the first loaded first.
#include <cstdio>
#include <string>
#include <vector>

#include "interpreter/services/instruction_services.h"
#include "interpreter/vm/vm_thread.h"
#include "shell/instructions/object_type_names.h"
#include "shell/instructions/shell_instructions.h"
#include "shell/startup_state.h"
#include "shell/virtual_buttons.h"

namespace kve {
namespace {

// A line of a list holds at most this many bytes with its NUL.
constexpr std::size_t kLineSize = 64;

template <typename... Values>
std::string FormatLine(const char* format, Values... values) {
  char line[kLineSize];
  std::snprintf(line, sizeof line, format, values...);
  return line;
}

std::string ClickTargetLine(const ClickTargetView& target) {
  if (!target.object_type) return FormatLine("$%08X\n", target.priority);
  const std::uint32_t type = *target.object_type;
  const TargetRect& r = target.rect;
  return FormatLine("$%08X : %s [ %d, %d - %d, %d (%dx%d) ] %s\n", target.priority,
                    ObjectTypeName(type), r.left, r.top, r.right, r.bottom, r.right - r.left,
                    r.bottom - r.top, target.shown ? "" : "<無効> ");
}

// Both lists run from the highest key down; a key in both is written once, from the click target.
std::uint32_t InputFocusList(CThread&) {
  const std::vector<ClickTargetView> clicks = DescribeClickTargets();
  const std::vector<std::uint32_t> keys = GetKeyTargets();
  std::string lines;
  std::size_t c = 0;
  std::size_t k = 0;
  while (c < clicks.size() || k < keys.size()) {
    const bool click_next =
        k == keys.size() || (c < clicks.size() && clicks[c].priority >= keys[k]);
    if (click_next) {
      if (k < keys.size() && keys[k] == clicks[c].priority) ++k;
      lines += ClickTargetLine(clicks[c++]);
    } else {
      lines += FormatLine("$%08X\n", keys[k++]);
    }
  }
  ShowListSelectionDialog(GetEngineTitle(), "入力フォーカス一覧", lines);
  return kHandlerNext;
}

std::uint32_t ProgramList(CThread& t) {
  const std::vector<ProgramTableEntry> programs = t.GetProgramTable(true);
  std::string lines;
  // The table lists the newest program first.
  for (auto it = programs.rbegin(); it != programs.rend(); ++it) {
    lines += FormatLine("%s - $%06X\n", it->name.c_str(), it->code_offset);
  }
  ShowListSelectionDialog(GetEngineTitle(),
                          FormatLine("Thread [ %d ]", static_cast<std::int32_t>(t.GetId())), lines);
  return kHandlerNext;
}

}  // namespace

void RegisterDebugListInstructions(InstructionTable& debug) {
  debug[0x40] = InputFocusList;
  debug[0x80] = ProgramList;
}

}  // namespace kve

/*
 * Runs two-byte instructions by way of one dispatcher per group byte. RegisterGroupDispatchers
 * puts the dispatchers into the top-level table; each then reads the sub-opcode, looks up the
 * handler in its group's table and calls it, through the group's runner if one is set. A group's
 * position in kGroups is the shared index for its message, table and runner.
 */
#include "interpreter/vm/group_dispatch.h"

#include <array>
#include <atomic>

#include "interpreter/instructions/basic_instruction_families.h"
#include "interpreter/instructions/debug_instructions.h"
#include "interpreter/instructions/system/system_instructions.h"
#include "interpreter/vm/fatal_error.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {
namespace {

// The message is a printf format that takes the sub-opcode: sub-opcode 5 of group $80 prints as
// $8005.
struct Group {
  std::uint8_t byte;
  const char* undefined_message;
};

constexpr std::array<Group, 11> kGroups = {{
    {0x7F, "未定義のシステム制御命令 $7F%02X を検出しました"},
    {0x80, "未定義のシステム制御命令 $80%02X を検出しました"},
    {0x81, "未定義のシステム制御命令 $81%02X を検出しました"},
    {0x90, "未定義のグラフィック制御命令 $90%02X を検出しました"},
    {0x91, "未定義のグラフィック制御命令 $91%02X を検出しました"},
    {0x92, "未定義のグラフィック制御命令 $92%02X を検出しました"},
    {0xA0, "未定義のサウンド制御命令 $A0%02X を検出しました"},
    {0xB0, "未定義の拡張命令 $B0%02X を検出しました"},
    {0xC0, "未定義の拡張命令 $C0%02X を検出しました"},
    {0xD0, "未定義の評価命令 $D0%02X を検出しました"},
    {0xE0, "未定義のデバッグ命令 $E0%02X を検出しました"},
}};

using GroupTables = std::array<InstructionTable, kGroups.size()>;

// The group's index; kGroups.size() for other bytes.
std::size_t IndexOf(std::uint8_t group) {
  std::size_t i = 0;
  while (i < kGroups.size() && kGroups[i].byte != group) ++i;
  return i;
}

// The byte must be one of kGroups; for others IndexOf gives 11, one past the last table.
InstructionTable& TableOf(GroupTables& tables, std::uint8_t group) {
  return tables[IndexOf(group)];
}

// The interpreter's own group instructions are in place before anyone else sees a group table,
// so that handlers put in or swapped by others are never overwritten later.
GroupTables MakeGroupTables() {
  GroupTables tables{};
  RegisterGroup7FInstructions(TableOf(tables, 0x7F));
  RegisterSystemInstructions(TableOf(tables, 0x80), TableOf(tables, 0x81));
  RegisterDebugInstructions(TableOf(tables, 0xE0));
  return tables;
}

// Built on first use and never moved, so pointers handed out by GroupInstructionTable stay valid.
GroupTables& Tables() {
  static GroupTables tables = MakeGroupTables();
  return tables;
}

// Constant-initialized to null, so a runner set during static initialization is not wiped
// afterwards.
constinit std::array<std::atomic<GroupRowRunner>, kGroups.size()> runners{};

// A handler receives only the thread, not the group byte, so each group gets its own instantiation
// with the index fixed at compile time.
template <std::size_t kIndex>
std::uint32_t DispatchGroup(CThread& thread) {
  const std::uint8_t sub = thread.FetchUInt8();
  const InstructionHandler handler = Tables()[kIndex][sub];
  if (handler == nullptr) {
    // Never returns, so a null handler cannot reach the call below.
    ReportFatalScriptErrorF(thread, kGroups[kIndex].undefined_message, sub);
  }
  // Relaxed order is enough because the pointer publishes no other data.
  const GroupRowRunner runner = runners[kIndex].load(std::memory_order_relaxed);
  return runner != nullptr ? runner(handler, thread) : handler(thread);
}

// The fold assigns one entry per index: index 0 puts DispatchGroup<0> at $7F.
template <std::size_t... kIndex>
void RegisterAll(InstructionTable& table, std::index_sequence<kIndex...>) {
  ((table[kGroups[kIndex].byte] = &DispatchGroup<kIndex>), ...);
}

}  // namespace

InstructionTable* GroupInstructionTable(std::uint8_t group) {
  const std::size_t i = IndexOf(group);
  return i < kGroups.size() ? &Tables()[i] : nullptr;
}

void RegisterGroupDispatchers(InstructionTable& table) {
  RegisterAll(table, std::make_index_sequence<kGroups.size()>());
}

// Bytes outside kGroups are ignored, and null brings back the direct call.
void SetGroupRowRunner(std::uint8_t group, GroupRowRunner runner) {
  const std::size_t i = IndexOf(group);
  if (i < kGroups.size()) runners[i].store(runner, std::memory_order_relaxed);
}

}  // namespace kve

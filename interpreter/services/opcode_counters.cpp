/*
 * Keeps a list of counter tables, one per instruction group, and turns the non-zero, unhidden
 * counters into a list or a report file. A table holds only spans: the arrays for the engine's own
 * groups are statics here, others belong to whoever registered them. InitDebugInstructions has to
 * run before the engine's groups can be found, and ShutdownDebugInstructions drops the table
 * entries but leaves the arrays as they are.
 */
#include "interpreter/services/opcode_counters.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <list>

#include "interpreter/services/allocation_tracker.h"
#include "interpreter/services/debug_reports.h"

namespace kve {
namespace {

constexpr std::size_t kSubOpcodes = 256;
constexpr std::uint32_t kHideCounter = 1;

// Views of arrays kept elsewhere, which must outlive the entry. Registration cuts flags so that it
// is never longer than counters.
struct CounterTable {
  std::uint8_t group;
  std::span<std::uint32_t> counters;
  std::span<std::uint32_t> flags;
};

std::list<CounterTable>& Tables() {
  static std::list<CounterTable> tables;
  return tables;
}

struct EngineTables {
  std::array<std::uint32_t, kSubOpcodes> counters{};
  std::array<std::uint32_t, kSubOpcodes> flags{};
};
// Element i belongs to kCountedGroups[i]. Static storage keeps the addresses fixed for the spans
// registered over them.
std::array<EngineTables, std::size(kCountedGroups)>& OwnTables() {
  static std::array<EngineTables, std::size(kCountedGroups)> tables;
  return tables;
}

std::list<CounterTable>::iterator FindTable(std::uint8_t group) {
  return std::find_if(Tables().begin(), Tables().end(),
                      [group](const CounterTable& table) { return table.group == group; });
}

}  // namespace

std::uint32_t RegisterOpcodeCounters(std::uint8_t group, std::span<std::uint32_t> counters,
                                     std::span<std::uint32_t> flags) {
  const auto found = FindTable(group);
  // Unregistering gives 1 even when the group had no table.
  if (counters.empty()) {
    if (found != Tables().end()) Tables().erase(found);
    return 1;
  }
  if (found != Tables().end()) return 0;
  // The flag words are left as the caller filled them, so a table can start with some counters
  // hidden.
  std::fill(counters.begin(), counters.end(), 0u);
  Tables().push_back({group, counters, flags.first(std::min(flags.size(), counters.size()))});
  return 1;
}

void InitDebugInstructions() {
  for (std::size_t i = 0; i < std::size(kCountedGroups); ++i) {
    RegisterOpcodeCounters(kCountedGroups[i], OwnTables()[i].counters, OwnTables()[i].flags);
  }
}

void ShutdownDebugInstructions() {
  ClearAllocationTracker();
  Tables().clear();
}

void ClearOpcodeCounters() {
  for (CounterTable& table : Tables()) std::fill(table.counters.begin(), table.counters.end(), 0u);
}

std::vector<OpcodeCount> ListOpcodeCounters() {
  std::vector<OpcodeCount> reported;
  for (const CounterTable& table : Tables()) {
    for (std::size_t sub = 0; sub < table.counters.size(); ++sub) {
      // A sub-opcode without a flag word counts as not hidden.
      const bool hidden = sub < table.flags.size() && (table.flags[sub] & kHideCounter) != 0;
      if (table.counters[sub] != 0 && !hidden) {
        // Group 0x80 with sub-opcode 0x12 gives the code 0x8012.
        reported.push_back(
            {static_cast<std::uint32_t>(table.group) << 8 | static_cast<std::uint32_t>(sub),
             table.counters[sub]});
      }
    }
  }
  return reported;
}

std::uint32_t WriteOpcodeCounters(const std::string& name, std::uint32_t kind) {
  std::vector<std::string> lines;
  for (const OpcodeCount& counter : ListOpcodeCounters()) {
    char line[64];
    std::snprintf(line, sizeof line, "0x%02X%02X : %d\n", counter.code >> 8, counter.code & 0xFF,
                  static_cast<std::int32_t>(counter.count));
    lines.emplace_back(line);
  }
  return WriteDebugReport(name, kind, lines);
}

std::uint32_t SetOpcodeCounterFlags(std::uint32_t code, std::uint32_t value) {
  // Without this test the cast below would drop the high bits, and 0x18012 would reach group 0x80.
  if ((code >> 8) > 0xFF) return kNoCounterTable;
  const auto found = FindTable(static_cast<std::uint8_t>(code >> 8));
  if (found == Tables().end()) return kNoCounterTable;
  const std::uint32_t sub = code & 0xFF;
  if (sub >= found->flags.size()) return kSubOpcodeBeyondTable;
  found->flags[sub] = value;
  return kCounterFlagsSet;
}

}  // namespace kve

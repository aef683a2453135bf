// The opcode counter tables of the debug instructions: per instruction group a counter and a
// flag word for each sub-opcode. A counter is named by its code, group << 8 | sub-opcode, and is
// reported while it is not 0 and bit 0 of its flag word is clear. The engine's own dispatch
// never advances the counters; only the debug instructions change them. Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kve {

// The groups whose tables start-up registers, 256 counters each.
inline constexpr std::uint8_t kCountedGroups[] = {0x7F, 0x80, 0x81, 0x90, 0x91,
                                                  0x92, 0xA0, 0xB0, 0xC0, 0xD0};

// Results of SetOpcodeCounterFlags.
inline constexpr std::uint32_t kCounterFlagsSet = 0;
inline constexpr std::uint32_t kNoCounterTable = 3;
inline constexpr std::uint32_t kSubOpcodeBeyondTable = 4;

// The caller keeps the two arrays (of equal size) while they are registered. A group registered
// already keeps its table (0); empty arrays unregister the group (1); a new table is registered
// with its counters cleared (1).
std::uint32_t RegisterOpcodeCounters(std::uint8_t group, std::span<std::uint32_t> counters,
                                     std::span<std::uint32_t> flags);

// Start-up registers the engine's tables; shutdown clears the allocation tracker and
// unregisters every table.
void InitDebugInstructions();
void ShutdownDebugInstructions();

void ClearOpcodeCounters();
struct OpcodeCount {
  std::uint32_t code;
  std::uint32_t count;
  bool operator==(const OpcodeCount&) const = default;
};
// The reported counters, table after table in the order they were registered.
std::vector<OpcodeCount> ListOpcodeCounters();
// A report file of one line "0xGGSS : count\n" per reported counter (folder kinds and results as
// WriteDebugReport).
std::uint32_t WriteOpcodeCounters(const std::string& name, std::uint32_t kind);
std::uint32_t SetOpcodeCounterFlags(std::uint32_t code, std::uint32_t value);

}  // namespace kve

// The named flag arrays and the system name list as the script data services name them: thin
// names over the engine's one flag store and the system string list, both of which the system
// save file keeps across runs. Main thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/engine/result_code.h"

namespace kve {

// The store's codes: 0x80000002 no array of that name, 0x80000003 an index not below the bit
// count, 0x80000004 a run outside 1..65536 bits or past the end (nothing changed).
ResultCode GetNamedFlag(std::uint32_t& value, std::string_view name, std::uint32_t index);
ResultCode SetNamedFlag(std::string_view name, std::uint32_t index, std::uint32_t value);
ResultCode SetNamedFlagRange(std::string_view name, std::uint32_t first, std::uint32_t value,
                             std::uint32_t count);
// Makes the array or resizes it keeping its leading bytes: 1, or 0 for a bit count of 0.
std::uint32_t ResizeNamedFlagArray(std::string_view name, std::uint32_t bit_count);

// 1 when the system name list holds the name, else 0 (also without the list or a name).
std::uint32_t IsSystemNameRegistered(const char* name);
// Adds the name to the system name list (once); always 1.
std::uint32_t RegisterSystemName(const char* name);

}  // namespace kve

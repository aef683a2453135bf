// The memory watch: named regions of script memory whose writes are reported in a box (execution
// goes on and the write happens). While the watch mode is on, the instructions that write through
// script pointers check the range first.
#pragma once

#include <cstdint>
#include <string_view>

namespace kve {

class CThread;

inline constexpr std::size_t kWatchedRegionNameLimit = 259;

void SetMemoryWatchMode(bool on);
bool IsMemoryWatchMode();

// false for a length of 0; otherwise the region goes to the front of the list. Names are cut to
// 259 bytes.
bool AddWatchedRegion(CThread& thread, std::uint32_t start, std::uint32_t length,
                      std::string_view name);
// Reports a write of size bytes at the script pointer when it overlaps a watched region (the
// newest that does). Writes into another thread's code, stack or local heap are not reported.
void CheckWatchedWrite(std::uint32_t pointer, std::uint32_t size, CThread& thread);
void FreeWatchedRegions();

}  // namespace kve

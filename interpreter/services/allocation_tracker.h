// The allocation tracker: while it is switched on, every global memory block that a script
// allocates is recorded with a line naming the block and the script position that allocated it,
// so that a game's developers can find blocks that are never freed. Records are kept newest
// first. The switch is off at start. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kve {

class CThread;

void SetAllocationTracking(bool on);
bool IsAllocationTracking();

// While tracking is on, records the block with the line
// "Address [ $%08X ] : Size [ %d ] : Thread [ %d ] , Program [ %s ] , IP [ $%08X ]\n": the
// allocating thread's id, the program that holds its current instruction and that instruction's
// offset within the program.
void TrackAllocation(std::uint32_t address, std::uint32_t size, CThread& thread);
// 1 when a record of the address was dropped, else 0.
std::uint32_t UntrackAllocation(std::uint32_t address);
// Drops every record.
void ClearAllocationTracker();
// The recorded lines, newest first.
std::vector<std::string> GetAllocationRecords();
// A report file of the recorded lines, newest first (folder kinds and results as
// WriteDebugReport).
std::uint32_t WriteAllocationLog(const std::string& name, std::uint32_t kind);

}  // namespace kve

/*
 * Keeps one line of text per tracked allocation, formatted when the allocation is made, while the
 * thread's instruction and program table are at hand. Releases drop their record again, so the
 * list shows what is still held, newest first.
 */
#include "interpreter/services/allocation_tracker.h"

#include <cstdio>
#include <list>

#include "interpreter/services/debug_reports.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {
namespace {

struct Record {
  std::uint32_t address = 0;
  std::string line;
};

struct Tracker {
  bool on = false;
  std::list<Record> records;  // newest first
};

Tracker& TheTracker() {
  static Tracker tracker;
  return tracker;
}

}  // namespace

void SetAllocationTracking(bool on) { TheTracker().on = on; }
bool IsAllocationTracking() { return TheTracker().on; }

void TrackAllocation(std::uint32_t address, std::uint32_t size, CThread& thread) {
  // The switch gates recording alone; UntrackAllocation works while it is off, so earlier records
  // still go when their memory does.
  if (!TheTracker().on) return;
  const std::uint32_t ip = thread.GetInstructionStart();
  std::string program;
  std::uint32_t offset = ip;
  for (const ProgramTableEntry& entry : thread.GetProgramTable(true)) {
    // The first test keeps the subtraction from wrapping. For code at 0x1000 of size 0x200, ip
    // 0x11F0 matches with offset 0x1F0 and 0x1200 does not. Without a match the name stays empty
    // and the offset is ip itself.
    if (ip >= entry.code_offset && ip - entry.code_offset < entry.code_size) {
      program = entry.name;
      offset = ip - entry.code_offset;
      break;
    }
  }
  char line[512];
  // Cuts a line that is too long to 511 characters and a terminator.
  std::snprintf(line, sizeof line,
                "Address [ $%08X ] : Size [ %d ] : Thread [ %d ] , Program [ %s ] , IP [ $%08X ]\n",
                address, static_cast<std::int32_t>(size), static_cast<std::int32_t>(thread.GetId()),
                program.c_str(), offset);
  TheTracker().records.push_front({address, line});
}

std::uint32_t UntrackAllocation(std::uint32_t address) {
  std::list<Record>& records = TheTracker().records;
  for (auto it = records.begin(); it != records.end(); ++it) {
    if (it->address == address) {
      // If an address was recorded twice, this drops the newer record and leaves the older one.
      records.erase(it);
      return 1;
    }
  }
  return 0;
}

void ClearAllocationTracker() { TheTracker().records.clear(); }

std::vector<std::string> GetAllocationRecords() {
  std::vector<std::string> lines;
  for (const Record& record : TheTracker().records) lines.push_back(record.line);
  return lines;
}

std::uint32_t WriteAllocationLog(const std::string& name, std::uint32_t kind) {
  return WriteDebugReport(name, kind, GetAllocationRecords());
}

}  // namespace kve

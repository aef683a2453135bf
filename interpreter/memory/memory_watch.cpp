/*
 * Keeps one list of named address ranges, shared by all threads, and shows a box when a write
 * touches one of them. AddWatchedRegion fills the list, and writers call CheckWatchedWrite with
 * the range they are about to change. That check does not look at the mode flag, so callers must
 * ask IsMemoryWatchMode first. Clearing the list leaves the mode as it is.
 */
#include "interpreter/memory/memory_watch.h"

#include <cstdio>
#include <list>
#include <string>
#include <utility>

#include "interpreter/services/service_hooks.h"
#include "interpreter/vm/fatal_error.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {
namespace {

struct WatchedRegion {
  std::uint32_t thread_id = 0;
  std::uint32_t start = 0;
  std::uint32_t length = 0;
  std::string name;
};

struct WatchState {
  bool on = false;
  std::list<WatchedRegion> regions;  // newest first
};

WatchState& State() {
  static WatchState state;
  return state;
}

}  // namespace

void SetMemoryWatchMode(bool on) { State().on = on; }

bool IsMemoryWatchMode() { return State().on; }

bool AddWatchedRegion(CThread& thread, std::uint32_t start, std::uint32_t length,
                      std::string_view name) {
  if (length == 0) return false;
  State().regions.push_front(
      {thread.GetId(), start, length, std::string(name.substr(0, kWatchedRegionNameLimit))});
  return true;
}

void CheckWatchedWrite(std::uint32_t pointer, std::uint32_t size, CThread& thread) {
  if (size == 0) return;  // nothing is written
  // The last byte written, in 64 bits so that a range ending at the top of the address space does
  // not wrap. For a region at 0x40000010, a write of 2 bytes at 0x4000000E ends at 0x4000000F and
  // misses; 4 bytes end at 0x40000011 and hit.
  const std::uint64_t last = static_cast<std::uint64_t>(pointer) + size - 1;
  for (const WatchedRegion& region : State().regions) {
    if (region.start > last ||
        pointer >= static_cast<std::uint64_t>(region.start) + region.length) {
      continue;
    }
    const std::uint32_t tag = pointer >> 28;
    // Tags 1 to 3 are separate for each thread, so the same number in another thread means
    // different memory.
    if (tag >= 1 && tag <= 3 && region.thread_id != thread.GetId()) return;
    char message[1024];
    std::snprintf(message, sizeof message,
                  "%s\n\n領域名 : %s - address : $%.8X , size : %dbytes\n\naccessed address : "
                  "$%.8X , accessed size : %dbytes",
                  "監視領域に対するデータの書き込みが検出されました", region.name.c_str(),
                  region.start, static_cast<std::int32_t>(region.length), pointer,
                  static_cast<std::int32_t>(size));
    ShowMessageBox(FormatScriptErrorReport(message, thread), "監視メモリ領域へのアクセスを検出",
                   kBoxSystemModal | kBoxIconInformation);
    return;
  }
}

void FreeWatchedRegions() { State().regions.clear(); }

}  // namespace kve

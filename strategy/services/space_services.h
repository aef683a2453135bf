// The registry lock and the space-manager registry. Space managers are used from any thread: the
// registry lock guards the registry and its id counter, each entry's own lock serialises the
// operations on one space, and an entry's users count keeps it alive while an operation holds
// it. The two locks are never held together.
#pragma once

#include <cstdint>

namespace kve {

class DCTELgclSpcMngr;

// The process-wide registry lock with its count of outstanding entries. Made first at start-up
// and deleted last at shutdown.
void CreateRegistryLock();
void DeleteRegistryLock();
void EnterRegistryLock();
// 1 when it left for the caller's entry, 0 when the caller did not hold it.
std::uint32_t LeaveRegistryLock();

struct SpaceEntry;

// 0 and the new id (ids from 1).
std::uint32_t CreateSpaceManager(std::uint32_t& id);
// 0 deleted, 1 unknown id, 23 while an operation holds it.
std::uint32_t DeleteSpaceManager(std::uint32_t id);
// Waits for every entry that an operation holds.
void DeleteAllSpaceManagers();
// The entry, held and locked, or null for an unknown id.
SpaceEntry* LockSpaceManager(std::uint32_t id);
void UnlockSpaceManager(SpaceEntry* entry);

// Holds a space, locked, for as long as it lives (also when a script error unwinds past it).
class SpaceHold {
 public:
  explicit SpaceHold(std::uint32_t id) : entry_(LockSpaceManager(id)) {}
  ~SpaceHold() {
    if (entry_ != nullptr) UnlockSpaceManager(entry_);
  }
  SpaceHold(const SpaceHold&) = delete;
  SpaceHold& operator=(const SpaceHold&) = delete;

  // False for an unknown id.
  explicit operator bool() const { return entry_ != nullptr; }
  DCTELgclSpcMngr& operator*() const;
  DCTELgclSpcMngr* operator->() const { return &**this; }

 private:
  SpaceEntry* entry_;
};

}  // namespace kve

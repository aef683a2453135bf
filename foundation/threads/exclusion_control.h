// DCExclusionControl: a registry of numbered, re-entrant locks that are created, taken, tried,
// released and destroyed by id. The engine keeps two: the engine locks and the locks that
// scripts create. Ids come from one counter shared by every registry in the process; the first is
// 1 and none is ever given out twice.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/engine/result_code.h"
#include "platform/system/sync.h"

namespace kve {

inline constexpr ResultCode kExclusionUnknownId = 0x80000001;
// TryLock: another thread holds the lock. Unlock: the calling thread is not the holder.
inline constexpr ResultCode kExclusionHeldByOther = 0x80000002;
inline constexpr ResultCode kExclusionNotHeld = 0x80000003;
inline constexpr ResultCode kExclusionInUse = 0x80000004;

// How many entries a thread holds on a lock.
struct HeldLock {
  std::uint32_t id = 0;
  std::int32_t count = 0;
};

class DCExclusionControl {
 public:
  DCExclusionControl();
  // Destroys every lock, held or not.
  virtual ~DCExclusionControl();
  DCExclusionControl(const DCExclusionControl&) = delete;
  DCExclusionControl& operator=(const DCExclusionControl&) = delete;

  // A new lock, not held by anyone; returns its id.
  std::uint32_t CreateLock();
  // Takes the lock, waiting as long as needed; a thread that holds it takes it again.
  // kExclusionUnknownId or 0. Other operations of the registry go on while a thread waits here.
  ResultCode Lock(std::uint32_t id);
  // Takes the lock only when no other thread holds it: kExclusionUnknownId,
  // kExclusionHeldByOther, or 0.
  ResultCode TryLock(std::uint32_t id);
  // Gives back one entry: kExclusionUnknownId; kExclusionNotHeld when nobody holds it;
  // kExclusionHeldByOther when another thread holds it (nothing changes); or 0.
  ResultCode Unlock(std::uint32_t id);
  // Removes the lock: kExclusionUnknownId; kExclusionInUse while a thread holds it or waits for it
  // and force is 0; or 0. A forced removal under a waiting thread lets that thread finish its
  // Lock safely (it then holds a lock that no longer has an id).
  ResultCode DestroyLock(std::uint32_t id, std::uint32_t force);
  // The locks the calling thread holds.
  std::vector<HeldLock> GetHeldByCaller() const;
  // Gives back every entry the calling thread holds on any lock beyond those kept; returns how
  // many.
  std::uint32_t ReleaseAllHeld(const std::vector<HeldLock>& kept = {});

 private:
  struct Record;
  std::shared_ptr<Record> Find(std::uint32_t id) const;

  mutable platform::RecursiveMutex registry_lock_{4000};
  std::vector<std::shared_ptr<Record>> records_;  // oldest first
};

}  // namespace kve

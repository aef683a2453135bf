// DCLock: the engine's critical section object, and the scope guard built on one. A lock object
// is entered and left by the thread that uses it; a guard enters another lock when it is made and
// leaves it when it goes.
#pragma once

#include <cstdint>

#include "platform/system/sync.h"

namespace kve {

class DCLock {
 public:
  // A lock object.
  DCLock();
  // A guard: enters `lock` now (waiting as long as needed) and leaves it in the destructor.
  explicit DCLock(DCLock* lock);
  virtual ~DCLock();
  DCLock(const DCLock&) = delete;
  DCLock& operator=(const DCLock&) = delete;

  // On a lock object: enters it (re-entrant for the thread that holds it) and returns 1.
  // On a guard: does nothing and returns 0.
  std::uint32_t Enter();
  // On a lock object that the calling thread holds: leaves one entry and returns 1. Otherwise
  // (a guard, a lock that is not held, or one held by another thread) does nothing and returns 0.
  std::uint32_t Leave();

 private:
  platform::RecursiveMutex section_{4000};
  DCLock* const bound_ = nullptr;
};

}  // namespace kve

/*
 * One class serves as both lock and guard: a non-null bound_ marks a guard, whose own section_ is
 * never taken.
 */
#include "foundation/threads/dc_lock.h"

namespace kve {

DCLock::DCLock() = default;

DCLock::DCLock(DCLock* lock) : bound_(lock) { bound_->Enter(); }

DCLock::~DCLock() {
  if (bound_ != nullptr) bound_->Leave();
}

std::uint32_t DCLock::Enter() {
  if (bound_ != nullptr) return 0;
  section_.Lock();
  return 1;
}

std::uint32_t DCLock::Leave() {
  if (bound_ != nullptr) return 0;
  return section_.Unlock() ? 1 : 0;
}

}  // namespace kve

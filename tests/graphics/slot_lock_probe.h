// Whether another thread could take a bitmap slot's lock now: for the tests of what holds the
// slots of movie bitmaps. Header only.
#pragma once

#include <cstdint>
#include <future>

#include "graphics/graphic_mngr.h"

namespace kve::testing {

inline bool SlotFreeForOthers(DCGraphicMngr& manager, std::int32_t number) {
  return std::async(std::launch::async,
                    [&] {
                      platform::RecursiveMutex& lock = manager.GetSlot(number)->lock;
                      if (!lock.TryLock()) return false;
                      lock.Unlock();
                      return true;
                    })
      .get();
}

}  // namespace kve::testing

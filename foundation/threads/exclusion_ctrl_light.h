// CExclusionCtrlLight: the sound library's plain critical section. It does not spin before it
// sleeps; one instance guards the whole library and each locked ring buffer has its own.
#pragma once

#include <cstdint>

#include "platform/system/sync.h"

namespace kve {

class CExclusionCtrlLight {
 public:
  CExclusionCtrlLight() = default;
  virtual ~CExclusionCtrlLight() = default;
  CExclusionCtrlLight(const CExclusionCtrlLight&) = delete;
  CExclusionCtrlLight& operator=(const CExclusionCtrlLight&) = delete;

  // Enters, waiting as long as needed (re-entrant for the holder); returns 0.
  std::uint32_t Enter() {
    section_.Lock();
    return 0;
  }
  // Leaves one entry of the calling thread; returns 0. A thread that does not hold it changes
  // nothing.
  std::uint32_t Leave() {
    section_.Unlock();
    return 0;
  }

 private:
  platform::RecursiveMutex section_;
};

}  // namespace kve

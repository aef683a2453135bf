/*
 * Picks the platform wait by length: a yield, half a millisecond, or whole milliseconds.
 */
#include "foundation/threads/dc_sleep.h"

#include "platform/system/time.h"

namespace kve {

void DCSleep::Sleep(std::uint32_t ms) {
  if (ms == 0) {
    platform::YieldThread();
  } else if (ms == 1) {
    platform::SleepNanoseconds(500'000);
  } else {
    platform::SleepMilliseconds(ms);
  }
}

}  // namespace kve

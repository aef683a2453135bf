#include "foundation/threads/global_sleep.h"

#include "foundation/threads/dc_sleep.h"

namespace kve {

void SleepPrecise(std::uint32_t ms) {
  // The sleep keeps no state, so one object serves every thread for the whole run.
  static DCSleep global_sleep;
  global_sleep.Sleep(ms);
}

}  // namespace kve

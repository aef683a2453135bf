#include "foundation/engine/system_time_millis.h"

#include <chrono>

namespace kve {

// The platform layer's local time will take over here; the standard clock gives the same field.
std::uint32_t SystemTimeMillisecondField() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return static_cast<std::uint32_t>(millis % 1000);
}

}  // namespace kve

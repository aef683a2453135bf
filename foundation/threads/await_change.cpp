/*
 * Waits until an atomic leaves a given value and returns the load that showed the change.
 */
#include "foundation/threads/await_change.h"

namespace kve {

std::uint32_t AwaitChange(const std::atomic<std::uint32_t>& value, std::uint32_t old) {
  std::uint32_t now = old;
  // Captures by reference, so the copy that SpinUntil receives still stores its last load in
  // `now`.
  auto changed = [&] { return (now = value.load(std::memory_order_acquire)) != old; };
  if (SpinUntil(changed)) return now;
  while (!changed()) value.wait(old, std::memory_order_acquire);
  return now;
}

}  // namespace kve

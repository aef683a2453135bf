#include "graphics/pictures/load_hold_window.h"

#include "foundation/engine/engine_clock.h"
#include "shell/virtual_buttons.h"

namespace kve {
namespace {

std::uint32_t hold_time = 0;
// Engine-clock milliseconds (low 32 bits) at which the window closes; 0 while not armed.
std::uint32_t deadline = 0;

}  // namespace

void SetLoadHoldTime(std::uint32_t milliseconds) {
  hold_time = milliseconds;
  deadline = 0;
}

std::uint32_t ShouldLoadBitmapNow() {
  const std::uint32_t skipping = IsSkipActive();
  if (hold_time == 0) {
    if (skipping == 0) deadline = 0;
    return skipping;
  }
  const auto now = static_cast<std::uint32_t>(GetMilliseconds());
  if (deadline == 0) {
    deadline = now + hold_time;
    return 1;
  }
  if (skipping != 0 || deadline > now) return 1;
  deadline = 0;
  return 0;
}

}  // namespace kve

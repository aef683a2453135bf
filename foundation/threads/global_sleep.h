// The engine's global precise sleep, shared by every thread that polls in whole milliseconds.
#pragma once

#include <cstdint>

namespace kve {

// Sleeps ms milliseconds: 1 waits half a millisecond, 0 only yields. Any thread, at any time.
void SleepPrecise(std::uint32_t ms);

}  // namespace kve

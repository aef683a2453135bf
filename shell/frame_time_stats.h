// Frame-time statistics: how long composing a frame takes against one display refresh, counted
// while switched on (the main loop pauses the measurement around script execution).
#pragma once

#include <cstdint>

namespace kve {

void EnableFrameTimeStats(std::uint32_t on);
// kind 0 frame count, 1 mean frame time in microseconds, 2 the share of the half-refresh budget
// used, 3 the squared share of fast frames (both x 10000); 0 for any other kind.
std::uint32_t QueryFrameTimeStats(std::uint32_t kind);
void BeginFrameTiming();
void EndFrameTiming(std::uint32_t frame_ends);

// The counter and refresh the statistics use (tests).
struct FrameTimeSource {
  std::uint64_t (*now)() = nullptr;  // counter ticks
  std::uint64_t frequency = 0;       // ticks per second
};
void SetFrameTimeSource(FrameTimeSource source);  // null `now` restores the system counter

}  // namespace kve

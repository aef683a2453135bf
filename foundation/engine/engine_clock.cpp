/*
 * Derives engine time from the platform tick by widening it to 64 bits and subtracting a running
 * total of skipped time. Stalls and pauses both end up in that total, so the clock resumes where
 * it stood. Stalls are noticed only when someone reads the clock, as the gap between two readings.
 */
#include "foundation/engine/engine_clock.h"

#include <mutex>
#include <utility>

#include "platform/system/time.h"

namespace kve {
namespace {

// The whole state sits under one lock: two readers that each saw the tick go back would
// otherwise both count a wrap.
struct ClockState {
  std::mutex lock;
  std::uint32_t last_raw = 0;
  std::uint32_t wraps = 0;
  std::uint64_t last_time = 0;
  std::uint64_t skipped = 0;
  std::uint32_t gap_limit = kDefaultClockGapLimit;
  bool started = false;
  bool frozen = false;
  std::uint64_t pause_stamp = 0;
  std::uint32_t paused = 0;
  std::uint32_t pause_when_inactive = 0;
  std::function<bool()> restored_source;
};

ClockState& State() {
  static ClockState state;
  return state;
}

std::uint64_t ReadLocked(ClockState& s) {
  const std::uint32_t raw = platform::GetTickMilliseconds();
  // A tick lower than the last one means the 32-bit counter wrapped: 0xFFFFFFF0 followed by 0x10
  // counts as 32 ms. Two wraps between readings would count as one.
  if (raw < s.last_raw) ++s.wraps;
  s.last_raw = raw;
  const std::uint64_t t = (static_cast<std::uint64_t>(s.wraps) << 32) | raw;
  // The first reading leaves out everything before it, so the clock starts at 0.
  if (!s.started || t > s.last_time + s.gap_limit) s.skipped += t - s.last_time;
  s.started = true;
  s.last_time = t;
  if (s.frozen) return s.pause_stamp;
  return t - s.skipped;
}

// Called with the clock lock held, so the installed source must not call a clock function that
// takes it.
bool IsWindowRestored(ClockState& s) { return !s.restored_source || s.restored_source(); }

}  // namespace

std::uint64_t GetMilliseconds() {
  ClockState& s = State();
  std::lock_guard guard(s.lock);
  return ReadLocked(s);
}

std::uint64_t GetMillisecondsAlias() { return GetMilliseconds(); }

std::uint32_t PauseClock(bool force) {
  ClockState& s = State();
  std::lock_guard guard(s.lock);
  if (!IsWindowRestored(s) || s.paused != 0) return 0;
  std::uint32_t froze = 0;
  if ((s.pause_when_inactive != 0 || force) && !s.frozen) {
    // Read before frozen is set; afterwards ReadLocked would return the old stamp.
    s.pause_stamp = ReadLocked(s);
    s.frozen = true;
    froze = 1;
  }
  // Set even when nothing froze, so that the matching ResumeClock is accepted and returns 0.
  s.paused = 1;
  return froze;
}

std::uint32_t ResumeClock() {
  ClockState& s = State();
  std::lock_guard guard(s.lock);
  if (!IsWindowRestored(s) || s.paused != 1) return 0;
  const bool was_frozen = s.frozen;
  if (was_frozen) {
    // Cleared first so that ReadLocked gives the running time again. With a stamp of 1000 and a
    // reading of 1300, 300 more is skipped and the clock goes on from 1000.
    s.frozen = false;
    s.skipped += ReadLocked(s) - s.pause_stamp;
    s.pause_stamp = 0;
  }
  s.paused = 0;
  return was_frozen ? 1 : 0;
}

std::uint32_t SetClockGapLimit(std::uint32_t ms) {
  if (ms < 50 || ms > 60000) return 0;
  ClockState& s = State();
  std::lock_guard guard(s.lock);
  s.gap_limit = ms;
  return 1;
}

std::uint32_t SetPauseClockWhenInactive(std::uint32_t flag) {
  ClockState& s = State();
  std::lock_guard guard(s.lock);
  return std::exchange(s.pause_when_inactive, flag);
}

std::uint32_t GetPauseClockWhenInactive() {
  ClockState& s = State();
  std::lock_guard guard(s.lock);
  return s.pause_when_inactive;
}

void SetMainWindowRestoredSource(std::function<bool()> source) {
  ClockState& s = State();
  std::lock_guard guard(s.lock);
  s.restored_source = std::move(source);
}

std::uint64_t GetPerformanceCounter() { return platform::GetMonotonicNanoseconds(); }

std::uint64_t GetPerformanceFrequency() { return 1000000000; }

// The counter already counts nanoseconds.
std::uint64_t GetPerformanceNanoseconds() { return GetPerformanceCounter(); }

// The window source stays installed.
void ResetEngineClockForTesting() {
  ClockState& s = State();
  std::lock_guard guard(s.lock);
  s.last_raw = 0;
  s.wraps = 0;
  s.last_time = 0;
  s.skipped = 0;
  s.started = false;
  s.frozen = false;
  s.gap_limit = kDefaultClockGapLimit;
  s.pause_stamp = 0;
  s.paused = 0;
  s.pause_when_inactive = 0;
}

}  // namespace kve

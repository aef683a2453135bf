// Clocks and sleeping: the system's millisecond tick (with a seam that lets tests set the time),
// a monotonic nanosecond counter, precise sleeps, giving up the processor, and the local time.
#pragma once

#include <atomic>
#include <cstdint>

namespace kve::platform {

// Replaces the system tick while installed (tests only).
class TickSource {
 public:
  virtual ~TickSource() = default;
  virtual std::uint32_t Milliseconds() = 0;
};

// A tick that moves only when told to. Safe to read and change from any thread.
class ManualTickSource final : public TickSource {
 public:
  explicit ManualTickSource(std::uint32_t start = 0) : now_(start) {}
  std::uint32_t Milliseconds() override { return now_.load(std::memory_order_acquire); }
  void Set(std::uint32_t ms) { now_.store(ms, std::memory_order_release); }
  // Wraps at 2^32 like the system tick.
  void Advance(std::uint32_t ms) { now_.fetch_add(ms, std::memory_order_acq_rel); }

 private:
  std::atomic<std::uint32_t> now_;
};

// Milliseconds on a monotonic clock from an arbitrary start, wrapping at 2^32 (about 49.7 days).
// Reads the installed tick source instead when a test has installed one. Any thread.
std::uint32_t GetTickMilliseconds();

// Installs a tick source; null restores the system tick. The source must stay alive until it is
// replaced or removed. Meant for tests, which install it before the code under test runs.
void SetTickSourceForTesting(TickSource* source);

// Nanoseconds on a monotonic clock from an arbitrary start; never goes back and does not wrap in
// practice. Not affected by the tick source. Any thread.
std::uint64_t GetMonotonicNanoseconds();

// Blocks the calling thread for at least the given time on the monotonic clock (signals do not
// shorten it). The kernel may add its timer slack, by default some tens of microseconds. 0 returns
// at once without giving up the processor.
void SleepNanoseconds(std::uint64_t ns);
void SleepMilliseconds(std::uint32_t ms);

// Gives the rest of the time slice to another ready thread; returns at once when none is ready.
void YieldThread();

// The wall-clock time in the user's time zone, field for field like the engine's saved records.
struct LocalTime {
  std::uint16_t year;
  std::uint16_t month;        // 1..12
  std::uint16_t day_of_week;  // 0 Sunday .. 6 Saturday
  std::uint16_t day;          // 1..31
  std::uint16_t hour;
  std::uint16_t minute;
  std::uint16_t second;
  std::uint16_t milliseconds;
};

LocalTime GetLocalTime();

}  // namespace kve::platform

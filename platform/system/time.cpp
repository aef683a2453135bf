/*
 * Reads the kernel clocks and sleeps on them. Ticks, nanosecond counts and sleep deadlines come
 * from CLOCK_MONOTONIC, so setting the wall clock does not disturb them; only the local time uses
 * CLOCK_REALTIME. An installed tick source replaces the millisecond tick alone, so sleeps take
 * real time even while a test controls the tick.
 */
#include "platform/system/time.h"

#include <sched.h>
#include <cerrno>
#include <ctime>

namespace kve::platform {
namespace {

constinit std::atomic<TickSource*> g_tick_source{nullptr};

constexpr std::uint64_t kNanosecondsPerSecond = 1'000'000'000;

std::uint64_t ReadClock(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * kNanosecondsPerSecond +
         static_cast<std::uint64_t>(ts.tv_nsec);
}

}  // namespace

std::uint32_t GetTickMilliseconds() {
  // The acquire load pairs with the release store in SetTickSourceForTesting, so a thread that
  // sees the pointer also sees what was written to the source before it was installed.
  if (TickSource* source = g_tick_source.load(std::memory_order_acquire)) {
    return source->Milliseconds();
  }
  // The cast keeps the low 32 bits, so 4,294,967,296 ms reads as 0.
  return static_cast<std::uint32_t>(ReadClock(CLOCK_MONOTONIC) / 1'000'000);
}

void SetTickSourceForTesting(TickSource* source) {
  g_tick_source.store(source, std::memory_order_release);
}

std::uint64_t GetMonotonicNanoseconds() { return ReadClock(CLOCK_MONOTONIC); }

void SleepNanoseconds(std::uint64_t ns) {
  if (ns == 0) return;
  // An absolute deadline makes a sleep cut short by a signal resume for the remaining time only.
  std::uint64_t deadline = ReadClock(CLOCK_MONOTONIC) + ns;
  timespec until{};
  // 1,500,000,000 ns splits into 1 s and 500,000,000 ns; clock_nanosleep rejects a nanosecond part
  // of a full second or more.
  until.tv_sec = static_cast<time_t>(deadline / kNanosecondsPerSecond);
  until.tv_nsec = static_cast<long>(deadline % kNanosecondsPerSecond);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

// Widened before multiplying, since a 32-bit product would overflow from 4,295 ms on.
void SleepMilliseconds(std::uint32_t ms) { SleepNanoseconds(std::uint64_t{ms} * 1'000'000); }

void YieldThread() { sched_yield(); }

LocalTime GetLocalTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm parts{};
  localtime_r(&now.tv_sec, &parts);
  LocalTime result{};
  // The C library counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  result.year = static_cast<std::uint16_t>(parts.tm_year + 1900);
  result.month = static_cast<std::uint16_t>(parts.tm_mon + 1);
  result.day_of_week = static_cast<std::uint16_t>(parts.tm_wday);
  result.day = static_cast<std::uint16_t>(parts.tm_mday);
  result.hour = static_cast<std::uint16_t>(parts.tm_hour);
  result.minute = static_cast<std::uint16_t>(parts.tm_min);
  // A leap second (tm_sec 60) is folded into the last ordinary second.
  result.second = static_cast<std::uint16_t>(parts.tm_sec > 59 ? 59 : parts.tm_sec);
  result.milliseconds = static_cast<std::uint16_t>(now.tv_nsec / 1'000'000);
  return result;
}

}  // namespace kve::platform

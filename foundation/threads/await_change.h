// Waiting on a value another thread changes: a short spin first, then a sleep. A thread that
// spins sees the change well under a microsecond after it happens, while waking a sleeping one
// costs tens of microseconds, which matters when hand-overs follow each other closely.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/system/sync.h"
#include "platform/system/time.h"

namespace kve {

// How long a thread spins on a value before it sleeps on it.
inline constexpr std::uint64_t kSpinNanoseconds = 200'000;

// Spins until ready() or the spin time is over; returns ready(). Now and then the spinner gives
// its processor away: on a machine with more runnable threads than processors, the thread it
// waits for may be queued behind it.
template <typename Ready>
bool SpinUntil(Ready ready) {
  if (ready()) return true;
  const std::uint64_t start = platform::GetMonotonicNanoseconds();
  for (std::uint32_t i = 1;; ++i) {
    platform::SpinPause();
    if (ready()) return true;
    if (i % 64 != 0) continue;
    if (platform::GetMonotonicNanoseconds() - start > kSpinNanoseconds) return false;
    if (i % 1024 == 0) platform::YieldThread();
  }
}

// Waits until the value differs from `old`; returns the new value. Whoever changes it calls
// notify_all (or notify_one when one thread waits) on it.
std::uint32_t AwaitChange(const std::atomic<std::uint32_t>& value, std::uint32_t old);

}  // namespace kve

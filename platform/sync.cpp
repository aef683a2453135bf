/*
 * Provides a recursive mutex that spins before it sleeps, and an event and a semaphore built on a
 * standard mutex and condition variable. The recursive mutex keeps its state in an atomic: 0 is
 * free, 1 is held, and 2 is held with possible sleepers. Owner and depth sit beside it, and only
 * the holder changes them. Event and Semaphore share WaitUntil, which rechecks its predicate after
 * each wake-up.
 */
#include "platform/sync.h"

#include <chrono>

namespace kve::platform {
namespace {

// Waits on a condition variable until the predicate holds or the time-out passes.
template <typename Predicate>
bool WaitUntil(std::condition_variable& signal, std::unique_lock<std::mutex>& lock,
               std::uint32_t timeout_ms, Predicate ready) {
  if (timeout_ms == kWaitForever) {
    signal.wait(lock, ready);
    return true;
  }
  return signal.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready);
}

}  // namespace

void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  __asm__ __volatile__("yield");
#endif
}

bool RecursiveMutex::TryAcquire() {
  std::uint32_t expected = 0;
  return state_.compare_exchange_strong(expected, 1, std::memory_order_acquire,
                                        std::memory_order_relaxed);
}

void RecursiveMutex::Lock() {
  ThreadId me = CurrentThreadId();
  // Relaxed order is enough: only this thread ever stores its own id here, so a match cannot be
  // stale.
  if (owner_.load(std::memory_order_relaxed) == me) {
    ++depth_;
    return;
  }
  bool acquired = TryAcquire();
  for (std::uint32_t i = 0; !acquired && i < spin_count_; ++i) {
    SpinPause();
    // The plain load comes first so that spinning does not keep claiming the cache line for
    // writing.
    acquired = state_.load(std::memory_order_relaxed) == 0 && TryAcquire();
  }
  if (!acquired) {
    // Mark the mutex as contended so that the holder wakes a sleeper when it leaves.
    while (state_.exchange(2, std::memory_order_acquire) != 0) {
      state_.wait(2, std::memory_order_relaxed);
    }
  }
  owner_.store(me, std::memory_order_relaxed);
  depth_ = 1;
}

bool RecursiveMutex::TryLock() {
  ThreadId me = CurrentThreadId();
  if (owner_.load(std::memory_order_relaxed) == me) {
    ++depth_;
    return true;
  }
  if (!TryAcquire()) return false;
  owner_.store(me, std::memory_order_relaxed);
  depth_ = 1;
  return true;
}

bool RecursiveMutex::Unlock() {
  if (owner_.load(std::memory_order_relaxed) != CurrentThreadId()) return false;
  if (--depth_ > 0) return true;
  // The owner is cleared while the mutex is still held; done after the release, it could wipe out
  // the next holder's id.
  owner_.store(0, std::memory_order_relaxed);
  if (state_.exchange(0, std::memory_order_release) == 2) state_.notify_one();
  return true;
}

bool RecursiveMutex::IsHeldByCaller() const {
  return owner_.load(std::memory_order_relaxed) == CurrentThreadId();
}

Event::Event(Mode mode, bool initially_set) : mode_(mode), set_(initially_set) {}

void Event::Set() {
  std::lock_guard lock(mutex_);
  set_ = true;
  if (mode_ == Mode::kManualReset) {
    signal_.notify_all();
  } else {
    signal_.notify_one();
  }
}

void Event::Reset() {
  std::lock_guard lock(mutex_);
  set_ = false;
}

bool Event::Wait(std::uint32_t timeout_ms) {
  std::unique_lock lock(mutex_);
  if (!WaitUntil(signal_, lock, timeout_ms, [this] { return set_; })) return false;
  // Still under the lock, so one Set lets a single waiter through.
  if (mode_ == Mode::kAutoReset) set_ = false;
  return true;
}

Semaphore::Semaphore(std::uint32_t initial, std::uint32_t maximum)
    : count_(initial < maximum ? initial : maximum), maximum_(maximum) {}

bool Semaphore::Release(std::uint32_t count) {
  std::lock_guard lock(mutex_);
  // Subtracting avoids overflow in count_ + count. With 8 of 10 in use as count_, releasing 3 is
  // refused whole because only 2 fit.
  if (count > maximum_ - count_) return false;
  count_ += count;
  if (count == 1) {
    signal_.notify_one();
  } else {
    signal_.notify_all();
  }
  return true;
}

bool Semaphore::Acquire(std::uint32_t timeout_ms) {
  std::unique_lock lock(mutex_);
  if (!WaitUntil(signal_, lock, timeout_ms, [this] { return count_ > 0; })) return false;
  --count_;
  return true;
}

}  // namespace kve::platform

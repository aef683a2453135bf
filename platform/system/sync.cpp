/*
 * Builds its waits on two mechanisms: the recursive mutex sleeps on its own atomic state, while
 * events and semaphores keep plain fields under a std::mutex and sleep on a condition variable. A
 * wait for several events registers one watcher with each of them, and Set wakes both the event's
 * direct waiters and its watchers. Being woken is no claim to the signal: the waiter must still
 * take it, so an auto-reset event raced for by several threads goes to one. Set locks the event's
 * mutex first and a watcher's second; the waiting side never holds both.
 */
#include "platform/system/sync.h"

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
  // A relaxed read is enough: only this thread stores its own id and it clears it before letting
  // go, so a stale value cannot pass for ownership.
  if (owner_.load(std::memory_order_relaxed) == me) {
    ++depth_;
    return;
  }
  bool acquired = TryAcquire();
  for (std::uint32_t i = 0; !acquired && i < spin_count_; ++i) {
    SpinPause();
    // The plain read comes first so that spinning does not claim the cache line for writing on
    // each turn.
    acquired = state_.load(std::memory_order_relaxed) == 0 && TryAcquire();
  }
  if (!acquired) {
    // Mark the mutex as contended so that the holder wakes a sleeper when it leaves.
    while (state_.exchange(2, std::memory_order_acquire) != 0) {
      // Returns at once when the state is no longer 2, so a release just before this call is not
      // missed. A thread that enters this way leaves the state at 2 even if nobody else waits,
      // which costs at most a needless wake.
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
  // Must precede the release of state_: afterwards a new holder may already have stored its id,
  // and this line would wipe it out.
  owner_.store(0, std::memory_order_relaxed);
  if (state_.exchange(0, std::memory_order_release) == 2) state_.notify_one();
  return true;
}

bool RecursiveMutex::IsHeldByCaller() const {
  return owner_.load(std::memory_order_relaxed) == CurrentThreadId();
}

// One thread waiting on several events: each event that is set wakes it.
struct EventWatcher {
  std::mutex mutex;
  std::condition_variable signal;
  bool woken = false;
};

Event::Event(Mode mode, bool initially_set) : mode_(mode), set_(initially_set) {}

void Event::Set() {
  std::lock_guard lock(mutex_);
  set_ = true;
  if (mode_ == Mode::kManualReset) {
    signal_.notify_all();
  } else {
    signal_.notify_one();
  }
  // A watcher lives on the waiting thread's stack. RemoveWatcher needs mutex_, so none can vanish
  // during this loop.
  for (EventWatcher* watcher : watchers_) {
    std::lock_guard watcher_lock(watcher->mutex);
    watcher->woken = true;
    watcher->signal.notify_one();
  }
}

void Event::Reset() {
  std::lock_guard lock(mutex_);
  set_ = false;
}

bool Event::Wait(std::uint32_t timeout_ms) {
  // A wait of zero would still go to the kernel through the condition variable.
  if (timeout_ms == 0) return TakeIfSet();
  std::unique_lock lock(mutex_);
  if (!WaitUntil(signal_, lock, timeout_ms, [this] { return set_; })) return false;
  if (mode_ == Mode::kAutoReset) set_ = false;
  return true;
}

bool Event::TakeIfSet() {
  std::lock_guard lock(mutex_);
  if (!set_) return false;
  if (mode_ == Mode::kAutoReset) set_ = false;
  return true;
}

void Event::AddWatcher(EventWatcher* watcher) {
  std::lock_guard lock(mutex_);
  watchers_.push_back(watcher);
}

void Event::RemoveWatcher(EventWatcher* watcher) {
  std::lock_guard lock(mutex_);
  std::erase(watchers_, watcher);
}

std::optional<std::size_t> WaitForAnyEvent(std::span<Event* const> events,
                                           std::uint32_t timeout_ms) {
  // Watching every event before the first look means that a Set between a look and the sleep
  // still wakes the sleep.
  EventWatcher watcher;
  for (Event* event : events) event->AddWatcher(&watcher);
  // Fixed once, so that wakes whose signal another thread took first do not lengthen the time-out.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::optional<std::size_t> taken;
  while (true) {
    for (std::size_t i = 0; i < events.size() && !taken; ++i) {
      if (events[i]->TakeIfSet()) taken = i;
    }
    if (taken) break;
    std::unique_lock lock(watcher.mutex);
    if (!watcher.woken) {
      if (timeout_ms == kWaitForever) {
        watcher.signal.wait(lock, [&] { return watcher.woken; });
      } else if (!watcher.signal.wait_until(lock, deadline, [&] { return watcher.woken; })) {
        break;
      }
    }
    // Cleared under the watcher's lock before the next scan; a Set during that scan makes it true
    // again and the next sleep is skipped.
    watcher.woken = false;
  }
  for (Event* event : events) event->RemoveWatcher(&watcher);
  return taken;
}

Semaphore::Semaphore(std::uint32_t initial, std::uint32_t maximum)
    : count_(initial < maximum ? initial : maximum), maximum_(maximum) {}

bool Semaphore::Release(std::uint32_t count) {
  std::lock_guard lock(mutex_);
  // Subtracting cannot wrap as a sum could: with a maximum of 10 and a count of 8, adding 3
  // exceeds the 2 left and is refused.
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

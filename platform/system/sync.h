// Synchronisation between threads: a recursive mutex that knows its owner, events and counting
// semaphores. Hand-offs between threads (one thread lets another go on) use events or
// semaphores, never a mutex: a mutex is only ever released by the thread that holds it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "platform/system/thread.h"

namespace kve::platform {

// Tells the processor that the caller is spinning on a value another thread will change.
void SpinPause();

// A mutex that its owner may enter again; each entry needs its own Unlock. A waiter first spins
// up to spin_count times (worth it for sections held only briefly on a multiprocessor machine)
// and then sleeps. Destroying it while held is allowed (the holder simply never gets it back),
// destroying it while a thread waits on it is not.
class RecursiveMutex {
 public:
  explicit RecursiveMutex(std::uint32_t spin_count = 0) : spin_count_(spin_count) {}
  RecursiveMutex(const RecursiveMutex&) = delete;
  RecursiveMutex& operator=(const RecursiveMutex&) = delete;

  // Waits as long as needed.
  void Lock();
  // Enters only when that needs no wait: true when entered (or entered again by the owner).
  bool TryLock();
  // Leaves one entry. Returns false and changes nothing when the calling thread is not the owner.
  bool Unlock();
  // True when the calling thread holds it.
  bool IsHeldByCaller() const;

 private:
  bool TryAcquire();

  // 0 free, 1 held, 2 held and a thread may be sleeping on it.
  std::atomic<std::uint32_t> state_{0};
  std::atomic<ThreadId> owner_{0};
  std::uint32_t depth_ = 0;  // touched only by the owner
  const std::uint32_t spin_count_;
};

// Holds a RecursiveMutex for one scope.
class RecursiveMutexHold {
 public:
  explicit RecursiveMutexHold(RecursiveMutex& mutex) : mutex_(mutex) { mutex_.Lock(); }
  ~RecursiveMutexHold() { mutex_.Unlock(); }
  RecursiveMutexHold(const RecursiveMutexHold&) = delete;
  RecursiveMutexHold& operator=(const RecursiveMutexHold&) = delete;

 private:
  RecursiveMutex& mutex_;
};

struct EventWatcher;

// A signal that threads wait for. A manual-reset event stays set, releasing every waiter, until
// Reset; an auto-reset event releases one waiter and clears itself as it does.
class Event {
 public:
  enum class Mode { kManualReset, kAutoReset };
  explicit Event(Mode mode, bool initially_set = false);
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  // Waits at most timeout_ms (kWaitForever: no limit); true when the event was set in time
  // (an auto-reset event is then cleared by this wait). A time-out of 0 only tests it.
  bool Wait(std::uint32_t timeout_ms = kWaitForever);

 private:
  friend std::optional<std::size_t> WaitForAnyEvent(std::span<Event* const>, std::uint32_t);
  // Takes the signal when set (clearing an auto-reset event): true when it was set.
  bool TakeIfSet();
  void AddWatcher(EventWatcher* watcher);
  void RemoveWatcher(EventWatcher* watcher);

  std::mutex mutex_;
  std::condition_variable signal_;
  const Mode mode_;
  bool set_;
  std::vector<EventWatcher*> watchers_;  // waits on several events that include this one
};

// Waits at most timeout_ms (kWaitForever: no limit) until one of the events is set and takes its
// signal as Event::Wait would. When several are set, the lowest index wins and the others stay
// set. nullopt on time-out. The events must outlive the wait.
std::optional<std::size_t> WaitForAnyEvent(std::span<Event* const> events,
                                           std::uint32_t timeout_ms);

// A counter of available units between 0 and a maximum.
class Semaphore {
 public:
  Semaphore(std::uint32_t initial, std::uint32_t maximum);
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  // Adds count units. Returns false and adds nothing when that would pass the maximum.
  bool Release(std::uint32_t count = 1);
  // Takes one unit, waiting at most timeout_ms (kWaitForever: no limit); false on time-out.
  bool Acquire(std::uint32_t timeout_ms = kWaitForever);

 private:
  std::mutex mutex_;
  std::condition_variable signal_;
  std::uint32_t count_;
  const std::uint32_t maximum_;
};

}  // namespace kve::platform

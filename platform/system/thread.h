// Threads of the engine: starting one with a scheduling priority, waiting for its end with a
// time-out, and naming the calling thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace kve::platform {

// Identifies a thread of this process. Never 0, and never given to a second thread, so an id
// kept after its thread ended cannot match a later thread.
using ThreadId = std::uint64_t;

// The id of the calling thread.
ThreadId CurrentThreadId();

// A time-out meaning "no limit" for the waits of this layer, in milliseconds.
inline constexpr std::uint32_t kWaitForever = 0xFFFFFFFF;

// Scheduling priority relative to the process. On Linux this is best effort through the nice
// value: lowering always works, raising above the process's own level needs a privilege that
// the engine normally lacks, and then the thread stays where it was.
enum class ThreadPriority {
  kIdle,
  kLowest,
  kBelowNormal,
  kNormal,
  kAboveNormal,
  kHighest,
  kTimeCritical,
};

// Applies the priority to the calling thread. Returns true when the system took it, false when it
// refused (the thread keeps its old priority). Never fails harder than that.
bool SetCurrentThreadPriority(ThreadPriority priority);

// One thread of execution. The object may be started once; it is not copyable or movable.
class Thread {
 public:
  Thread();
  // Waits for a running thread to end (with no limit) before the object goes.
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts the routine on a new thread at the given priority (best effort, see above). Returns
  // false, with nothing started, when the system cannot create a thread or the object was
  // already started. An exception leaving the routine ends the process.
  bool Start(std::function<void()> routine, ThreadPriority priority = ThreadPriority::kNormal);

  // Waits at most timeout_ms (kWaitForever: no limit) for the thread to end. Returns true when it
  // has ended, its resources are released and its effects are visible to the caller; false when
  // the time ran out first. A thread that was never started counts as ended. Call from one
  // thread at a time, never from the thread itself.
  bool Join(std::uint32_t timeout_ms = kWaitForever);

  // Lets a started thread run on by itself: the object forgets it as Join would, nothing waits
  // for the thread, and the thread releases its own resources when it ends. Whatever the routine
  // uses must outlive it. Harmless when nothing is started.
  void Detach();

  // True from a successful Start until Join has seen the thread end or Detach let it go.
  bool IsStarted() const;

 private:
  struct State;
  // Shared with the running thread, which still signals its end through it after a Detach.
  std::shared_ptr<State> state_;
};

// Makes Thread::Start fail like a system out of threads: after `successes` more successful
// starts, every start fails until called again with nullopt. Process-wide; tests only.
void SetThreadStartLimitForTesting(std::optional<std::uint32_t> successes);

}  // namespace kve::platform

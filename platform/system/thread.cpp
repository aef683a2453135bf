#include "platform/system/thread.h"

#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace kve::platform {

struct Thread::State {
  std::thread thread;
  std::mutex mutex;
  std::condition_variable ended_signal;
  bool ended = false;
};

namespace {

constinit std::atomic<ThreadId> g_next_thread_id{1};

// Remaining successful starts while a test limits them; negative when unlimited.
constinit std::atomic<std::int64_t> g_start_budget{-1};

// The nice value the process started with; priorities are offsets from it so that a user who
// starts the engine niced keeps every thread niced.
const int kProcessNice = getpriority(PRIO_PROCESS, 0);

int NiceOffset(ThreadPriority priority) {
  switch (priority) {
    case ThreadPriority::kIdle:
      return 19;
    case ThreadPriority::kLowest:
      return 10;
    case ThreadPriority::kBelowNormal:
      return 5;
    case ThreadPriority::kNormal:
      return 0;
    case ThreadPriority::kAboveNormal:
      return -5;
    case ThreadPriority::kHighest:
      return -10;
    case ThreadPriority::kTimeCritical:
      return -15;
  }
  return 0;
}

bool TakeStartFromBudget() {
  std::int64_t budget = g_start_budget.load(std::memory_order_acquire);
  while (budget >= 0) {
    if (budget == 0) return false;
    if (g_start_budget.compare_exchange_weak(budget, budget - 1, std::memory_order_acq_rel)) {
      return true;
    }
  }
  return true;
}

}  // namespace

ThreadId CurrentThreadId() {
  thread_local const ThreadId id = g_next_thread_id.fetch_add(1, std::memory_order_relaxed);
  return id;
}

bool SetCurrentThreadPriority(ThreadPriority priority) {
  int nice = std::clamp(kProcessNice + NiceOffset(priority), -20, 19);
  // On Linux the nice value belongs to each thread (the kernel task), addressed by its tid.
  return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice) == 0;
}

Thread::Thread() = default;

Thread::~Thread() { Join(kWaitForever); }

bool Thread::Start(std::function<void()> routine, ThreadPriority priority) {
  if (state_ || !TakeStartFromBudget()) return false;
  auto state = std::make_shared<State>();
  try {
    state->thread = std::thread([state, routine = std::move(routine), priority]() mutable {
      SetCurrentThreadPriority(priority);
      routine();
      routine = nullptr;  // what the routine holds goes before the end is reported
      std::lock_guard lock(state->mutex);
      state->ended = true;
      state->ended_signal.notify_all();
    });
  } catch (const std::system_error&) {
    return false;
  }
  state_ = std::move(state);
  return true;
}

bool Thread::Join(std::uint32_t timeout_ms) {
  if (!state_) return true;
  {
    std::unique_lock lock(state_->mutex);
    if (timeout_ms == kWaitForever) {
      state_->ended_signal.wait(lock, [&] { return state_->ended; });
    } else if (!state_->ended_signal.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                              [&] { return state_->ended; })) {
      return false;
    }
  }
  // The routine has returned; only the thread's own exit remains, so this does not block long.
  state_->thread.join();
  state_.reset();
  return true;
}

void Thread::Detach() {
  if (!state_) return;
  state_->thread.detach();
  state_.reset();
}

bool Thread::IsStarted() const { return state_ != nullptr; }

void SetThreadStartLimitForTesting(std::optional<std::uint32_t> successes) {
  g_start_budget.store(successes ? static_cast<std::int64_t>(*successes) : -1,
                       std::memory_order_release);
}

}  // namespace kve::platform

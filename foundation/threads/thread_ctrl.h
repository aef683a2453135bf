// CThreadCtrl: one thread of the audio library (a stream feeder, a notification thread) whose
// routine polls a stop flag and returns once it is set. The controller asks for the stop and
// waits a bounded time; a thread that does not end in time is let go and runs on by itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/system/thread.h"

namespace kve {

// The routine of a controlled thread. It gets the user data and the stop flag, which turns
// nonzero once a stop is requested, and returns the thread's exit code.
using ThreadRoutine = std::uint32_t (*)(void* user_data,
                                        const std::atomic<std::uint32_t>* stop_flag);

inline constexpr std::int32_t kThreadCtrlStartFailed = 10000;
inline constexpr std::int32_t kThreadCtrlNotRunning = -1;
inline constexpr std::int32_t kThreadCtrlStopTimedOut = -20;
// How long the destructor waits for the thread unless told to wait without limit.
inline constexpr std::uint32_t kThreadCtrlDefaultStopWait = 20;

// What a controlled thread shares with its controller. The thread holds it for as long as it
// runs, so the flag stays valid for a thread that outlives its controller.
struct SThreadShared {
  std::atomic<std::uint32_t> stop_flag{0};
};

// Everything the new thread starts from; the thread frees it when it ends.
struct SThreadParam {
  ThreadRoutine routine = nullptr;
  void* user_data = nullptr;
  std::shared_ptr<SThreadShared> shared;
};

class CThreadCtrl {
 public:
  // The sound threads run time-critical; a program that must not raise them passes kNormal.
  explicit CThreadCtrl(platform::ThreadPriority priority = platform::ThreadPriority::kTimeCritical);
  // Stops the thread with the stop wait (kThreadCtrlDefaultStopWait, or no limit).
  virtual ~CThreadCtrl();
  CThreadCtrl(const CThreadCtrl&) = delete;
  CThreadCtrl& operator=(const CThreadCtrl&) = delete;

  // Starts routine(user_data, stop flag) on a new thread with a clear stop flag: 0, or
  // kThreadCtrlStartFailed when no thread was created, which includes the case that this
  // object's previous thread is still running.
  std::int32_t Start(ThreadRoutine routine, void* user_data);

  // Sets the stop flag and waits up to wait_ms (platform::kWaitForever: no limit) for the thread
  // to end, then forgets it: 0 when it ended, kThreadCtrlStopTimedOut when the wait ran out (the
  // thread then runs on by itself and ends whenever its routine returns), kThreadCtrlNotRunning
  // when there is no thread.
  std::int32_t Stop(std::uint32_t wait_ms);

  void SetInfiniteStopWait() { stop_wait_ = platform::kWaitForever; }

 private:
  // The new thread's start: runs the routine and frees the parameter block. The exit code is
  // not kept, since nothing reads it.
  static void ThreadEntry(SThreadParam* param);

  const platform::ThreadPriority priority_;
  std::unique_ptr<platform::Thread> thread_;  // null when no thread is held
  std::shared_ptr<SThreadShared> shared_;     // the held thread's
  std::uint32_t stop_wait_ = kThreadCtrlDefaultStopWait;
};

}  // namespace kve

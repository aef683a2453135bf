/*
 * Holds the values through which the scheduler, the main loop and the instructions steer one
 * another, in one static record without locking. A suspension is a flag plus a deadline, and the
 * deadline is compared with the clock only when CheckScriptSuspension is called. Frame durations
 * fill a ring from high index to low, so reading upward from the index gives the newest first.
 */
#include "interpreter/run/engine_run_state.h"

#include <array>
#include <limits>

#include "foundation/engine/engine_clock.h"

namespace kve {
namespace {

struct RunState {
  bool quit = false;
  CThread* exclusive = nullptr;
  bool suspended = false;
  std::uint64_t resume_deadline = 0;
  std::uint32_t idle_sleep = 1;
  bool script_work_left = false;
  std::uint32_t pool_for_image_jobs = 1;
  std::uint32_t run_next_in_background = 0;
  std::uint32_t switch_target = 0;
  std::array<std::uint32_t, kFrameTimeRingSize> frame_times{};
  std::uint32_t frame_index = 0;
};

RunState& State() {
  static RunState state;
  return state;
}

}  // namespace

bool IsQuitRequested() { return State().quit; }
void RequestQuit() { State().quit = true; }
void ClearQuitRequest() { State().quit = false; }

void SetExclusiveThread(CThread* thread) { State().exclusive = thread; }
CThread* GetExclusiveThread() { return State().exclusive; }
// Call this before a thread goes away, or the scheduler would keep a dangling pointer. Another
// thread's deletion leaves the exclusive one in place.
void ForgetExclusiveThread(const CThread* thread) {
  if (State().exclusive == thread) State().exclusive = nullptr;
}

void SuspendScriptExecution() {
  State().suspended = true;
  // Until a resume delay is given, the suspension has no end.
  State().resume_deadline = std::numeric_limits<std::uint64_t>::max();
}

void SetScriptResumeDelay(std::uint32_t ms) {
  RunState& s = State();
  if (!s.suspended) return;
  if (ms == 0) {
    s.suspended = false;
  } else {
    // A repeated call replaces the deadline: 500 given at time 10000 sets 10500, and 500 again at
    // 10300 moves it to 10800.
    s.resume_deadline = GetMilliseconds() + ms;
  }
}

bool IsScriptExecutionSuspended() { return State().suspended; }

bool CheckScriptSuspension() {
  RunState& s = State();
  // The flag stays set past the deadline until this check runs, so IsScriptExecutionSuspended
  // alone never ends a suspension.
  if (s.suspended && s.resume_deadline <= GetMilliseconds()) s.suspended = false;
  return s.suspended;
}

void SetIdleSleep(std::uint32_t ms) { State().idle_sleep = ms; }
std::uint32_t GetIdleSleep() { return State().idle_sleep; }
void SetScriptWorkLeft(bool left) { State().script_work_left = left; }
bool IsScriptWorkLeft() { return State().script_work_left; }
void SetPoolForImageJobs(std::uint32_t flag) { State().pool_for_image_jobs = flag; }
std::uint32_t GetPoolForImageJobs() { return State().pool_for_image_jobs; }
void SetRunNextInBackground(std::uint32_t flag) { State().run_next_in_background = flag; }
std::uint32_t GetRunNextInBackground() { return State().run_next_in_background; }

void SetSwitchTarget(std::uint32_t id) { State().switch_target = id; }
std::uint32_t GetSwitchTarget() { return State().switch_target; }

void RecordFrameTime(std::uint32_t ms) {
  RunState& s = State();
  s.frame_index = s.frame_index - 1;
  // Stepping down from 0 wraps the unsigned index to its maximum, which this turns into 599. The
  // first duration therefore lands in slot 599 and the second in 598.
  if (s.frame_index >= kFrameTimeRingSize) s.frame_index = kFrameTimeRingSize - 1;
  s.frame_times[s.frame_index] = ms;
}

// The index may stay where it is, since every slot is 0; frames not yet recorded then read as 0.
void ClearFrameTimes() { State().frame_times.fill(0); }

bool GetRecentFrameTimes(std::span<std::uint32_t> out, std::uint32_t n) {
  if (n < 1 || n > kFrameTimeRingSize || out.size() < n) return false;
  const RunState& s = State();
  for (std::uint32_t i = 0; i < n; ++i) {
    // With the index at 598 and n = 3, this reads slots 598, 599 and 0.
    out[i] = s.frame_times[(s.frame_index + i) % kFrameTimeRingSize];
  }
  return true;
}

}  // namespace kve

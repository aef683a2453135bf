// The process-wide run state of the scheduler and main loop: the quit flag, the exclusive thread,
// the suspension of scripts on power events, the idle sleep, whether the scripts have work left
// after a pass, the image-job pool switch, the one-shot run-next-in-background switch, the switch
// target of handler result 3 and the ring of the last 600 frame durations. Main thread only.
#pragma once

#include <cstdint>
#include <span>

namespace kve {

class CThread;

inline constexpr std::uint32_t kFrameTimeRingSize = 600;

bool IsQuitRequested();
void RequestQuit();
void ClearQuitRequest();

// While a thread is set the scheduler runs only that thread. A thread that is deleted stops being
// the exclusive thread.
void SetExclusiveThread(CThread* thread);
CThread* GetExclusiveThread();
void ForgetExclusiveThread(const CThread* thread);

// Stops running scripts (the frame steps go on) until a resume delay has run out.
void SuspendScriptExecution();
// While suspended: resume ms from now, or at once with 0.
void SetScriptResumeDelay(std::uint32_t ms);
bool IsScriptExecutionSuspended();
// Ends the suspension when its deadline has come; true while still suspended.
bool CheckScriptSuspension();

void SetIdleSleep(std::uint32_t ms);
std::uint32_t GetIdleSleep();
// Set by each scheduling pass: true when a thread's time slice ran out, so that it has
// instructions to run at once rather than in the next frame.
void SetScriptWorkLeft(bool left);
bool IsScriptWorkLeft();
void SetPoolForImageJobs(std::uint32_t flag);
std::uint32_t GetPoolForImageJobs();
void SetRunNextInBackground(std::uint32_t flag);
std::uint32_t GetRunNextInBackground();

// The thread id that handler result 3 continues with.
void SetSwitchTarget(std::uint32_t id);
std::uint32_t GetSwitchTarget();

// Frame durations in milliseconds. The write index runs downward and survives restarts.
void RecordFrameTime(std::uint32_t ms);
void ClearFrameTimes();
// For n in 1..600 copies the last n durations, newest first, and returns true; otherwise copies
// nothing. out must hold n entries.
bool GetRecentFrameTimes(std::span<std::uint32_t> out, std::uint32_t n);

}  // namespace kve

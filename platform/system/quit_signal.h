// The user's request to end the engine from outside its window: SIGINT (Ctrl-C) and SIGTERM. Once
// installed, the first such signal becomes the quit message of the message queue (see
// PeekWindowMessage), whatever the engine is doing: a wait for messages ends at once, a message
// box that is open closes as if dismissed, and one that is asked for afterwards is not shown. A
// second signal ends the process at once, for an engine that does not get to its message queue.
#pragma once

#include <atomic>

namespace kve::platform {

// Installs the handlers for the whole process and lets the calling thread (and the threads it
// starts later) receive the two signals even when they were blocked or ignored by the starter.
// Call once, before other threads start.
void InstallQuitSignals();

// True once a quit signal arrived. Any thread.
bool IsQuitSignalled();
// The flag behind IsQuitSignalled, for a loop that looks at it between steps too short for a call.
const std::atomic<bool>& QuitSignalFlag();

}  // namespace kve::platform

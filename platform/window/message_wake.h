// The wake-up of a thread that waits for window messages: posts from other threads, requests on
// the instance channel and quit signals end the wait through one descriptor. Internal to
// platform/.
#pragma once

namespace kve::platform {

// Makes the descriptor readable. Safe in a signal handler and from any thread.
void WakeMessageWait();
// The descriptor to poll for reading; -1 when it could not be made (waits then end by time-out).
int MessageWakeDescriptor();
// Takes every wake-up made so far, so the next wait blocks again.
void DrainMessageWake();

}  // namespace kve::platform

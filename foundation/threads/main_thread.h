// Which thread is the engine's main thread. Only the main thread may show a message box or a
// dialog or end the engine with a fatal script error; services that can also run on the
// background loader ask here and, off the main thread, report failure to their caller instead.
#pragma once

namespace kve {

// Records the calling thread as the main thread (at start-up).
void SetMainThread();
// True on the recorded main thread; false everywhere before SetMainThread.
bool IsMainThread();

}  // namespace kve

// Which thread is the engine's main thread. Only the main thread may show a message box or a
// dialog or end the engine with a fatal script error; services that can also run on the
// background loader ask here and, off the main thread, report failure to their caller instead.
//
// A thread that runs script instructions beside others (a worker of a parallel script run, the
// main thread included while it takes part) is barred from the services that need the main
// thread: a box, a dialog, the window, the clipboard. Those services call
// RequireMainThreadServices first, which throws MainThreadServicesBarred on a barred thread; the
// parallel run catches it and ends the worker with its refusal.
#pragma once

namespace kve {

// Records the calling thread as the main thread (at start-up).
void SetMainThread();
// True on the recorded main thread; false everywhere before SetMainThread.
bool IsMainThread();

struct MainThreadServicesBarred {};
// Bars (or frees again) the calling thread.
void BarMainThreadServices(bool barred);
// Throws MainThreadServicesBarred when the calling thread is barred.
void RequireMainThreadServices();

}  // namespace kve

// The wait for the window system's events without SDL's own wait. SDL's wait lets an event
// posted by another thread (its audio and device threads post some) wake it by sending an X
// event to one of the engine's windows; when that window is destroyed meanwhile, the request
// fails with BadWindow and Xlib ends the process before its shutdown. Here the waiting thread
// watches the window system's connection itself, so nothing is ever sent to a window. Internal
// to platform/.
#pragma once

#include <SDL.h>
#include <poll.h>

#include <cstdint>
#include <vector>

namespace kve::platform {

// Gathers the window system's events into SDL's queue and waits up to timeout_ms for one, or for
// one of the watched descriptors to become readable (their revents are set). true when an event
// is queued or a watched descriptor is ready. The window (any of the engine's) leads to the
// window system's connection, whose traffic ends the wait at once; the events are also gathered
// again every few milliseconds (for devices SDL polls, and window systems other than X11).
bool WaitForWindowSystem(SDL_Window* window, std::vector<pollfd>& watched,
                         std::uint32_t timeout_ms);

}  // namespace kve::platform

#include "platform/window/window_system_wait.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cerrno>

#include "platform/system/time.h"

namespace kve::platform {
namespace {

// The events are gathered again after this long at the latest.
constexpr std::uint32_t kGatherSliceMs = 10;

// The X11 connection's descriptor (every window shares the one connection); -1 without a window
// or for another window system.
int ConnectionDescriptor(SDL_Window* window) {
  if (window == nullptr) return -1;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return -1;
  return ConnectionNumber(info.info.x11.display);
}

}  // namespace

bool WaitForWindowSystem(SDL_Window* window, std::vector<pollfd>& watched,
                         std::uint32_t timeout_ms) {
  const int connection = ConnectionDescriptor(window);
  std::vector<pollfd> all = watched;
  if (connection >= 0) all.push_back({connection, POLLIN, 0});
  const std::uint64_t start = GetMonotonicNanoseconds();
  for (;;) {
    SDL_PumpEvents();
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return true;
    const std::uint64_t passed_ms = (GetMonotonicNanoseconds() - start) / 1000000;
    const std::uint32_t left =
        passed_ms >= timeout_ms ? 0 : timeout_ms - static_cast<std::uint32_t>(passed_ms);
    // The connection's descriptor ends the wait as soon as the window system speaks; devices
    // that SDL polls (controllers) are gathered between slices.
    const std::uint32_t slice = std::min(left, kGatherSliceMs);
    for (pollfd& entry : all) entry.revents = 0;
    const int ready = poll(all.data(), all.size(), static_cast<int>(slice));
    if (ready < 0 && errno == EINTR) continue;
    bool watched_ready = false;
    for (std::size_t i = 0; i < watched.size(); ++i) {
      watched[i].revents = all[i].revents;
      watched_ready = watched_ready || all[i].revents != 0;
    }
    if (watched_ready) return true;
    // Traffic on the connection is gathered at the top of the loop; the last slice ends the wait.
    if (slice == left) {
      SDL_PumpEvents();
      return SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE;
    }
  }
}

}  // namespace kve::platform

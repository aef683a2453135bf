/*
 * Asks SDL for the displays' rectangles and the first display's refresh rate, and answers with an
 * empty list or 0 while SDL's video is not initialised.
 */
#include "platform/window/monitors.h"

#include <SDL.h>

namespace kve::platform {

std::vector<MonitorRect> GetMonitorRectangles() {
  std::vector<MonitorRect> monitors;
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return monitors;
  int count = SDL_GetNumVideoDisplays();
  for (int i = 0; i < count; ++i) {
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(i, &bounds) != 0) continue;
    // Right and bottom are exclusive: x 1920 with width 1280 gives right 3200.
    monitors.push_back({bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h});
  }
  return monitors;
}

int GetDesktopRefreshRate() {
  SDL_DisplayMode mode;
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_GetDesktopDisplayMode(0, &mode) != 0) return 0;
  return mode.refresh_rate > 0 ? mode.refresh_rate : 0;
}

}  // namespace kve::platform

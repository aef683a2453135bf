// The SDL window behind a window id, for the platform modules that draw into windows (the
// presenter). Not for engine code: it is the one place where the window module's table is shared.
#pragma once

#include <SDL.h>

#include "platform/window.h"

namespace kve::platform {

// Null when the id names no live window.
SDL_Window* FindSdlWindow(WindowId window);

}  // namespace kve::platform

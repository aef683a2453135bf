// The window module hands the system's finger events to the touch module here. Platform only.
#pragma once

#include <SDL.h>

namespace kve::platform {

void TranslateFingerEvent(const SDL_TouchFingerEvent& event);

}  // namespace kve::platform

// The SDL window behind a window id, for the platform modules that draw into windows (the
// presenter, the dialogs, the surface windows), and the presenter's renderer for the overlay. Not
// for engine code: it is the one place where the window module's table is shared.
#pragma once

#include <SDL.h>

#include "platform/window/window.h"

namespace kve::platform {

// Null when the id names no live window.
SDL_Window* FindSdlWindow(WindowId window);

// A renderer for a window of the layer's own drawing (dialogs, surface windows): the graphics
// card's with a display, else software that draws into the window's surface in main memory.
// Null when neither can be made.
SDL_Renderer* CreateWindowRenderer(SDL_Window* window);

// The presenter's renderer (null without one), for the overlay drawn between the frame and the
// present; what is drawn there must be noted, so that the present shows the whole window.
SDL_Renderer* GetPresenterRenderer();
void NotePresenterOverlayDrawn();

}  // namespace kve::platform

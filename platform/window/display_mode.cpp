/*
 * Finds the SDL window behind an id and hands display, full-screen, frame and size requests to
 * SDL. The two monitor queries need video to be running already and use display 0 when the id
 * finds no window, whereas the functions that change a window leave everything as it is. The
 * monitor queries write their outputs only on success; GetFrameExtra zeroes its outputs first.
 */
#include "platform/window/display_mode.h"

#include <SDL.h>

#include "platform/window/sdl_window_access.h"

namespace kve::platform {
namespace {

int DisplayOf(WindowId window) {
  SDL_Window* w = FindSdlWindow(window);
  int index = w != nullptr ? SDL_GetWindowDisplayIndex(w) : 0;
  // SDL reports an error as a negative index, which also falls back to display 0.
  return index < 0 ? 0 : index;
}

}  // namespace

bool GetDesktopDisplayMode(WindowId window, DisplayMode& mode) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
  SDL_DisplayMode m;
  if (SDL_GetDesktopDisplayMode(DisplayOf(window), &m) != 0) return false;
  mode = {m.w, m.h, m.refresh_rate};
  return true;
}

bool GetMonitorRect(WindowId window, int& x, int& y, int& width, int& height) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
  SDL_Rect r;
  if (SDL_GetDisplayBounds(DisplayOf(window), &r) != 0) return false;
  x = r.x;
  y = r.y;
  width = r.w;
  height = r.h;
  return true;
}

bool SetWindowFullScreen(WindowId window, FullScreenKind kind) {
  SDL_Window* w = FindSdlWindow(window);
  if (w == nullptr) return false;
  // The value 0, used for kWindow, makes SDL leave full screen.
  Uint32 flags = kind == FullScreenKind::kExclusive    ? SDL_WINDOW_FULLSCREEN
                 : kind == FullScreenKind::kBorderless ? SDL_WINDOW_FULLSCREEN_DESKTOP
                                                       : 0;
  return SDL_SetWindowFullscreen(w, flags) == 0;
}

void SetWindowFrame(WindowId window, bool framed, bool resizable) {
  if (SDL_Window* w = FindSdlWindow(window)) {
    SDL_SetWindowBordered(w, framed ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(w, resizable ? SDL_TRUE : SDL_FALSE);
  }
}

void SetClientSize(WindowId window, int width, int height) {
  if (SDL_Window* w = FindSdlWindow(window)) SDL_SetWindowSize(w, width, height);
}

void GetFrameExtra(WindowId window, int& width, int& height) {
  width = height = 0;
  int top = 0, left = 0, bottom = 0, right = 0;
  SDL_Window* w = FindSdlWindow(window);
  if (w != nullptr && SDL_GetWindowBordersSize(w, &top, &left, &bottom, &right) == 0) {
    // Borders of 8 left, 8 right, 31 top and 8 bottom give 16 x 39.
    width = left + right;
    height = top + bottom;
  }
}

}  // namespace kve::platform

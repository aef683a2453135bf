/*
 * Keeps the held keys and the last pointer position in process-wide atomics, fed by an SDL event
 * watch. TrackVirtualKeys registers Follow, which turns key, button and motion events into calls
 * to the public setters. The key and pointer queries read only this state, so they do not depend
 * on the event queue having been drained.
 */
#include "platform/window/key_state.h"

#include <SDL.h>

#include <array>
#include <atomic>

namespace kve::platform {
namespace {

struct PointerState {
  std::atomic<WindowId> window{0};
  std::atomic<int> x{0};
  std::atomic<int> y{0};
};

std::array<std::atomic<bool>, kVirtualKeyCount>& Keys() {
  static std::array<std::atomic<bool>, kVirtualKeyCount> keys{};
  return keys;
}

PointerState& Pointer() {
  static PointerState pointer;
  return pointer;
}

// SDL numbers the middle button 2 and the right one 3, so its numbers cannot serve as key codes
// directly. 0 marks a button without a code, which Follow does not record as a key.
std::uint32_t ButtonKey(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return 1;
    case SDL_BUTTON_RIGHT:
      return 2;
    case SDL_BUTTON_MIDDLE:
      return 4;
    case SDL_BUTTON_X1:
      return 5;
    case SDL_BUTTON_X2:
      return 6;
    default:
      return 0;
  }
}

// Called for every event as it enters the queue, on the thread that produced it.
int Follow(void*, SDL_Event* e) {
  switch (e->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (std::uint32_t key = VirtualKeyOfKeyEvent(e->key.keysym.sym, e->key.keysym.scancode))
        SetVirtualKeyDown(key, e->type == SDL_KEYDOWN);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      // Mouse events that SDL makes from touches change neither the button state nor the pointer
      // position.
      if (e->button.which == SDL_TOUCH_MOUSEID) break;
      if (std::uint32_t key = ButtonKey(e->button.button))
        SetVirtualKeyDown(key, e->type == SDL_MOUSEBUTTONDOWN);
      SetPointerClientPosition(e->button.windowID, e->button.x, e->button.y);
      break;
    case SDL_MOUSEMOTION:
      if (e->motion.which != SDL_TOUCH_MOUSEID)
        SetPointerClientPosition(e->motion.windowID, e->motion.x, e->motion.y);
      break;
    default:
      break;
  }
  // SDL ignores the result of an event watch, so this value does not filter anything.
  return 1;
}

}  // namespace

void TrackVirtualKeys() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  // Removing the watch first keeps a single registration, so repeated calls do not make Follow run
  // twice for an event.
  SDL_DelEventWatch(Follow, nullptr);
  SDL_AddEventWatch(Follow, nullptr);
}

bool IsVirtualKeyDown(std::uint32_t key) {
  // Codes from 256 up read as not held, and SetVirtualKeyDown ignores them.
  return key < kVirtualKeyCount && Keys()[key].load(std::memory_order_relaxed);
}

void SetVirtualKeyDown(std::uint32_t key, bool down) {
  if (key < kVirtualKeyCount) Keys()[key].store(down, std::memory_order_relaxed);
}

void ReleaseAllVirtualKeys() {
  for (auto& key : Keys()) key.store(false, std::memory_order_relaxed);
}

bool GetPointerClientPosition(WindowId window, int& x, int& y) {
  PointerState& p = Pointer();
  // 0 is the stored id before any position is recorded, so it must not count as a match.
  if (window == 0 || p.window.load() != window) return false;
  x = p.x.load();
  y = p.y.load();
  return true;
}

void SetPointerClientPosition(WindowId window, int x, int y) {
  PointerState& p = Pointer();
  // The window id is stored last, so a reader that finds a new id also finds coordinates at least
  // as new.
  p.x.store(x);
  p.y.store(y);
  p.window.store(window);
}

void WarpPointer(WindowId window, int x, int y) {
  // Recorded at once, so a query right after the call sees the new position without waiting for a
  // motion event, even when video is not running.
  SetPointerClientPosition(window, x, y);
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  if (SDL_Window* w = SDL_GetWindowFromID(window)) SDL_WarpMouseInWindow(w, x, y);
}

void SetSystemCursorVisible(bool visible) {
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

bool IsSystemCursorVisible() {
  // Without video the cursor counts as visible; SDL_QUERY asks for the state without changing it.
  return SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
}

}  // namespace kve::platform

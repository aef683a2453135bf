// Keys, text and clicks pushed into SDL's event queue as if the user had made them in a window,
// for tests that drive the real dialogs and windows under the offscreen driver. Header only: the
// test binaries that use it link SDL themselves.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace kve::testing {

inline void PushKey(std::uint32_t window, SDL_Scancode code, bool down, Uint16 mod = KMOD_NONE) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = window;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = code;
  e.key.keysym.sym = SDL_GetKeyFromScancode(code);
  e.key.keysym.mod = mod;
  SDL_PushEvent(&e);
}

// A press and its release.
inline void PushKeyPress(std::uint32_t window, SDL_Scancode code, Uint16 mod = KMOD_NONE) {
  PushKey(window, code, true, mod);
  PushKey(window, code, false, mod);
}

inline void PushText(std::uint32_t window, const std::string& utf8) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_TEXTINPUT;
  e.text.windowID = window;
  std::strncpy(e.text.text, utf8.c_str(), sizeof e.text.text - 1);
  SDL_PushEvent(&e);
}

inline void PushComposition(std::uint32_t window, const std::string& utf8, int caret) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_TEXTEDITING;
  e.edit.windowID = window;
  std::strncpy(e.edit.text, utf8.c_str(), sizeof e.edit.text - 1);
  e.edit.start = caret;
  SDL_PushEvent(&e);
}

inline void PushMotion(std::uint32_t window, int x, int y) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = window;
  e.motion.x = x;
  e.motion.y = y;
  SDL_PushEvent(&e);
}

// The window takes the keyboard focus, as a click on it gives it.
inline void PushFocus(std::uint32_t window) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = window;
  e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  SDL_PushEvent(&e);
}

// A press or a release of the button alone, at the window position.
inline void PushButton(std::uint32_t window, int x, int y, bool down,
                       Uint8 button = SDL_BUTTON_LEFT) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = window;
  e.button.button = button;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = 1;
  e.button.x = x;
  e.button.y = y;
  SDL_PushEvent(&e);
}

inline void PushClick(std::uint32_t window, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
  PushButton(window, x, y, true, button);
  PushButton(window, x, y, false, button);
}

inline void PushWheel(std::uint32_t window, int y) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = window;
  e.wheel.y = y;
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  SDL_PushEvent(&e);
}

inline void PushDrop(std::uint32_t window, const std::string& path) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_DROPFILE;
  e.drop.windowID = window;
  e.drop.file = SDL_strdup(path.c_str());
  SDL_PushEvent(&e);
}

}  // namespace kve::testing

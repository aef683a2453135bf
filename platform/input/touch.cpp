/*
 * Turns SDL finger events into posted window messages. TranslateFingerEvent keeps the list of
 * fingers that are down, then posts a touch message to a registered window or lets FollowGesture
 * judge the list, and lastly passes the primary finger on to FollowAsMouse. The decode functions
 * unpack the bit layouts that the posting code packs, so the two sides must change together. The
 * state lives in one object behind S() and has no lock.
 */
#include "platform/input/touch.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "platform/input/touch_events.h"
#include "platform/window/key_state.h"

namespace kve::platform {
namespace {

struct Finger {
  SDL_FingerID id = 0;
  int x = 0;
  int y = 0;
};

struct Gesture {
  bool active = false;  // two fingers are down
  bool started = false;
  GestureKind kind = GestureKind::kZoom;
  double start_distance = 0;
  double start_x = 0;
  double start_y = 0;
};

struct State {
  bool declared = false;
  std::set<WindowId> registered;
  std::vector<Finger> fingers;  // in the order they went down
  // Cleared when the primary finger lifts; another finger becomes primary only when it goes down
  // on an empty list.
  bool has_primary = false;
  SDL_FingerID primary = 0;
  Gesture gesture;
};

State& S() {
  static State state;
  return state;
}

// Keeps the low 16 bits of both coordinates, so a point left of or above the window survives: x =
// -1 is stored as 0xFFFF, and the int16 cast in the decoders makes it -1 again.
std::int64_t PackClientPoint(int x, int y) {
  return static_cast<std::int64_t>((static_cast<std::uint32_t>(y & 0xFFFF) << 16) |
                                   static_cast<std::uint32_t>(x & 0xFFFF));
}

// SDL gives finger positions as fractions of the window, so they are scaled by its size: 0.5 of
// 800 is 400. An event without a window goes to the one with keyboard focus; when no window is
// found the size stays 0 and so does the point.
void ToClient(const SDL_TouchFingerEvent& e, WindowId& window, int& x, int& y) {
  window = e.windowID;
  SDL_Window* sdl = window != 0 ? SDL_GetWindowFromID(window) : SDL_GetKeyboardFocus();
  if (sdl != nullptr) window = SDL_GetWindowID(sdl);
  int width = 0;
  int height = 0;
  if (sdl != nullptr) SDL_GetWindowSize(sdl, &width, &height);
  x = static_cast<int>(std::lround(e.x * width));
  y = static_cast<int>(std::lround(e.y * height));
}

void Distance(const Finger& a, const Finger& b, double& distance, double& mid_x, double& mid_y) {
  distance = std::hypot(a.x - b.x, a.y - b.y);
  mid_x = (a.x + b.x) / 2.0;
  mid_y = (a.y + b.y) / 2.0;
}

void PostGesture(WindowId window, GestureKind kind, double distance, double x, double y,
                 bool begin) {
  const std::uint64_t wparam = (static_cast<std::uint64_t>(begin ? 1 : 0) << 40) |
                               (static_cast<std::uint64_t>(kind) << 32) |
                               static_cast<std::uint32_t>(std::lround(distance));
  PostWindowMessage(
      window, kMsgGesture, wparam,
      PackClientPoint(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))));
}

// Needs exactly two fingers: a third one or a lift clears the gesture, and the next pair sets a
// new baseline without posting.
void FollowGesture(WindowId window) {
  State& s = S();
  Gesture& g = s.gesture;
  if (s.fingers.size() != 2) {
    g = {};
    return;
  }
  double distance = 0;
  double x = 0;
  double y = 0;
  Distance(s.fingers[0], s.fingers[1], distance, x, y);
  if (!g.active) {
    g = {};
    g.active = true;
    g.start_distance = distance;
    g.start_x = x;
    g.start_y = y;
    return;
  }
  bool begin = false;
  if (!g.started) {
    // Zoom is tested first, and the kind then stays fixed until the gesture is cleared. From a
    // distance of 100, reaching 108 starts a zoom; at 105 with the midpoint 8 pixels away it is a
    // pan.
    if (std::fabs(distance - g.start_distance) >= kGestureThreshold) {
      g.kind = GestureKind::kZoom;
    } else if (std::hypot(x - g.start_x, y - g.start_y) >= kGestureThreshold) {
      g.kind = GestureKind::kPan;
    } else {
      return;
    }
    g.started = begin = true;
  }
  PostGesture(window, g.kind, distance, x, y, begin);
}

// The first finger as the mouse: moves, and the left button while it is down.
void FollowAsMouse(WindowId window, std::uint32_t flags, int x, int y) {
  const std::int64_t point = PackClientPoint(x, y);
  SetPointerClientPosition(window, x, y);
  PostWindowMessage(window, kMsgMouseMove, (flags & kTouchUp) != 0 ? 0 : kMouseLeft, point);
  if ((flags & kTouchDown) != 0) {
    SetVirtualKeyDown(1, true);
    PostWindowMessage(window, kMsgLeftButtonDown, kMouseLeft, point);
  } else if ((flags & kTouchUp) != 0) {
    SetVirtualKeyDown(1, false);
    PostWindowMessage(window, kMsgLeftButtonUp, 0, point);
  }
}

}  // namespace

TouchInput DecodeTouchMessage(const WindowMessage& message) {
  TouchInput input;
  input.id = static_cast<std::uint32_t>(message.wparam);
  input.flags = static_cast<std::uint32_t>(message.wparam >> 32);
  input.x = static_cast<std::int16_t>(message.lparam & 0xFFFF);
  input.y = static_cast<std::int16_t>((message.lparam >> 16) & 0xFFFF);
  return input;
}

// A zoom that begins at distance 108 arrives as wparam 0x1030000006C: begin 1, kind 3, argument
// 0x6C.
GestureInput DecodeGestureMessage(const WindowMessage& message) {
  GestureInput input;
  input.argument = static_cast<std::uint32_t>(message.wparam);
  input.kind = static_cast<GestureKind>((message.wparam >> 32) & 0xFF);
  input.begin = ((message.wparam >> 40) & 1) != 0;
  input.x = static_cast<std::int16_t>(message.lparam & 0xFFFF);
  input.y = static_cast<std::int16_t>((message.lparam >> 16) & 0xFFFF);
  return input;
}

bool IsTouchAvailable() {
  if (S().declared) return true;
  return SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GetNumTouchDevices() > 0;
}

bool RegisterTouchWindow(WindowId window, bool on) {
  // Unregistering passes the same test, so without a touch device the set of windows stays as it
  // was.
  if (!IsTouchAvailable() || window == 0) return false;
  if (on)
    S().registered.insert(window);
  else
    S().registered.erase(window);
  return true;
}

bool IsTouchWindowRegistered(WindowId window) { return S().registered.count(window) != 0; }

void ResetTouchState() {
  State& s = S();
  const bool declared = s.declared;
  s = {};
  s.declared = declared;
}

void DeclareTouchDevice(bool present) { S().declared = present; }

void TranslateFingerEvent(const SDL_TouchFingerEvent& e) {
  State& s = S();
  WindowId window = 0;
  int x = 0;
  int y = 0;
  ToClient(e, window, x, y);
  std::uint32_t flags = kTouchMove;
  auto it = std::find_if(s.fingers.begin(), s.fingers.end(),
                         [&e](const Finger& f) { return f.id == e.fingerId; });
  if (e.type == SDL_FINGERDOWN) {
    flags = kTouchDown;
    if (s.fingers.empty()) {
      s.has_primary = true;
      s.primary = e.fingerId;
    }
    // A repeated down of a known finger adds no second entry and just updates its position.
    if (it == s.fingers.end()) it = s.fingers.insert(s.fingers.end(), Finger{e.fingerId, x, y});
  } else if (e.type == SDL_FINGERUP) {
    flags = kTouchUp;
  } else if (it == s.fingers.end()) {
    return;  // a move of a finger that never went down here
  }
  if (it != s.fingers.end()) {
    it->x = x;
    it->y = y;
  }
  // Worked out before the lift clears has_primary, so the up message still carries the primary
  // flag and the mouse button is released. A first finger going down gives 0x02 | 0x10 = 0x12.
  const bool primary = s.has_primary && s.primary == e.fingerId;
  if (primary) flags |= kTouchPrimary;
  if (e.type == SDL_FINGERUP) {
    // Removed before FollowGesture runs, so lifting one of two fingers ends the gesture.
    if (it != s.fingers.end()) s.fingers.erase(it);
    if (primary) s.has_primary = false;
  }

  if (IsTouchWindowRegistered(window)) {
    const std::uint64_t wparam =
        (static_cast<std::uint64_t>(flags) << 32) | static_cast<std::uint32_t>(e.fingerId);
    PostWindowMessage(window, kMsgTouch, wparam, PackClientPoint(x, y));
  } else {
    FollowGesture(window);
  }
  if (primary) FollowAsMouse(window, flags, x, y);
}

}  // namespace kve::platform

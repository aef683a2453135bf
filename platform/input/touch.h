// Touch screens. A window registered for touch gets a touch message for every finger that goes
// down, moves or lifts; a window that is not registered gets zoom and pan gestures made from two
// fingers instead. Either way the first finger also moves the pointer and presses the left
// button, as a mouse would. Main thread.
#pragma once

#include <cstdint>

#include "platform/window/window.h"

namespace kve::platform {

// A finger: wParam = (flags << 32) | finger id, lParam = the client point packed as a mouse
// message's (y << 16 | x).
inline constexpr std::uint32_t kMsgTouch = 0x0240;
// A gesture: wParam = (begin << 40) | (kind << 32) | argument, lParam the client point packed.
inline constexpr std::uint32_t kMsgGesture = 0x0119;

// Flags of a touch message.
inline constexpr std::uint32_t kTouchMove = 0x01;
inline constexpr std::uint32_t kTouchDown = 0x02;
inline constexpr std::uint32_t kTouchUp = 0x04;
inline constexpr std::uint32_t kTouchPrimary = 0x10;

// Two fingers start a zoom when their distance changes by this many pixels, else a pan when their
// midpoint moves this far.
inline constexpr int kGestureThreshold = 8;

struct TouchInput {
  std::uint32_t id = 0;
  int x = 0;
  int y = 0;
  std::uint32_t flags = 0;
};

enum class GestureKind : std::uint8_t { kZoom = 3, kPan = 4 };

struct GestureInput {
  GestureKind kind = GestureKind::kZoom;
  int x = 0;
  int y = 0;
  std::uint32_t argument = 0;  // the fingers' distance in pixels
  bool begin = false;
};

TouchInput DecodeTouchMessage(const WindowMessage& message);
GestureInput DecodeGestureMessage(const WindowMessage& message);

// Whether the system lists a touch device (or a test declared one).
bool IsTouchAvailable();
// Registers or unregisters a window for touch messages; false without touch or window.
bool RegisterTouchWindow(WindowId window, bool on);
bool IsTouchWindowRegistered(WindowId window);

// Forgets the fingers down and the registered windows (shutdown).
void ResetTouchState();

// Test seam: a touch device the system does not list.
void DeclareTouchDevice(bool present);

}  // namespace kve::platform

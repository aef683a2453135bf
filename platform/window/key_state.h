// The held state of every virtual-key code 0-255 and of the pointer, followed from the window
// system's events as they arrive (before the engine processes its messages), so that the engine
// can ask whether a key is down right now. Mouse buttons have the codes 1 (left), 2 (right),
// 4 (middle), 5 and 6 (the extra buttons). Main thread; the state may be set from tests.
#pragma once

#include <cstdint>

#include "platform/window/window.h"

namespace kve::platform {

inline constexpr std::uint32_t kVirtualKeyCount = 256;

// Starts (or restarts after the video system was restarted) following the system's events.
void TrackVirtualKeys();

bool IsVirtualKeyDown(std::uint32_t key);
// Sets the state of one code (the tracking does this; tests drive the state through it).
void SetVirtualKeyDown(std::uint32_t key, bool down);
void ReleaseAllVirtualKeys();

// The virtual-key code of a key event (SDL key code and scan code), 0 for keys without one. The
// message translation uses the same table, so the state and the messages always agree.
std::uint32_t VirtualKeyOfKeyEvent(std::int32_t keycode, std::int32_t scancode);

// The pointer in client coordinates of a window: the last position the system reported over it.
// false when the pointer has not been seen over that window.
bool GetPointerClientPosition(WindowId window, int& x, int& y);
// Moves the pointer to a client position of a window (and records it).
void WarpPointer(WindowId window, int x, int y);
// Records a pointer position (the tracking does this; tests use it).
void SetPointerClientPosition(WindowId window, int x, int y);

// The system cursor over the engine's windows.
void SetSystemCursorVisible(bool visible);
bool IsSystemCursorVisible();

}  // namespace kve::platform

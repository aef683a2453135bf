// The engine's one top-level window: created hidden at start-up and shown by scripts; its window
// procedure turns window messages into engine input and script events and keeps the clock, sound
// and movies in step with activation and minimising; the message pump that the main loop calls
// once per frame; and the watched messages that scripts wait on.
#pragma once

#include <cstdint>
#include <functional>

#include "foundation/engine/result_code.h"
#include "platform/window/window.h"

namespace kve {

inline constexpr const char* kMainWindowClass = "KVE - Main window";
inline constexpr std::uint32_t kScreenMovieMessage = 0x8000;
inline constexpr std::uint32_t kBitmapMovieMessage = 0x8001;
inline constexpr std::uint32_t kMoviePlayerMessage = 0x8002;
inline constexpr std::size_t kDroppedPathSize = 780;
inline constexpr ResultCode kAspectRatioMismatch = 0x80000008;
inline constexpr ResultCode kDialogSizeRefused = 0x8000000C;
inline constexpr std::uint32_t kDeviceRescanDelayMs = 500;

// 1 when the window came up; 0 after the error box.
int CreateMainWindow();
void DestroyMainWindow();
platform::WindowId GetMainWindow();
std::uint32_t IsMainWindowShown();
std::uint32_t IsMainWindowActive();
std::uint32_t IsMainWindowRestored();

std::int64_t MainWindowProc(const platform::WindowMessage& message);
// Dispatches every queued message; the number dispatched, or -1 when the quit message came.
int PumpMessages();

// The engine's other windows (child windows, the text entry box) have procedures of their own,
// to which the pump hands their messages; an empty procedure removes the window's.
using WindowProcedure = std::function<std::int64_t(const platform::WindowMessage&)>;
void SetWindowProcedure(platform::WindowId window, WindowProcedure procedure);
// The window that takes the main window's keyboard messages (keys, characters, the input
// method's) while it has the keyboard; 0 gives the keyboard back to the main window.
void SetKeyboardFocusWindow(platform::WindowId window);
platform::WindowId GetKeyboardFocusWindow();
// A rectangle of the main window's client area (pixels, right and bottom exclusive) that belongs
// to another of the engine's windows drawn on it: mouse presses in it go to that window's
// procedure. An empty rectangle gives the area back.
void SetChildRegion(platform::WindowId window, int left, int top, int right, int bottom);

// Shows or hides the window; 0 when it does not exist, else 1. A stored position for the next
// showing is used (in window mode) and forgotten.
std::uint32_t ShowMainWindow(bool show);
void SetNextShowPosition(int x, int y);
// Null: the centred position.
void StoreNextShowPosition(const int* xy);

// Centres a window (every dialog of the engine) on the screen, with the size stored for the next
// dialog when there is one (used once) or the window's own.
void CenterWindowOnScreen(platform::WindowId window);
// kDialogSizeRefused when a side is 0 or larger than the screen.
ResultCode SetNextDialogSize(int width, int height);
void SetRecenterOnResize(std::uint32_t on);

// Device changes: the controllers and monitors are looked at again 500 engine milliseconds after
// the last change (RescanDevicesIfDue runs once per frame).
void ScheduleDeviceRescan();
void RescanDevicesIfDue();
void SetCloseEnabled(std::uint32_t enabled);
std::uint32_t IsCloseEnabled();
void SetMinimisedByScript(std::uint32_t on);
std::uint32_t IsMinimisedByScript();
// Stores the largest client size that window mode allows; a side of 0 or less means the
// screen's. kAspectRatioMismatch when its aspect ratio is not the screen's.
ResultCode SetWindowedClientSize(int width, int height);
void GetWindowedClientSize(int& width, int& height);

// Scripts wait for window messages by key: the latest arrival of each watched message is kept.
struct WatchedMessageRecord {
  std::uint64_t key = 0;
  std::uint32_t message = 0;
  std::uint32_t arrived = 0;
  std::uint64_t wparam = 0;
  std::uint64_t lparam = 0;
};
void WatchWindowMessage(std::uint64_t key, std::uint32_t message);
void UnwatchWindowMessage(std::uint64_t key, std::uint32_t message);
// 1 and a copy when the pair is watched (its stored arrived flag is cleared), else 0.
int TakeWatchedWindowMessage(WatchedMessageRecord& out, std::uint64_t key, std::uint32_t message);
void FreeWatchedWindowMessages();

// Back to the state at process start (tests).
void ResetMainWindowState();

}  // namespace kve

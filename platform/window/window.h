// Top-level windows and the message queue. The engine sees one queue of window messages numbered
// and packed the way its scripts expect ({message, wParam, lParam}); the system's window events
// are translated into it when the queue is read. Only the main thread creates windows and reads
// the queue; any thread may post.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kve::platform {

// Message numbers the translation produces (the values scripts wait on).
inline constexpr std::uint32_t kMsgCreate = 0x0001;
inline constexpr std::uint32_t kMsgDestroy = 0x0002;
inline constexpr std::uint32_t kMsgSize = 0x0005;
inline constexpr std::uint32_t kMsgActivate = 0x0006;
inline constexpr std::uint32_t kMsgPaint = 0x000F;
inline constexpr std::uint32_t kMsgClose = 0x0010;
inline constexpr std::uint32_t kMsgQuit = 0x0012;
inline constexpr std::uint32_t kMsgSetCursor = 0x0020;
inline constexpr std::uint32_t kMsgDisplayChange = 0x007E;
inline constexpr std::uint32_t kMsgGetIcon = 0x007F;
inline constexpr std::uint32_t kMsgKeyDown = 0x0100;
inline constexpr std::uint32_t kMsgKeyUp = 0x0101;
// A character typed while text input is on (wParam: its code point). The keys that make control
// characters (Backspace 8, Tab 9, Enter 13, Escape 27, Ctrl with a letter 1-26) give one too.
inline constexpr std::uint32_t kMsgChar = 0x0102;
inline constexpr std::uint32_t kMsgSysKeyDown = 0x0104;
inline constexpr std::uint32_t kMsgSysKeyUp = 0x0105;
// The input method's text being composed (text; empty when the composition ended), wParam the
// caret within it in characters.
inline constexpr std::uint32_t kMsgImeComposition = 0x010F;
// Sent to a modal dialog's procedure before its first frame.
inline constexpr std::uint32_t kMsgInitDialog = 0x0110;
// What the user did with a control of a dialog: wParam = (notification << 16) | control id,
// lParam a value (platform/dialogs/dialogs.h).
inline constexpr std::uint32_t kMsgCommand = 0x0111;
// A scroll bar used: wParam = (position << 16) | scroll code (platform/window/surface_windows.h).
inline constexpr std::uint32_t kMsgHScroll = 0x0114;
inline constexpr std::uint32_t kMsgVScroll = 0x0115;
inline constexpr std::uint32_t kMsgMouseMove = 0x0200;
inline constexpr std::uint32_t kMsgLeftButtonDown = 0x0201;
inline constexpr std::uint32_t kMsgLeftButtonUp = 0x0202;
inline constexpr std::uint32_t kMsgLeftButtonDoubleClick = 0x0203;
inline constexpr std::uint32_t kMsgRightButtonDown = 0x0204;
inline constexpr std::uint32_t kMsgRightButtonUp = 0x0205;
inline constexpr std::uint32_t kMsgRightButtonDoubleClick = 0x0206;
inline constexpr std::uint32_t kMsgMiddleButtonDown = 0x0207;
inline constexpr std::uint32_t kMsgMiddleButtonUp = 0x0208;
inline constexpr std::uint32_t kMsgMiddleButtonDoubleClick = 0x0209;
inline constexpr std::uint32_t kMsgMouseWheel = 0x020A;
inline constexpr std::uint32_t kMsgExtraButtonDown = 0x020B;
inline constexpr std::uint32_t kMsgExtraButtonUp = 0x020C;
inline constexpr std::uint32_t kMsgExtraButtonDoubleClick = 0x020D;
inline constexpr std::uint32_t kMsgMouseHorizontalWheel = 0x020E;
inline constexpr std::uint32_t kMsgDeviceChange = 0x0219;
inline constexpr std::uint32_t kMsgDropFiles = 0x0233;
// A character the input method committed (wParam: its code point).
inline constexpr std::uint32_t kMsgImeChar = 0x0286;

// wParam of a size message.
inline constexpr std::uint64_t kSizeRestored = 0;
inline constexpr std::uint64_t kSizeMinimised = 1;
inline constexpr std::uint64_t kSizeMaximised = 2;

// Button and modifier bits in wParam of mouse messages.
inline constexpr std::uint64_t kMouseLeft = 0x0001;
inline constexpr std::uint64_t kMouseRight = 0x0002;
inline constexpr std::uint64_t kMouseShift = 0x0004;
inline constexpr std::uint64_t kMouseControl = 0x0008;
inline constexpr std::uint64_t kMouseMiddle = 0x0010;
inline constexpr std::uint64_t kMouseExtra1 = 0x0020;
inline constexpr std::uint64_t kMouseExtra2 = 0x0040;

// lParam of kMsgSetCursor: the hit-test code in the low word (the client area for every
// pointer move inside a window), the mouse message that caused it in the high word.
inline constexpr std::uint32_t kHitClient = 1;

// wParam of kMsgGetIcon.
inline constexpr std::uint64_t kIconSmall = 0;
inline constexpr std::uint64_t kIconBig = 1;
inline constexpr std::uint64_t kIconSmall2 = 2;

// Wheel steps are reported in units of 120 per notch.
inline constexpr int kWheelNotch = 120;

// Bits of lParam in key messages: repeat count 1 in bits 0-15, scan code in 16-23.
inline constexpr std::uint32_t kKeyExtended = 1u << 24;
inline constexpr std::uint32_t kKeyAltDown = 1u << 29;
inline constexpr std::uint32_t kKeyWasDown = 1u << 30;
inline constexpr std::uint32_t kKeyReleased = 1u << 31;

// A window of this process; 0 is no window.
using WindowId = std::uint32_t;

struct WindowMessage {
  WindowId window = 0;
  std::uint32_t message = 0;
  std::uint64_t wparam = 0;
  std::int64_t lparam = 0;
  std::string text;         // the dropped file of kMsgDropFiles
  std::uint64_t reply = 0;  // nonzero: another process waits for ReplyToMessage
};

// Starts the video system: the offscreen driver when no display is reachable (or the one that
// SDL_VIDEODRIVER names). false when no driver could start.
bool InitVideo();
void QuitVideo();
// True when windows cannot be seen: an offscreen or dummy driver is in use (or would be chosen,
// before the video system starts).
bool IsHeadless();
std::string VideoDriverName();
// Whether the calling thread is the one that started the video system (the only one that may
// make and drive windows); false before it started.
bool IsWindowThread();

// Creates a hidden top-level window with its outer top-left corner at (x, y) and the given
// client size. 0 on failure.
WindowId CreateTopWindow(std::string_view title_utf8, int x, int y, int client_width,
                         int client_height);
void DestroyTopWindow(WindowId window);
void ShowTopWindow(WindowId window, bool show);
// Whether the window exists (a top window or a child window of this process).
bool IsExistingWindow(WindowId window);
bool IsWindowShown(WindowId window);
bool IsWindowMinimised(WindowId window);
// Asks the window manager to minimise the window; drivers without a desktop (offscreen, dummy)
// ignore it.
void MinimiseTopWindow(WindowId window);
// The text in the window's title bar; false when there is no such window.
bool SetTopWindowTitle(WindowId window, std::string_view title_utf8);
void RaiseTopWindow(WindowId window);
void MoveTopWindow(WindowId window, int x, int y);
void GetTopWindowPosition(WindowId window, int& x, int& y);
void GetClientSize(WindowId window, int& width, int& height);
// The largest client size the user can drag the window to; 0 x 0 lifts the limit.
void SetMaximumClientSize(WindowId window, int width, int height);
// The window that has the keyboard focus, 0 when none of this process.
WindowId GetFocusWindow();
// The size of the primary display (800 x 600 when no display reports one).
void GetScreenSize(int& width, int& height);

// Thread-safe post to the queue; a post from another thread ends a wait for messages.
void PostWindowMessage(WindowId window, std::uint32_t message, std::uint64_t wparam,
                       std::int64_t lparam);
void PostWindowMessage(WindowMessage message);
void PostQuit(int exit_code);
// Takes the next message (system events are translated first). false when the queue is empty.
// After a quit signal (platform/system/quit_signal.h) an empty queue yields the quit message, every
// time it is read.
bool PeekWindowMessage(WindowMessage& out);
// Blocks the thread that reads the queue until a message may be there or timeout_ms have passed:
// a system event, a post from another thread, a request on the instance channel, a quit signal.
// Returns at once when a message is queued already; never reads the queue itself. true when
// something arrived (the queue may still turn out empty).
bool WaitForWindowMessage(std::uint32_t timeout_ms);
// Answers a message that another process sent and is waiting on (reply != 0).
void ReplyToMessage(const WindowMessage& message, std::int64_t result);
// Forgets every queued message (tests).
void ClearMessageQueue();

// Whether the screen saver and display power-saving may start.
void SetScreenSaverAllowed(bool allowed);

// Text input (and the input method's windows) on or off for the whole process.
void SetTextInputActive(bool active);
bool IsTextInputActive();
// Where the input method shows its windows: a rectangle of a window's client area in pixels.
void SetTextInputArea(WindowId window, int x, int y, int width, int height);

// Whether files dropped on the windows are reported (kMsgDropFiles; off at start). A drop of
// several files reports the first.
void SetFileDropEnabled(bool enabled);

// An icon: a square picture the window system shows for a window; 0 is none. Icons live until
// the video system stops.
using IconId = std::uint32_t;
// An icon from the bytes of a BMP file, scaled to size x size. 0 when the bytes are not a
// readable BMP (empty, truncated, corrupt) or the size is not positive.
IconId CreateIconFromBmp(std::span<const unsigned char> bmp, int size);
// The side of an icon in pixels, 0 for no icon.
int GetIconSize(IconId icon);
// The icon the window system shows for the window (title bar, task switcher).
void SetWindowIcon(WindowId window, IconId icon);

// A mouse cursor; 0 is none.
using CursorId = std::uint32_t;
// The system arrow cursor, made once. 0 when it cannot be made; drivers without cursors
// (offscreen, dummy) need none and still get an id, which shows nothing.
CursorId LoadArrowCursor();
// A colour cursor from the bytes of a BMP file (alpha used) with its hot spot in pixels from the
// top-left corner. 0 when the bytes are not a readable BMP or the hot spot lies outside it; a
// driver without cursors gets an id that shows nothing, as for the arrow.
CursorId CreateCursorFromBmp(std::span<const unsigned char> bmp, int hot_x, int hot_y);
// Makes the cursor the one shown over this process's windows; nothing happens when it already
// is, or when the id names no cursor.
void SetActiveCursor(CursorId cursor);
// The cursor last made active, 0 when none (or after FreeCursors).
CursorId GetActiveCursor();
void FreeCursors();

}  // namespace kve::platform

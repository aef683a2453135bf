/*
 * Decides whether the system cursor or an attached display object marks the pointer, and also
 * hit-tests objects and simulates clicks there. SetSoftwareCursor attaches the object;
 * FollowSoftwareCursor then moves it and swaps the system cursor in or out by where the pointer
 * is. Display objects are reached through the installed CursorObjects, so SetCursorObjects has to
 * come before a software cursor can be attached.
 */
#include "shell/cursor_control.h"

#include "platform/window/key_state.h"
#include "platform/window/window.h"
#include "shell/main_window.h"
#include "shell/pointer_input.h"

namespace kve {
namespace {

constexpr std::uint64_t kExtraButton1 = 1;
constexpr std::uint64_t kExtraButton2 = 2;

struct CursorState {
  // The last flag sent to the platform, which lets SetCursorShown skip repeated requests.
  std::uint32_t system_shown = 1;
  std::uint32_t visible = 1;  // ShowCursorEx's flag
  bool has_software = false;
  DisplayObjectHandle software = 0;
  std::int32_t hot_x = 0;
  std::int32_t hot_y = 0;
  // While false, last_x and last_y mean nothing and the next follow step moves the object even if
  // the pointer is still.
  bool has_last = false;
  std::int32_t last_x = 0;
  std::int32_t last_y = 0;
  bool touch_available = false;
};

CursorState& S() {
  static CursorState state;
  return state;
}

// Not owned, and kept outside CursorState, so ResetCursorState leaves it installed.
CursorObjects* objects = nullptr;

bool PointerOnScreen(std::int32_t x, std::int32_t y) {
  std::int32_t width = 0;
  std::int32_t height = 0;
  Environment().ScreenSize(width, height);
  return x >= 0 && x < width && y >= 0 && y < height;
}

// Only forgets the object: detaching it and bringing back the system cursor are left to the
// callers.
void DropSoftwareCursor() {
  S().has_software = false;
  S().software = 0;
  S().has_last = false;
}

}  // namespace

void SetCursorObjects(CursorObjects* o) { objects = o; }
void SetTouchAvailable(bool available) { S().touch_available = available; }

std::uint32_t SetCursorShown(std::uint32_t shown) {
  std::uint32_t old = S().system_shown;
  shown = shown != 0 ? 1 : 0;
  if (shown == old) return old;
  S().system_shown = shown;
  platform::SetSystemCursorVisible(shown != 0);
  return old;
}

void ShowCursorEx(std::uint32_t shown) {
  S().visible = shown != 0 ? 1 : 0;
  // With a software cursor the flag goes to the object alone and the system cursor is left as it
  // is.
  if (S().has_software && objects != nullptr) {
    objects->SetVisibility(S().software, S().visible != 0);
    objects->RequestRedraw();
  } else {
    SetCursorShown(S().visible);
  }
}

std::uint32_t IsCursorVisible() {
  if (S().has_software || S().visible == 0) return S().visible;
  return platform::IsSystemCursorVisible() ? 1 : 0;
}

std::int32_t SetSoftwareCursor(DisplayObjectHandle object, std::int32_t hot_x, std::int32_t hot_y) {
  if (object == 0) {
    if (S().has_software && objects != nullptr) {
      objects->SetDisplayState(S().software, 0);
      objects->RequestRedraw();
    }
    DropSoftwareCursor();
    SetCursorShown(IsAutoHideShowing() ? 1 : 0);
    return 0;
  }
  // Attaching comes before any state changes, so a failure leaves the present cursor in place.
  if (objects == nullptr || !objects->SetDisplayState(object, 1)) return -1;
  S().has_software = true;
  S().software = object;
  S().hot_x = hot_x;
  S().hot_y = hot_y;
  // Forgetting the last position makes the follow step below place the new object at once,
  // although the pointer has not moved.
  S().has_last = false;
  SetCursorShown(0);
  objects->SetVisibility(object, IsAutoHideShowing() && S().visible != 0);
  FollowSoftwareCursor();
  return 0;
}

void FollowSoftwareCursor() {
  if (!S().has_software || objects == nullptr) return;
  std::int32_t x = 0;
  std::int32_t y = 0;
  Environment().PointerPosition(x, y);
  if (S().has_last && x == S().last_x && y == S().last_y) return;
  S().has_last = true;
  S().last_x = x;
  S().last_y = y;
  TargetRect screen = objects->ScreenRect();
  bool inside = x >= screen.left && x < screen.right && y >= screen.top && y < screen.bottom;
  // Outside the manager's rectangle the system cursor takes over; right and bottom are already
  // outside.
  SetCursorShown(inside ? 0 : 1);
  // The offset is added: a pointer at 100, 50 with hot_x -4 and hot_y -2 puts the object at 96,
  // 48. A failed move means the object is gone, so the system cursor returns.
  if (!objects->MoveTo(S().software, x + S().hot_x, y + S().hot_y)) {
    DropSoftwareCursor();
    SetCursorShown(1);
  }
  objects->RequestRedraw();
}

std::uint32_t SimulateMouseClick(std::uint32_t button) {
  std::uint32_t down = 0;
  std::uint32_t up = 0;
  std::uint64_t own = 0;
  std::uint64_t extra = 0;
  switch (button) {
    case kKeyMouseLeft:
      down = platform::kMsgLeftButtonDown, up = platform::kMsgLeftButtonUp;
      own = platform::kMouseLeft;
      break;
    case kKeyMouseRight:
      down = platform::kMsgRightButtonDown, up = platform::kMsgRightButtonUp;
      own = platform::kMouseRight;
      break;
    case kKeyMouseMiddle:
      down = platform::kMsgMiddleButtonDown, up = platform::kMsgMiddleButtonUp;
      own = platform::kMouseMiddle;
      break;
    case kKeyMouseExtra1:
    case kKeyMouseExtra2:
      down = platform::kMsgExtraButtonDown, up = platform::kMsgExtraButtonUp;
      own = button == kKeyMouseExtra1 ? platform::kMouseExtra1 : platform::kMouseExtra2;
      // The extra button's number sits in the high word, 0x20000 for the second, and goes into
      // both messages.
      extra = (button == kKeyMouseExtra1 ? kExtraButton1 : kExtraButton2) << 16;
      break;
    default:
      return 0;
  }
  struct Held {
    std::uint32_t key;
    std::uint64_t bit;
  };
  const Held held[] = {{17, platform::kMouseControl},
                       {16, platform::kMouseShift},
                       {kKeyMouseLeft, platform::kMouseLeft},
                       {kKeyMouseRight, platform::kMouseRight},
                       {kKeyMouseMiddle, platform::kMouseMiddle},
                       {kKeyMouseExtra1, platform::kMouseExtra1},
                       {kKeyMouseExtra2, platform::kMouseExtra2}};
  // Keys and buttons really held down are reported along with the simulated one.
  std::uint64_t state = extra;
  for (const Held& h : held)
    if (platform::IsVirtualKeyDown(h.key)) state |= h.bit;
  // The messages carry client coordinates, like the system's own mouse messages.
  int x = 0;
  int y = 0;
  platform::GetPointerClientPosition(GetMainWindow(), x, y);
  // x fills the low 16 bits and y the next 16: 300, 200 gives 0x00C8012C. The masks keep a
  // negative x from spilling into y.
  auto position = static_cast<std::int64_t>((static_cast<std::uint32_t>(y & 0xFFFF) << 16) |
                                            static_cast<std::uint32_t>(x & 0xFFFF));
  platform::WindowMessage message;
  message.window = GetMainWindow();
  message.message = down;
  message.wparam = state | own;
  message.lparam = position;
  // The window procedure is called directly, so both messages have been handled when this function
  // returns.
  MainWindowProc(message);
  message.message = up;
  // The up message leaves out the button's own bit, unless that button is physically held.
  message.wparam = state;
  MainWindowProc(message);
  return 1;
}

std::int32_t FindObjectUnderPointer(DisplayObjectHandle& out) {
  std::int32_t x = 0;
  std::int32_t y = 0;
  Environment().PointerPosition(x, y);
  if ((IsCursorVisible() == 0 && !S().touch_available) || !Environment().WindowActive() ||
      !PointerOnScreen(x, y))
    return -1;
  if (objects == nullptr) return 0;
  for (DisplayObjectHandle object : objects->ObjectsAt(x, y)) {
    if (!objects->IsShown(object)) continue;
    // A shown object that is not hit lets the search go on to those beneath it; out is written
    // only on a hit.
    if (std::int32_t result = objects->HitTest(object, x, y)) {
      out = object;
      return result;
    }
  }
  return 0;
}

void ResetCursorState() { S() = CursorState{}; }

}  // namespace kve

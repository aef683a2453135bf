/*
 * Turns mouse messages into click positions, script events and virtual-button presses, and moves
 * or hides the cursor over time. OnMouseMessage handles input as it arrives; UpdateMouseTasks has
 * to be called regularly, since a started move and the auto-hide advance only there. A left or
 * right press is first recorded and posted, then offered to the knobs, and becomes a
 * virtual-button press only when no knob takes it. The changing state sits in one PointerState,
 * apart from the replaceable geometry and knob objects.
 */
#include "shell/pointer_input.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "platform/window/key_state.h"
#include "platform/window/window.h"
#include "shell/main_window.h"
#include "shell/shell_services.h"
#include "shell/virtual_buttons.h"

namespace kve {
namespace {

struct ClickPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

struct PointerMove {
  bool active = false;
  std::int32_t start_x = 0;
  std::int32_t start_y = 0;
  std::int32_t delta_x = 0;
  std::int32_t delta_y = 0;
  std::uint32_t easing = kEaseLinear;
  std::uint32_t step = 0;
  std::uint32_t steps = 0;
  std::uint32_t ms = 0;
  std::uint32_t start_time = 0;
  std::uint32_t next_time = 0;
  std::uint32_t cancel = 0;
  std::int32_t last_x = 0;  // client coordinates of the last position set
  std::int32_t last_y = 0;
};

struct AutoHide {
  bool enabled = false;
  bool shown = true;
  std::uint32_t delay = 0;
  std::uint32_t hide_time = 0;
  std::int32_t last_x = 0;
  std::int32_t last_y = 0;
};

struct PointerState {
  ClickPosition clicks[5];
  // Set when a knob took the press, so that the matching release is swallowed instead of releasing
  // a virtual button that never went down.
  bool knob_took_left = false;
  bool knob_took_right = false;
  PointerMove move;
  AutoHide hide;
};

PointerState& S() {
  static PointerState state;
  return state;
}

DisplayGeometry default_geometry;
DisplayGeometry* geometry = &default_geometry;
KnobInput default_knobs;
KnobInput* knobs = &default_knobs;

// The client position of the pointer; false when it has not been over the main window.
bool ClientPointer(std::int32_t& x, std::int32_t& y) {
  int cx = 0;
  int cy = 0;
  if (!platform::GetPointerClientPosition(GetMainWindow(), cx, cy)) return false;
  x = cx;
  y = cy;
  return true;
}

// Calls the platform only on a change, so callers may repeat the same state every frame.
void SetAutoHideCursor(bool shown) {
  if (S().hide.shown == shown) return;
  S().hide.shown = shown;
  platform::SetSystemCursorVisible(shown);
}

void ButtonPressed(std::uint32_t click, std::uint32_t key, std::int32_t x, std::int32_t y) {
  StoreClickPosition(click, x, y);
  CountInputEvent();
  Services().PostScriptEvent(kScriptEventKey, key, 0);
}

void LeftDown(std::int32_t x, std::int32_t y) {
  ButtonPressed(0, kKeyMouseLeft, x, y);
  geometry->DisplayToEngine(x, y);
  if (knobs->StartDragAt(x, y)) {
    CountPressWithoutDown(kKeyMouseLeft);
    S().knob_took_left = true;
  } else {
    OnVirtualButtonDown(kKeyMouseLeft);
  }
}

void LeftUp() {
  if (S().knob_took_left)
    S().knob_took_left = false;
  else
    OnVirtualButtonUp(kKeyMouseLeft);
}

void RightDown(std::int32_t x, std::int32_t y) {
  if (IsRightButtonAsLeft() != 0) return LeftDown(x, y);
  ButtonPressed(1, kKeyMouseRight, x, y);
  std::int32_t ex = x;
  std::int32_t ey = y;
  geometry->DisplayToEngine(ex, ey);
  if (knobs->MarkKnobAt(ex, ey)) {
    CountPressWithoutDown(kKeyMouseRight);
    S().knob_took_right = true;
  } else {
    OnVirtualButtonDown(kKeyMouseRight);
  }
}

void RightUp() {
  if (IsRightButtonAsLeft() != 0) return LeftUp();
  if (S().knob_took_right)
    S().knob_took_right = false;
  else
    OnVirtualButtonUp(kKeyMouseRight);
}

void Wheel(std::int32_t delta, std::uint32_t positive_key, std::uint32_t negative_key,
           bool steps_knobs) {
  if (delta == 0) return;
  CountInputEvent();
  std::uint32_t key = delta > 0 ? positive_key : negative_key;
  Services().PostScriptEvent(kScriptEventKey, key, 0);
  // A turn counts as one step whatever its size; a delta of 240 still passes 1 to the knob.
  if (steps_knobs && knobs->StepWheelKnob(delta > 0 ? 1 : -1)) return;
  // A wheel has no release message, so press and release follow each other at once.
  OnVirtualButtonDown(key);
  OnVirtualButtonUp(key);
}

// Catches up on all steps that are due, so a late frame does not lengthen the move. The signed
// difference keeps the comparison right when the clock wraps around.
void UpdatePointerMove(std::uint32_t now) {
  PointerMove& m = S().move;
  while (m.active && static_cast<std::int32_t>(now - m.next_time) >= 0) {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t scale = geometry->PixelScale();
    // A distance of up to one engine pixel is tolerated, because converting the coordinates can
    // round; anything beyond it counts as the user's own movement and ends the move where it is.
    if (m.cancel != 0 && ClientPointer(x, y) &&
        (std::abs(x - m.last_x) > scale || std::abs(y - m.last_y) > scale)) {
      m.active = false;
      return;
    }
    ++m.step;
    if (m.step >= m.steps) {
      // The last step goes straight to the target, so no rounding of the easing remains.
      SetPointerPosition(m.start_x + m.delta_x, m.start_y + m.delta_y);
      m.active = false;
    } else {
      SetPointerPosition(m.start_x + EaseStep(m.delta_x, m.easing, m.step, m.steps),
                         m.start_y + EaseStep(m.delta_y, m.easing, m.step, m.steps));
      // Computed from the start rather than from the previous step, so rounding does not add up:
      // 100 ms in 3 steps are due at 33, 66 and 100.
      m.next_time =
          m.start_time + static_cast<std::uint32_t>(std::uint64_t{m.step + 1} * m.ms / m.steps);
    }
    // Read back in client coordinates for the next cancel test; when that fails the old values
    // stay.
    ClientPointer(m.last_x, m.last_y);
  }
}

void UpdateAutoHide(bool active, std::uint32_t now) {
  AutoHide& h = S().hide;
  if (!h.enabled) return;
  if (!active) {
    SetAutoHideCursor(true);
    h.hide_time = now + h.delay;
    return;
  }
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  Environment().PointerPosition(x, y);
  Environment().ScreenSize(width, height);
  bool on_screen = x >= 0 && x < width && y >= 0 && y < height;
  bool moved = x != h.last_x || y != h.last_y;
  h.last_x = x;
  h.last_y = y;
  if (moved || !on_screen) {
    SetAutoHideCursor(true);
    h.hide_time = now + h.delay;
  } else if (!platform::IsWindowMinimised(GetMainWindow()) &&
             static_cast<std::int32_t>(now - h.hide_time) >= 0) {
    SetAutoHideCursor(false);
  }
}

}  // namespace

// The object is not owned and has to outlive its use; null brings back the default, so the pointer
// itself is never null.
void SetDisplayGeometry(DisplayGeometry* g) { geometry = g != nullptr ? g : &default_geometry; }
void SetKnobInput(KnobInput* k) { knobs = k != nullptr ? k : &default_knobs; }

void GetEngineScreenSize(std::int32_t& width, std::int32_t& height) {
  geometry->ScreenSize(width, height);
}

void ClientToEngine(std::int32_t& x, std::int32_t& y) { geometry->DisplayToEngine(x, y); }

void GetPointerPosition(std::int32_t& x, std::int32_t& y) {
  x = y = 0;
  if (GetMainWindow() == 0 || Environment().FirstTouchPoint(x, y) || !ClientPointer(x, y)) return;
  geometry->DisplayToEngine(x, y);
}

void SetPointerPosition(std::int32_t x, std::int32_t y) {
  if (GetMainWindow() == 0) return;
  geometry->EngineToDisplay(x, y);
  platform::WarpPointer(GetMainWindow(), x, y);
}

void StoreClickPosition(std::uint32_t button, std::int32_t x, std::int32_t y) {
  if (button >= 5) return;
  geometry->DisplayToEngine(x, y);
  S().clicks[button] = {x, y};
}

std::uint32_t GetClickPosition(std::int32_t& x, std::int32_t& y, std::uint32_t button) {
  if (button >= 5) return 0;
  x = S().clicks[button].x;
  y = S().clicks[button].y;
  return 1;
}

void OnMouseMessage(std::uint32_t message, std::uint64_t wparam, std::int64_t lparam) {
  // Signed, because a point left of or above the client area is negative: 0xFFFF is -1.
  auto x = static_cast<std::int16_t>(lparam & 0xFFFF);
  auto y = static_cast<std::int16_t>((lparam >> 16) & 0xFFFF);
  // Wheel messages carry the turn here (0xFF88 is -120), extra-button messages the number of the
  // button.
  auto high = static_cast<std::int16_t>((wparam >> 16) & 0xFFFF);
  std::uint32_t extra_key = high == 2 ? kKeyMouseExtra2 : kKeyMouseExtra1;
  switch (message) {
    case platform::kMsgLeftButtonDoubleClick:
      Services().PostScriptEvent(kScriptEventDoubleClickLeft, 0, 0);
      // The system sends the double click in place of the second press, so it must be handled as a
      // press too.
      [[fallthrough]];
    case platform::kMsgLeftButtonDown:
      LeftDown(x, y);
      break;
    case platform::kMsgLeftButtonUp:
      LeftUp();
      break;
    case platform::kMsgRightButtonDoubleClick:
      Services().PostScriptEvent(kScriptEventDoubleClickRight, 0, 0);
      [[fallthrough]];
    case platform::kMsgRightButtonDown:
      RightDown(x, y);
      break;
    case platform::kMsgRightButtonUp:
      RightUp();
      break;
    // The second press of a quick pair of middle or extra clicks is a press like the first.
    case platform::kMsgMiddleButtonDoubleClick:
    case platform::kMsgMiddleButtonDown:
      ButtonPressed(2, kKeyMouseMiddle, x, y);
      OnVirtualButtonDown(kKeyMouseMiddle);
      break;
    case platform::kMsgMiddleButtonUp:
      OnVirtualButtonUp(kKeyMouseMiddle);
      break;
    case platform::kMsgExtraButtonDoubleClick:
    case platform::kMsgExtraButtonDown:
      ButtonPressed(extra_key == kKeyMouseExtra1 ? 3 : 4, extra_key, x, y);
      OnVirtualButtonDown(extra_key);
      break;
    case platform::kMsgExtraButtonUp:
      OnVirtualButtonUp(extra_key);
      break;
    case platform::kMsgMouseWheel:
      Wheel(high, kKeyWheelUp, kKeyWheelDown, true);
      break;
    case platform::kMsgMouseHorizontalWheel:
      Wheel(high, kKeyWheelRight, kKeyWheelLeft, false);
      break;
    default:
      break;
  }
}

std::int32_t EaseStep(std::int32_t delta, std::uint32_t easing, std::uint32_t step,
                      std::uint32_t steps) {
  if (steps == 0) return delta;
  if (easing == kEaseCosine) {
    // The phase falls from 46080 to 0, which takes the cosine from -1 to 1 and the weight from 0
    // to 65536. For a delta of 100, step 1 of 4 has weight 9597 and gives 14; step 2 gives 50.
    std::int64_t phase = 46080 - std::int64_t{step} * 46080 / steps;
    auto weight = static_cast<std::int64_t>(
        (std::cos(std::numbers::pi * static_cast<double>(phase) / 46080.0) + 1.0) * 32768.0);
    return static_cast<std::int32_t>((std::int64_t{delta} * weight) >> 16);
  }
  std::int64_t fraction = (std::int64_t{step} << 16) / steps;
  // The shift rounds down, also below zero: at step 1 of 4 a delta of 10 gives 2 and one of -10
  // gives -3.
  return static_cast<std::int32_t>((fraction * delta) >> 16);
}

std::uint32_t StartPointerMove(std::int32_t x, std::int32_t y, std::uint32_t easing,
                               std::uint32_t ms, std::uint32_t steps_per_second,
                               std::uint32_t cancel_on_user_move) {
  if (platform::IsWindowMinimised(GetMainWindow())) return 0;
  PointerMove& m = S().move;
  GetPointerPosition(m.start_x, m.start_y);
  m.delta_x = x - m.start_x;
  m.delta_y = y - m.start_y;
  m.easing = easing;
  m.ms = ms;
  // At least one step, so the divisions by the count are valid: 500 ms at 60 per second give 30
  // steps, and 0 ms gives one that is due at once.
  m.steps = std::max<std::uint32_t>(
      1, static_cast<std::uint32_t>(std::uint64_t{ms} * steps_per_second / 1000));
  m.step = 0;
  m.cancel = cancel_on_user_move;
  m.start_time = Environment().Now();
  m.next_time = m.start_time + ms / m.steps;
  m.last_x = m.last_y = 0;
  ClientPointer(m.last_x, m.last_y);
  m.active = true;
  return 1;
}

bool IsPointerMoveActive() { return S().move.active; }
std::uint32_t GetPointerMoveSteps() { return S().move.steps; }

void SetCursorAutoHide(std::uint32_t ms) {
  AutoHide& h = S().hide;
  SetAutoHideCursor(true);
  h.enabled = ms != 0;
  h.delay = ms;
  h.hide_time = Environment().Now() + ms;
  // Taken as the starting point so that the first update does not mistake an old position for a
  // move.
  Environment().PointerPosition(h.last_x, h.last_y);
}

bool IsAutoHideShowing() { return S().hide.shown; }

void UpdateMouseTasks() {
  std::uint32_t now = Environment().Now();
  // Losing activation ends a move for good; it does not resume.
  bool active = Environment().WindowActive();
  if (active)
    UpdatePointerMove(now);
  else
    S().move.active = false;
  UpdateAutoHide(active, now);
}

// The installed geometry and knobs stay, as they are kept outside this state.
void ResetPointerState() { S() = PointerState{}; }

}  // namespace kve

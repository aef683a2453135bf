// The pointer as the engine sees it: its position in engine coordinates (mapped from the window's
// client area through the display geometry), the click positions, the mouse messages of the
// window procedure turned into virtual-button presses and script events, automatic eased pointer
// moves and the cursor's auto-hide. Main thread only.
#pragma once

#include <cstdint>

namespace kve {

inline constexpr std::uint32_t kScriptEventDoubleClickLeft = 128;
inline constexpr std::uint32_t kScriptEventDoubleClickRight = 129;

// The display geometry: client (display) coordinates to engine coordinates and back, the engine
// screen size, and the size in client pixels of one engine pixel, rounded up. The presentation
// installs the real one; the default maps 1:1 onto an 800 x 600 screen.
class DisplayGeometry {
 public:
  virtual ~DisplayGeometry() = default;
  virtual void DisplayToEngine(std::int32_t& x, std::int32_t& y) { (void)x, (void)y; }
  virtual void EngineToDisplay(std::int32_t& x, std::int32_t& y) { (void)x, (void)y; }
  virtual void ScreenSize(std::int32_t& width, std::int32_t& height) {
    width = 800;
    height = 600;
  }
  virtual std::int32_t PixelScale() { return 1; }
};
void SetDisplayGeometry(DisplayGeometry* geometry);

// What the mouse handlers need of the knobs of the display objects.
class KnobInput {
 public:
  virtual ~KnobInput() = default;
  // Starts dragging a knob under the engine-coordinate point; false when there is none.
  virtual bool StartDragAt(std::int32_t x, std::int32_t y) { return (void)x, (void)y, false; }
  // Marks the knob under the engine-coordinate point for the script; false when there is none.
  virtual bool MarkKnobAt(std::int32_t x, std::int32_t y) { return (void)x, (void)y, false; }
  // Steps the wheel knob by one (+1 or -1); false when the wheel does not step knobs.
  virtual bool StepWheelKnob(std::int32_t direction) { return (void)direction, false; }
};
void SetKnobInput(KnobInput* knobs);

void GetEngineScreenSize(std::int32_t& width, std::int32_t& height);
// A point of the main window's client area in engine coordinates.
void ClientToEngine(std::int32_t& x, std::int32_t& y);
// (0, 0) without a main window; the first touch point while touching.
void GetPointerPosition(std::int32_t& x, std::int32_t& y);
void SetPointerPosition(std::int32_t x, std::int32_t y);
// Button 0..4 (left, right, middle, X1, X2); client coordinates.
void StoreClickPosition(std::uint32_t button, std::int32_t x, std::int32_t y);
// 0 for button 5 or more.
std::uint32_t GetClickPosition(std::int32_t& x, std::int32_t& y, std::uint32_t button);

// A mouse, wheel or extra-button message of the main window.
void OnMouseMessage(std::uint32_t message, std::uint64_t wparam, std::int64_t lparam);

// Automatic pointer moves: 0 while the window is minimised, else 1.
inline constexpr std::uint32_t kEaseLinear = 0;
inline constexpr std::uint32_t kEaseCosine = 1;
std::uint32_t StartPointerMove(std::int32_t x, std::int32_t y, std::uint32_t easing,
                               std::uint32_t ms, std::uint32_t steps_per_second,
                               std::uint32_t cancel_on_user_move);
std::int32_t EaseStep(std::int32_t delta, std::uint32_t easing, std::uint32_t step,
                      std::uint32_t steps);
bool IsPointerMoveActive();
std::uint32_t GetPointerMoveSteps();

// Cursor auto-hide: ms != 0 enables it (or changes the delay) with the cursor shown; 0 disables
// it and shows the cursor.
void SetCursorAutoHide(std::uint32_t ms);
// Whether auto-hide has the cursor shown now.
bool IsAutoHideShowing();

// Main-loop step: the automatic move and the auto-hide.
void UpdateMouseTasks();

// Back to the state at process start (tests).
void ResetPointerState();

}  // namespace kve

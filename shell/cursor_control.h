// The cursor: the system cursor's visibility, the software cursor (a display object that follows
// the pointer), the display object under the pointer and scripted mouse clicks. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "shell/virtual_buttons.h"

namespace kve {

// What the cursor needs of the display objects; the display-object manager implements it.
class CursorObjects {
 public:
  virtual ~CursorObjects() = default;
  // false: the object cannot be attached.
  virtual bool SetDisplayState(DisplayObjectHandle object, std::uint32_t state) = 0;
  virtual void SetVisibility(DisplayObjectHandle object, bool visible) = 0;
  // false: the object is gone.
  virtual bool MoveTo(DisplayObjectHandle object, std::int32_t x, std::int32_t y) = 0;
  // The screen rectangle of the display-object manager.
  virtual TargetRect ScreenRect() = 0;
  virtual void RequestRedraw() = 0;
  // The objects at an engine point, topmost first.
  virtual std::vector<DisplayObjectHandle> ObjectsAt(std::int32_t x, std::int32_t y) = 0;
  virtual bool IsShown(DisplayObjectHandle object) = 0;
  // The object's own hit test at an engine point: nonzero when it is hit.
  virtual std::int32_t HitTest(DisplayObjectHandle object, std::int32_t x, std::int32_t y) = 0;
};
// Null: no display objects (a software cursor cannot be attached, nothing is under the pointer).
void SetCursorObjects(CursorObjects* objects);

// Shows or hides the system cursor; returns the previous flag. Nothing happens when the flag
// does not change.
std::uint32_t SetCursorShown(std::uint32_t shown);
void ShowCursorEx(std::uint32_t shown);
std::uint32_t IsCursorVisible();

// 0 removes the software cursor. -1 when the object cannot be attached.
std::int32_t SetSoftwareCursor(DisplayObjectHandle object, std::int32_t hot_x, std::int32_t hot_y);
// Main-loop step: the software cursor follows the pointer.
void FollowSoftwareCursor();

// Sends the main window a down and an up message of a mouse button (1, 2, 4, 5, 6) at the
// pointer; 0 for any other button.
std::uint32_t SimulateMouseClick(std::uint32_t button);

// -1 unless the cursor can be seen (or touch is available), the window is active and the pointer
// is on the screen. Otherwise the hit-test result of the topmost shown object hit at the pointer
// (its handle in out), 0 when there is none.
std::int32_t FindObjectUnderPointer(DisplayObjectHandle& out);
// Whether touch input is available (the touch input installs it; default no).
void SetTouchAvailable(bool available);

// Back to the state at process start (tests).
void ResetCursorState();

}  // namespace kve

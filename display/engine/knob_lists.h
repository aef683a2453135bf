// The knobs as the mouse reaches them: a list of draggable knobs ordered by the sort key each had
// when it was added (highest first, the newest first among equals), through which a left press
// picks the top-most knob under the pointer and the main loop drags it until the left button is
// no longer held; a right press only marks the knob, for the script to take; and a stack of
// knobs that the mouse wheel steps while the wheel-knob mode is on. The lists hear of every
// deletion, so none holds a freed knob. Main thread only.
#pragma once

#include <cstdint>
#include <list>

#include "display/manager/deletion_listener.h"
#include "display/objects/dsp_obj.h"

namespace kve {

class CDspObjKnob;
class KnobInput;

inline constexpr std::uint32_t kScriptEventKnobGrabbed = 4096;
inline constexpr std::uint32_t kScriptEventKnobReleased = 4097;

class KnobLists : public DisplayObjectDeletionListener {
 public:
  struct Node {
    std::uint32_t handle;
    CDspObjKnob* knob;
    std::uint32_t sort_key;
    std::uint32_t right_click;
  };

  // 1, with the knob also a click target; 0 when the handle names no knob.
  std::uint32_t AddDraggableKnob(std::uint32_t handle);
  // 1 (a drag of the knob ends); 0 when it is not listed.
  std::uint32_t RemoveDraggableKnob(std::uint32_t handle);
  void ClearDraggableKnobs();
  // The first node whose knob's click target is hit at the pointer, or null.
  Node* FindDraggableKnobUnderPointer();
  // The knob grabs the pointer and the script hears of it; null ends the drag without an event.
  void BeginKnobDrag(Node* node, std::int32_t x, std::int32_t y);
  // Once a frame: ends the drag when the left button is no longer held, else follows the
  // pointer.
  void UpdateKnobDrag();
  // The handle of the knob being dragged, or 0.
  std::uint32_t GetDraggedKnob() const;
  // The last marked node's handle (or 0); every mark is cleared.
  std::uint32_t TakeDroppedKnob();
  // Marks the knob under the pointer: false when there is none.
  bool MarkKnobUnderPointer();

  // 1; 0 when the handle names no knob.
  std::uint32_t PushWheelKnob(std::uint32_t handle);
  // Removes the knob's topmost entry: 1; 0 when it is not there or the handle names no knob.
  std::uint32_t RemoveWheelKnob(std::uint32_t handle);
  void ClearWheelKnobs();
  CDspObjKnob* GetTopWheelKnob() const;
  // Steps the top knob by +1 for a movement toward the user (down), -1 away: 1; 0 when the
  // stack is empty.
  std::uint32_t StepWheelKnob(bool down);
  std::uint32_t IsWheelKnobMode() const { return wheel_mode_; }
  void SetWheelKnobMode(std::uint32_t on) { wheel_mode_ = on; }

  void OnDeletingObject(CDspObj& object) override;

 private:
  void EndDrag() { dragged_ = nullptr; }

  std::list<Node> draggable_;
  Node* dragged_ = nullptr;
  ScreenPoint last_pointer_{-1, -1};
  std::list<CDspObjKnob*> wheel_;  // the front is the top
  std::uint32_t wheel_mode_ = 1;
};

// The one instance, reached by the window procedure, the main loop and the knob instructions.
KnobLists& GetKnobLists();
// The lists as the shell's mouse handlers reach them.
KnobInput& GetKnobListInput();

}  // namespace kve

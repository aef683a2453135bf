/*
 * Carries mouse input to knobs through two lists, one of draggable knobs and one serving as the
 * wheel stack. A left press finds a node and BeginKnobDrag stores its address in dragged_;
 * UpdateKnobDrag then runs once per frame until the button is up. A right press only sets a mark,
 * which stays until TakeDroppedKnob collects it. Both lists hold raw knob pointers, so
 * OnDeletingObject must run before a knob's memory goes.
 */
#include "display/engine/knob_lists.h"

#include <algorithm>

#include "display/engine/scene_objects.h"
#include "display/manager/display_object_functions.h"
#include "display/manager/dsp_obj_mngr.h"
#include "display/objects/dsp_obj_knob.h"
#include "shell/frame_presentation.h"
#include "shell/pointer_input.h"
#include "shell/shell_services.h"
#include "shell/virtual_buttons.h"

namespace kve {
namespace {

constexpr std::uint32_t kHeld = 0x8000;

// Null when there is no manager, the handle finds nothing or the object found is not a
// CDspObjKnob, so callers need a single null test.
CDspObjKnob* FindKnob(std::uint32_t handle) {
  DCDspObjMngr* manager = GetDspObjMngr();
  return manager != nullptr ? dynamic_cast<CDspObjKnob*>(manager->FindKnob(handle)) : nullptr;
}

// The mouse handlers' side: a left press drags, a right press marks, the wheel steps.
class KnobListInput : public KnobInput {
 public:
  bool StartDragAt(std::int32_t x, std::int32_t y) override {
    KnobLists::Node* node = GetKnobLists().FindDraggableKnobUnderPointer();
    if (node == nullptr) return false;
    GetKnobLists().BeginKnobDrag(node, x, y);
    return true;
  }
  bool MarkKnobAt(std::int32_t, std::int32_t) override {
    return GetKnobLists().MarkKnobUnderPointer();
  }
  bool StepWheelKnob(std::int32_t direction) override {
    KnobLists& lists = GetKnobLists();
    // False with the mode off or the stack empty, and the knob is then left alone. Otherwise a
    // negative direction counts as down: -1 here ends as ScrollBy(0, 1).
    if (lists.IsWheelKnobMode() == 0 || lists.GetTopWheelKnob() == nullptr) return false;
    return lists.StepWheelKnob(direction < 0) != 0;
  }
};

KnobListInput knob_input;

}  // namespace

KnobLists& GetKnobLists() {
  static KnobLists lists;
  return lists;
}

std::uint32_t KnobLists::AddDraggableKnob(std::uint32_t handle) {
  CDspObjKnob* knob = FindKnob(handle);
  if (knob == nullptr) return 0;
  const std::uint32_t key = knob->GetSortKey();
  // Stops at the first key not above the new one. With keys 30, 20, 10, a new 20 goes in before
  // the old 20. The key is a snapshot, so a later change of the knob's own key does not move its
  // node.
  const auto at = std::find_if(draggable_.begin(), draggable_.end(),
                               [key](const Node& node) { return node.sort_key <= key; });
  draggable_.insert(at, Node{handle, knob, key, 0});
  AddObjectClickTarget(ClickTargetHandle(knob));
  return 1;
}

std::uint32_t KnobLists::RemoveDraggableKnob(std::uint32_t handle) {
  const auto it = std::find_if(draggable_.begin(), draggable_.end(),
                               [handle](const Node& node) { return node.handle == handle; });
  if (it == draggable_.end()) return 0;
  // dragged_ points into the list, so it must be cleared before its node is erased. std::list
  // leaves other nodes where they are, so a drag survives insertions and removals around it.
  if (dragged_ == &*it) EndDrag();
  RemoveObjectClickTarget(ClickTargetHandle(it->knob));
  draggable_.erase(it);
  return 1;
}

void KnobLists::ClearDraggableKnobs() {
  EndDrag();
  for (const Node& node : draggable_) RemoveObjectClickTarget(ClickTargetHandle(node.knob));
  draggable_.clear();
}

KnobLists::Node* KnobLists::FindDraggableKnobUnderPointer() {
  for (Node& node : draggable_) {
    if (HitTestClickTarget(node.sort_key) != 0) return &node;
  }
  return nullptr;
}

void KnobLists::BeginKnobDrag(Node* node, std::int32_t x, std::int32_t y) {
  if (node == nullptr) {
    EndDrag();
    return;
  }
  node->knob->Grab(x, y);
  Services().PostScriptEvent(kScriptEventKnobGrabbed, node->handle, 0);
  // Starting from the press point means a frame in which the pointer has not moved does no work.
  last_pointer_ = {x, y};
  dragged_ = node;
}

void KnobLists::UpdateKnobDrag() {
  if (dragged_ == nullptr) return;
  // The button is tested before the pointer is read, so the frame that sees the release does not
  // move the knob again. The event goes out before EndDrag because the handle is read through
  // dragged_.
  if ((GetRawKeyState(kKeyMouseLeft) & kHeld) == 0) {
    Services().PostScriptEvent(kScriptEventKnobReleased, dragged_->handle, 0);
    EndDrag();
    return;
  }
  ScreenPoint pointer;
  GetPointerPosition(pointer.x, pointer.y);
  if (pointer.x == last_pointer_.x && pointer.y == last_pointer_.y) return;
  CDspObjKnob& knob = *dragged_->knob;
  // Invalidated before the move for the place it leaves, and again afterwards when DragTo returns
  // nonzero, for the place it now has.
  knob.Invalidate();
  if (knob.DragTo(pointer.x, pointer.y) != 0) knob.Invalidate();
  RequestRedraw();
  last_pointer_ = pointer;
}

std::uint32_t KnobLists::GetDraggedKnob() const {
  return dragged_ != nullptr ? dragged_->handle : 0;
}

std::uint32_t KnobLists::TakeDroppedKnob() {
  std::uint32_t handle = 0;
  for (Node& node : draggable_) {
    // Later nodes overwrite earlier ones, so the marked knob with the lowest stored key wins. If
    // handles 5 and 9 are marked in that list order, 9 is returned and the mark on 5 is dropped
    // too.
    if (node.right_click != 0) handle = node.handle;
    node.right_click = 0;
  }
  return handle;
}

bool KnobLists::MarkKnobUnderPointer() {
  Node* node = FindDraggableKnobUnderPointer();
  if (node == nullptr) return false;
  node->right_click = 1;
  return true;
}

std::uint32_t KnobLists::PushWheelKnob(std::uint32_t handle) {
  CDspObjKnob* knob = FindKnob(handle);
  if (knob == nullptr) return 0;
  // A knob may be on the stack more than once. After pushing A, B and A, one RemoveWheelKnob for A
  // leaves B on top with the older A below it.
  wheel_.push_front(knob);
  return 1;
}

std::uint32_t KnobLists::RemoveWheelKnob(std::uint32_t handle) {
  CDspObjKnob* knob = FindKnob(handle);
  if (knob == nullptr) return 0;
  const auto it = std::find(wheel_.begin(), wheel_.end(), knob);
  if (it == wheel_.end()) return 0;
  wheel_.erase(it);
  return 1;
}

void KnobLists::ClearWheelKnobs() { wheel_.clear(); }

CDspObjKnob* KnobLists::GetTopWheelKnob() const {
  return wheel_.empty() ? nullptr : wheel_.front();
}

std::uint32_t KnobLists::StepWheelKnob(bool down) {
  CDspObjKnob* knob = GetTopWheelKnob();
  if (knob == nullptr) return 0;
  knob->Invalidate();
  knob->ScrollBy(0, down ? 1 : -1);
  knob->Invalidate();
  RequestRedraw();
  return 1;
}

// Matches by address and posts no release event if the knob was being dragged. Both lists are
// searched to the end, since one knob can have several entries in each.
void KnobLists::OnDeletingObject(CDspObj& object) {
  if (object.GetObjectType() != kObjectKnob) return;
  for (auto it = draggable_.begin(); it != draggable_.end();) {
    if (it->knob != &object) {
      ++it;
      continue;
    }
    if (dragged_ == &*it) EndDrag();
    RemoveObjectClickTarget(ClickTargetHandle(it->knob));
    it = draggable_.erase(it);
  }
  wheel_.remove_if([&object](const CDspObjKnob* knob) { return knob == &object; });
}

KnobInput& GetKnobListInput() { return knob_input; }

}  // namespace kve

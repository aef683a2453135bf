/*
 * Adapts display objects to the shell's cursor and click-target interfaces, which know them only
 * as DisplayObjectHandle values. The two classes read that value differently: SceneCursorObjects
 * looks up a script handle and copes with a missing object, while SceneClickableObjects turns the
 * value straight back into an address. A value from one side must therefore not be passed to the
 * other. The address side depends on OnDeletingObject dropping targets in time.
 */
#include "display/engine/scene_objects.h"

#include <bit>

#include "display/manager/display_object_functions.h"
#include "display/manager/dsp_obj_mngr.h"
#include "shell/frame_presentation.h"

namespace kve {
namespace {

// Right and bottom one past the last pixel, as the shell's targets have them.
TargetRect Exclusive(const PixelRect& r) { return {r.left, r.top, r.right + 1, r.bottom + 1}; }

// Script handles are 32 bits wide, so the shell's handle is narrowed before a lookup.
std::uint32_t Handle(DisplayObjectHandle object) { return static_cast<std::uint32_t>(object); }

}  // namespace

DisplayObjectHandle ClickTargetHandle(const CDspObj* object) {
  return std::bit_cast<std::uintptr_t>(object);
}

// Nothing is looked up or checked: the value must come from ClickTargetHandle and the object must
// still be alive.
const CDspObj* ClickTargetObject(DisplayObjectHandle handle) {
  return std::bit_cast<const CDspObj*>(static_cast<std::uintptr_t>(handle));
}

bool SceneCursorObjects::SetDisplayState(DisplayObjectHandle object, std::uint32_t state) {
  return SetObjectDisplayState(Handle(object), state) != 0;
}

void SceneCursorObjects::SetVisibility(DisplayObjectHandle object, bool visible) {
  SetObjectVisibility(Handle(object), visible ? 1 : 0);
}

bool SceneCursorObjects::MoveTo(DisplayObjectHandle object, std::int32_t x, std::int32_t y) {
  return MoveObjectTo(Handle(object), x, y) != 0;
}

TargetRect SceneCursorObjects::ScreenRect() {
  const DCDspObjMngr* manager = GetDspObjMngr();
  // PixelRect edges are inclusive, so a screen covering 0 to 799 by 0 to 599 is returned with
  // right 800 and bottom 600.
  return manager != nullptr ? Exclusive(manager->GetScreenRect()) : TargetRect{};
}

// The kve:: qualifier is needed; the bare name would find this member and recurse without end.
void SceneCursorObjects::RequestRedraw() { kve::RequestRedraw(); }

std::vector<DisplayObjectHandle> SceneCursorObjects::ObjectsAt(std::int32_t x, std::int32_t y) {
  std::vector<DisplayObjectHandle> found;
  DCDspObjMngr* manager = GetDspObjMngr();
  if (manager == nullptr) return found;
  std::vector<CDspObj*> objects;
  manager->ListObjects(objects);
  // The list runs in drawing order, bottom first, so walking it backwards puts the topmost object
  // first.
  for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
    const CDspObj* object = *it;
    const PixelRect r = object->GetScreenRect(nullptr);
    // Both edges count as inside: with left 10 and right 19, x = 19 hits and x = 20 does not.
    if (object->GetPickable() != 0 && x >= r.left && x <= r.right && y >= r.top && y <= r.bottom)
      found.push_back(object->GetHandle());
  }
  return found;
}

bool SceneCursorObjects::IsShown(DisplayObjectHandle object) {
  const CDspObj* found = FindDisplayObject(Handle(object));
  return found != nullptr && found->IsDrawable();
}

std::int32_t SceneCursorObjects::HitTest(DisplayObjectHandle object, std::int32_t x,
                                         std::int32_t y) {
  const CDspObj* found = FindDisplayObject(Handle(object));
  if (found == nullptr) return 0;
  ScreenPoint at;
  found->GetAbsolutePosition(&at);
  // The object tests points relative to its own position: x = 130 on an object at 100 is tested as
  // 30.
  return static_cast<std::int32_t>(found->HitTest(x - at.x, y - at.y, true));
}

bool SceneClickableObjects::IsShown(DisplayObjectHandle object) {
  return ClickTargetObject(object)->IsDrawable();
}

TargetRect SceneClickableObjects::Rectangle(DisplayObjectHandle object) {
  return Exclusive(ClickTargetObject(object)->GetScreenRect(nullptr));
}

std::uint32_t SceneClickableObjects::SortKey(DisplayObjectHandle object) {
  return ClickTargetObject(object)->GetSortKey();
}

// Unlike the cursor's HitTest, this passes x and y on unshifted, so the point must already be
// relative to the object.
bool SceneClickableObjects::HitTest(DisplayObjectHandle object, std::int32_t x, std::int32_t y) {
  return ClickTargetObject(object)->HitTest(x, y, true) != 0;
}

std::optional<std::uint32_t> SceneClickableObjects::ObjectType(DisplayObjectHandle object) {
  return ClickTargetObject(object)->GetObjectType();
}

// There is no type test, since a target can be any kind of object. One left behind would make the
// methods above dereference a freed address.
void SceneClickableObjects::OnDeletingObject(CDspObj& object) {
  RemoveObjectClickTarget(ClickTargetHandle(&object));
}

}  // namespace kve

// The display objects as the shell's input code sees them. The software cursor and the query for
// the object under the pointer name objects by their script handles; click targets name them by
// address, since the objects that icons and knobs register (virtual hit regions among them) need
// not have handles. A click target is dropped when its object is deleted.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "display/manager/deletion_listener.h"
#include "shell/cursor_control.h"
#include "shell/virtual_buttons.h"

namespace kve {

class CDspObj;

// The click-target name of an object, and back.
DisplayObjectHandle ClickTargetHandle(const CDspObj* object);
const CDspObj* ClickTargetObject(DisplayObjectHandle handle);

class SceneCursorObjects : public CursorObjects {
 public:
  bool SetDisplayState(DisplayObjectHandle object, std::uint32_t state) override;
  void SetVisibility(DisplayObjectHandle object, bool visible) override;
  bool MoveTo(DisplayObjectHandle object, std::int32_t x, std::int32_t y) override;
  TargetRect ScreenRect() override;
  void RequestRedraw() override;
  // The pickable objects of the display list whose rectangle holds the point, topmost first.
  std::vector<DisplayObjectHandle> ObjectsAt(std::int32_t x, std::int32_t y) override;
  bool IsShown(DisplayObjectHandle object) override;
  std::int32_t HitTest(DisplayObjectHandle object, std::int32_t x, std::int32_t y) override;
};

class SceneClickableObjects : public ClickableObjects, public DisplayObjectDeletionListener {
 public:
  bool IsShown(DisplayObjectHandle object) override;
  TargetRect Rectangle(DisplayObjectHandle object) override;
  std::uint32_t SortKey(DisplayObjectHandle object) override;
  bool HitTest(DisplayObjectHandle object, std::int32_t x, std::int32_t y) override;
  std::optional<std::uint32_t> ObjectType(DisplayObjectHandle object) override;
  void OnDeletingObject(CDspObj& object) override;
};

}  // namespace kve

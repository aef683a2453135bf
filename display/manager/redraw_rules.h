// The redraw rules that the manager's setters apply around an object operation: which of the
// object's areas are redrawn, and when the object takes a new place in the drawing order.
#pragma once

#include <cstdint>

#include "display/objects/dsp_obj.h"
#include "display/scene/object_manager.h"

namespace kve {

// Move: the old area and, when the object was shown, the new one.
template <typename Apply>
void MoveRule(CDspObj& object, Apply&& apply) {
  const bool drawable = object.IsDrawable();
  if (drawable) object.Invalidate();
  apply();
  if (drawable) object.Invalidate();
}

// Level: once, when the object is shown before or after.
template <typename Apply>
void LevelRule(CDspObj& object, Apply&& apply) {
  const bool before = object.IsDrawable();
  apply();
  if (before || object.IsDrawable()) object.Invalidate();
}

// Visibility: once, when it appeared or disappeared.
template <typename Apply>
void VisibilityRule(CDspObj& object, Apply&& apply) {
  const bool before = object.IsDrawable();
  apply();
  if (before != object.IsDrawable()) object.Invalidate();
}

inline void InvalidateIfDrawable(CDspObj& object) {
  if (object.IsDrawable()) object.Invalidate();
}

// Move, and a new place in the drawing order when the key changed.
template <typename Apply>
void MoveAndResortRule(CDspObj& object, CObjectManager& manager, Apply&& apply) {
  const std::uint32_t key = object.GetSortKey();
  MoveRule(object, apply);
  if (object.GetSortKey() != key) manager.ResortObject(&object);
}

}  // namespace kve

// The redraw rules that the display-object manager's operations apply around the object
// operation they call: which areas are redrawn before and after, and when the object takes a new
// place in the drawing order.
#pragma once

#include <cstdint>

#include "display/objects/dsp_obj.h"
#include "display/scene/object_manager.h"

namespace kve::redraw_rules {

// Move: the old area and, when the object was shown, the new one.
template <typename Apply>
void Move(CDspObj& object, Apply&& apply) {
  const bool drawable = object.IsDrawable();
  if (drawable) object.Invalidate();
  apply();
  if (drawable) object.Invalidate();
}

// Level: once, when the object is shown before or after.
template <typename Apply>
void Level(CDspObj& object, Apply&& apply) {
  const bool before = object.IsDrawable();
  apply();
  if (before || object.IsDrawable()) object.Invalidate();
}

// Visibility: once, when it appeared or disappeared.
template <typename Apply>
void Visibility(CDspObj& object, Apply&& apply) {
  const bool before = object.IsDrawable();
  apply();
  if (before != object.IsDrawable()) object.Invalidate();
}

inline void InvalidateIfDrawable(CDspObj& object) {
  if (object.IsDrawable()) object.Invalidate();
}

// Place: what was shown before and after is redrawn and the object takes its place in the
// drawing order again; the result is the object operation's.
template <typename Apply>
auto Place(CDspObj& object, CObjectManager& manager, Apply&& apply) {
  InvalidateIfDrawable(object);
  const auto result = apply();
  InvalidateIfDrawable(object);
  manager.ResortObject(&object);
  return result;
}

// Whole: as place, but the whole screen is requested instead of the object's area (an effector's
// output depends on everything beneath it).
template <typename Apply>
auto Whole(CDspObj& object, CObjectManager& manager, Apply&& apply) {
  if (object.IsDrawable()) manager.RequestWholeScreen();
  const auto result = apply();
  if (object.IsDrawable()) manager.RequestWholeScreen();
  manager.ResortObject(&object);
  return result;
}

// Move, and a new place in the drawing order when the key changed.
template <typename Apply>
void MoveAndResort(CDspObj& object, CObjectManager& manager, Apply&& apply) {
  const std::uint32_t key = object.GetSortKey();
  Move(object, apply);
  if (object.GetSortKey() != key) manager.ResortObject(&object);
}

}  // namespace kve::redraw_rules

// The filter and chip-map rows of the display-object manager: each finds its object in its own
// pool and reaches it through the operations its class implements (filter_map_operations.h).
#include "display/manager/dsp_obj_mngr.h"
#include "display/manager/filter_map_operations.h"
#include "display/manager/redraw_rules.h"

namespace kve {
namespace {

// Covers two cases: the handle finds nothing in the pool, or the object found does not implement
// the operations the row needs.
constexpr std::int32_t kInvalid = -1;
// The mask argument that leaves the mask step out. Mask 0 is therefore an ordinary mask and is
// passed on to SetMask.
constexpr std::uint32_t kNoMask = 0xFFFFFFFF;

// Turns a refusal such as 0x80000005 into 5 and leaves 0 alone. Rows that redraw only on success
// therefore test the raw code first and shorten it at the end.
std::int32_t Code(std::uint32_t class_code) {
  return static_cast<std::int32_t>(class_code & 0x7FFFFFFF);
}

}  // namespace

std::int32_t DCDspObjMngr::SetFilter(std::uint32_t h, std::uint32_t type, std::uint32_t colour,
                                     std::uint32_t mask, std::uint32_t mask_value,
                                     std::uint32_t level, std::uint32_t priority) {
  // Two pointers to one object are kept: the redraw rules take the display object, while the
  // class's operations are reached through the cast one. A null object also makes the cast null,
  // so one test covers both.
  CDspObj* object = FindFilter(h);
  auto* filter = dynamic_cast<FilterOperations*>(object);
  if (filter == nullptr) return kInvalid;
  return Code(redraw_rules::Place(*object, *object_manager_, [&] {
    const std::uint32_t code = filter->SetFilter(type, colour, level, priority);
    // The mask is set only after SetFilter has accepted its values and only if a mask was given. A
    // refusal by SetFilter is returned at once; otherwise the code of SetMask becomes the row's.
    return code != 0 || mask == kNoMask ? code : filter->SetMask(mask, mask_value);
  }));
}

std::uint32_t DCDspObjMngr::SetFilterDisplayState(std::uint32_t h, std::uint32_t state) {
  return SetVisibilityIn(PoolKind::kFilter, h, state);
}

// On a refusal no second redraw and no new place in the drawing order.
std::int32_t DCDspObjMngr::PlaceMap(std::uint32_t h, std::uint32_t bitmap, std::int32_t x,
                                    std::int32_t y, std::uint32_t mode, std::uint32_t level,
                                    std::uint32_t priority) {
  CDspObj* object = FindMap(h);
  auto* map = dynamic_cast<MapOperations*>(object);
  if (map == nullptr) return kInvalid;
  // Must come before Place, while the object still reports the area it is about to leave.
  redraw_rules::InvalidateIfDrawable(*object);
  const std::uint32_t code = map->Place(bitmap, x, y, mode, level, priority);
  if (code != 0) return Code(code);
  redraw_rules::InvalidateIfDrawable(*object);
  // The priority may have changed, so the object's place in the drawing order has to be worked out
  // again.
  object_manager_->ResortObject(object);
  return 0;
}

std::int32_t DCDspObjMngr::SetMapChipSize(std::uint32_t h, std::uint32_t view_width,
                                          std::uint32_t view_height, std::uint32_t chip_width,
                                          std::uint32_t chip_height) {
  CDspObj* object = FindMap(h);
  auto* map = dynamic_cast<MapOperations*>(object);
  if (map == nullptr) return kInvalid;
  // The callback given to Move returns nothing, so the class code is carried out through this
  // captured variable.
  std::uint32_t code = 0;
  redraw_rules::Move(
      *object, [&] { code = map->SetChipSize(view_width, view_height, chip_width, chip_height); });
  return Code(code);
}

std::int32_t DCDspObjMngr::SetMapTerrain(std::uint32_t h, std::uint32_t width, std::uint32_t height,
                                         std::span<const std::uint16_t> chips) {
  // No redraw rule is applied in this row, so the pointer to the operations is enough and the
  // object itself is not kept.
  auto* map = dynamic_cast<MapOperations*>(FindMap(h));
  if (map == nullptr) return kInvalid;
  return Code(map->SetTerrain(width, height, chips));
}

// Redraws once, after the class has accepted the view. Unlike PlaceMap it neither marks the area
// beforehand nor sorts again, since neither the object's position nor its priority is among the
// arguments.
std::int32_t DCDspObjMngr::SetMapViewPosition(std::uint32_t h, std::int32_t map_x,
                                              std::int32_t map_y, std::int32_t chip_x,
                                              std::int32_t chip_y, std::uint32_t wrap) {
  CDspObj* object = FindMap(h);
  auto* map = dynamic_cast<MapOperations*>(object);
  if (map == nullptr) return kInvalid;
  const std::uint32_t code = map->SetView(map_x, map_y, chip_x, chip_y, wrap);
  if (code == 0) redraw_rules::InvalidateIfDrawable(*object);
  return Code(code);
}

std::int32_t DCDspObjMngr::RefreshMapChip(std::uint32_t h, std::uint32_t chip) {
  CDspObj* object = FindMap(h);
  auto* map = dynamic_cast<MapOperations*>(object);
  if (map == nullptr) return kInvalid;
  const std::uint32_t code = map->RefreshChip(chip);
  // A refused chip requests no redraw; an accepted one marks the whole object through the rule,
  // not just the chip's cells.
  if (code == 0) redraw_rules::InvalidateIfDrawable(*object);
  return Code(code);
}

std::uint32_t DCDspObjMngr::SetMapDisplayState(std::uint32_t h, std::uint32_t state) {
  return SetVisibilityIn(PoolKind::kMap, h, state);
}

}  // namespace kve

// The generic setters by handle, each with its redraw rule: what was shown before and after the
// change is redrawn, and an object whose sort key changed takes its new place in the drawing
// order.
#include "display/manager/dsp_obj_mngr.h"
#include "display/manager/redraw_rules.h"
#include "display/scene/object_manager.h"
#include "graphics/graphic_mngr.h"

namespace kve {
namespace {

using redraw_rules::InvalidateIfDrawable;
using redraw_rules::Level;
using redraw_rules::Move;
using redraw_rules::MoveAndResort;
using redraw_rules::Visibility;

constexpr std::int32_t kPropertyIdNotSupported = 5;
constexpr std::int32_t kPropertyFailed = 65535;

// Meant for failures only: it has no case for kPropertyDone and would turn it into 65535, so both
// callers test for success first.
std::int32_t PropertyCode(std::uint32_t result) {
  return result == kPropertyUnknown ? kPropertyIdNotSupported : kPropertyFailed;
}

}  // namespace

std::uint32_t DCDspObjMngr::SetObjectDisplayState(std::uint32_t h, std::uint32_t state) {
  CDspObj* object = FindObject(h);
  if (object == nullptr) return 0;
  // The change goes in as a lambda so that the rule can act on both sides of it. Calling the
  // object's setter directly would bypass the redraw.
  Visibility(*object, [&] { object->SetDisplayState(state); });
  return 1;
}

std::uint32_t DCDspObjMngr::SetObjectVisibility(std::uint32_t h, std::uint32_t visible) {
  CDspObj* object = FindObject(h);
  if (object == nullptr) return 0;
  Visibility(*object, [&] { object->SetVisibility(visible); });
  return 1;
}

std::uint32_t DCDspObjMngr::SetObjectInvisibility(std::uint32_t h, std::uint32_t invisible) {
  CDspObj* object = FindObject(h);
  if (object == nullptr) return 0;
  Visibility(*object, [&] { object->SetInvisibility(invisible); });
  return 1;
}

std::uint32_t DCDspObjMngr::SetObjectEffectLevel(std::uint32_t h, std::uint32_t level) {
  CDspObj* object = FindObject(h);
  if (object == nullptr) return 0;
  // Effect level, opacity and transparency all go through the Level rule. They return 1 when the
  // handle was found, whatever the setter made of the value.
  Level(*object, [&] { object->SetEffectLevel(level); });
  return 1;
}

std::uint32_t DCDspObjMngr::SetObjectOpacity(std::uint32_t h, std::uint32_t level) {
  CDspObj* object = FindObject(h);
  if (object == nullptr) return 0;
  Level(*object, [&] { object->SetOpacity(level); });
  return 1;
}

std::uint32_t DCDspObjMngr::SetObjectTransparency(std::uint32_t h, std::uint32_t level) {
  CDspObj* object = FindObject(h);
  if (object == nullptr) return 0;
  Level(*object, [&] { object->SetTransparency(level); });
  return 1;
}

std::uint32_t DCDspObjMngr::MoveObject(std::uint32_t h, std::int32_t x, std::int32_t y) {
  CDspObj* object = FindObject(h);
  if (object == nullptr) return 0;
  // Move is not given the object manager, so nothing is re-sorted on this path. A change that can
  // alter the sort key belongs under MoveAndResort, as in SetObjectLogicalPosition.
  Move(*object, [&] { object->MoveTo(x, y); });
  return 1;
}

std::uint32_t DCDspObjMngr::SetObjectAdjustment(std::uint32_t h, std::int32_t x, std::int32_t y) {
  CDspObj* object = FindObject(h);
  if (object == nullptr) return 0;
  Move(*object, [&] { object->SetAdjustment(x, y); });
  return 1;
}

std::uint32_t DCDspObjMngr::SetObjectDifference(std::uint32_t h, std::int32_t x, std::int32_t y) {
  CDspObj* object = FindObject(h);
  if (object == nullptr) return 0;
  Move(*object, [&] { object->SetDifference(x, y); });
  return 1;
}

std::uint32_t DCDspObjMngr::SetObjectTransformParam(std::uint32_t h, std::uint32_t value) {
  CDspObj* object = FindObject(h);
  if (object == nullptr) return 0;
  Move(*object, [&] { object->SetTransformParamInt(value); });
  return 1;
}

std::uint32_t DCDspObjMngr::SetObjectLogicalPosition(std::uint32_t h, std::int32_t x,
                                                     std::int32_t y, std::int32_t z) {
  CDspObj* object = FindObject(h);
  if (object == nullptr) return 0;
  // The rule gets the object manager as well, because it has to give the object a new place in the
  // drawing order if its sort key comes out different.
  MoveAndResort(*object, *object_manager_, [&] { object->SetLogicalPosition(x, y, z); });
  return 1;
}

std::uint32_t DCDspObjMngr::SetObjectLogicalAdjustment(std::uint32_t h, std::int32_t x,
                                                       std::int32_t y, std::int32_t z) {
  CDspObj* object = FindObject(h);
  if (object == nullptr) return 0;
  MoveAndResort(*object, *object_manager_, [&] { object->SetLogicalAdjustment(x, y, z); });
  return 1;
}

std::uint32_t DCDspObjMngr::SetObjectLogicalDifference(std::uint32_t h, std::int32_t x,
                                                       std::int32_t y, std::int32_t z) {
  CDspObj* object = FindObject(h);
  if (object == nullptr) return 0;
  MoveAndResort(*object, *object_manager_, [&] { object->SetLogicalDifference(x, y, z); });
  return 1;
}

// Unlike the setters above, it returns 0 for success and -1 for an unknown handle.
std::int32_t DCDspObjMngr::SetObjectPriority(std::uint32_t h, std::uint32_t priority) {
  CDspObj* object = FindObject(h);
  if (object == nullptr) return -1;
  // The key has to be read before SetPriority; afterwards there would be nothing left to compare
  // with.
  const std::uint32_t key = object->GetSortKey();
  // This request is made while the object still has its old key, and the one at the end once it
  // has its new key and place.
  InvalidateIfDrawable(*object);
  object->SetPriority(priority);
  // Setting a priority that leaves the key as it was does not touch the drawing order.
  if (object->GetSortKey() != key) object_manager_->ResortObject(object);
  InvalidateIfDrawable(*object);
  return 0;
}

// A property may or may not affect the sort key, so the same steps as in SetObjectPriority
// surround the call.
std::int32_t DCDspObjMngr::SetObjectProperty(std::uint32_t h, std::uint32_t id, std::uint32_t a,
                                             std::uint32_t b) {
  CDspObj* object = FindObject(h);
  if (object == nullptr) return -1;
  const std::uint32_t key = object->GetSortKey();
  InvalidateIfDrawable(*object);
  // A refusal leaves before the re-sort and the second redraw; the redraw already requested above
  // stands.
  if (const std::uint32_t result = object->SetProperty(id, a, b); result != kPropertyDone)
    return PropertyCode(result);
  if (object->GetSortKey() != key) object_manager_->ResortObject(object);
  InvalidateIfDrawable(*object);
  return 0;
}

// Returns -1 for an unknown handle, 0 when the values were read, and otherwise the same codes as
// SetObjectProperty: 5 for an unknown id, 65535 for the rest.
std::int32_t DCDspObjMngr::GetObjectProperty(PropertyValues& values, std::uint32_t h,
                                             std::uint32_t id) {
  const CDspObj* object = FindObject(h);
  if (object == nullptr) return -1;
  const std::uint32_t result = object->GetProperty(id, values);
  return result == kPropertyDone ? 0 : PropertyCode(result);
}

// With an unknown handle the point is left as it was, so the caller must look at the result before
// using it.
std::int32_t DCDspObjMngr::GetObjectPosition(ScreenPoint* out, std::uint32_t h) {
  const CDspObj* object = FindObject(h);
  if (object == nullptr) return -1;
  object->GetAbsolutePosition(out);
  return 0;
}

// The return value only tells whether the handle was found; the hit itself goes into out. A point
// that misses a known object still returns 1.
std::uint32_t DCDspObjMngr::HitTestObject(std::uint32_t* out, std::uint32_t h, std::int32_t x,
                                          std::int32_t y) {
  const CDspObj* object = FindObject(h);
  if (object == nullptr) return 0;
  *out = object->HitTest(x, y, true);
  return 1;
}

// Returns -1 for an unknown handle, 1 for an object type that takes no mask, 2 when the bitmap
// cannot be had and 0 on success.
std::int32_t DCDspObjMngr::SetObjectHitMask(std::uint32_t h, std::uint32_t bitmap) {
  CDspObj* object = FindObject(h);
  if (object == nullptr) return -1;
  if (object->GetObjectType() >= kObjectVirtual) return 1;
  // The two highest values are requests and not bitmap numbers: this one passes a null mask to the
  // object, the next one builds a blank mask. Both must be caught before the cast to a signed
  // number below, where they would become -1 and -2.
  if (bitmap == 0xFFFFFFFF) {
    object->SetHitMask(nullptr);
    return 0;
  }
  if (bitmap == 0xFFFFFFFE) {
    // A mask of the object's size in which no point is solid.
    const PixelRect local = object->GetLocalRect();
    ImageDescriptor blank;
    // The edges of the rectangle are inclusive, hence the added 1: left 10 and right 19 give a
    // width of 10.
    blank.width = static_cast<std::uint32_t>(local.right - local.left + 1);
    blank.height = static_cast<std::uint32_t>(local.bottom - local.top + 1);
    blank.format = kPixel8;
    blank.bytes_per_pixel = 1;
    object->SetHitMask(&blank);
    return 0;
  }
  ImageDescriptor image;
  // The table pointer is tested first, so a manager without a bitmap table answers 2 and never
  // calls through null.
  if (bitmap_table_ == nullptr ||
      bitmap_table_->GetBitmapDescriptor(&image, static_cast<std::int32_t>(bitmap)) == 0)
    return 2;
  object->SetHitMask(&image);
  return 0;
}

// 0x80000001 becomes 3 and 0x80000002 becomes 4. Another failure gives the same -1 as an unknown
// handle, so a caller cannot tell those two apart.
std::int32_t DCDspObjMngr::CacheObjectImage(std::uint32_t h) {
  CDspObj* object = FindObject(h);
  if (object == nullptr) return -1;
  switch (object->CacheImage()) {
    case 0:
      return 0;
    case 0x80000001:
      return 3;
    case 0x80000002:
      return 4;
    default:
      return -1;
  }
}

// 0 covers both an unknown handle and an object without an owner.
std::uint32_t DCDspObjMngr::HasOwner(std::uint32_t h) const {
  const CDspObj* object = FindObject(h);
  return object != nullptr && object->GetOwner() != nullptr ? 1 : 0;
}

// The first failing check decides the code: -1 for the master, 6 for the slave, 7 for a loop, 8
// for a slave that already has an owner.
std::int32_t DCDspObjMngr::AttachSlave(std::uint32_t master, std::uint32_t slave, std::int32_t dx,
                                       std::int32_t dy) {
  CDspObj* owner = FindObject(master);
  if (owner == nullptr) return -1;
  CDspObj* child = FindObject(slave);
  if (child == nullptr) return 6;
  // Comes before the owner test, so a slave that stands above the master gets 7 even if it has an
  // owner itself.
  if (IsSelfOrOwner(*owner, *child)) return 7;
  if (child->GetOwner() != nullptr) return 8;
  // The child is redrawn on both sides of the attachment, with nothing changed until every check
  // has passed.
  InvalidateIfDrawable(*child);
  owner->AttachChild(child, dx, dy);
  InvalidateIfDrawable(*child);
  return 0;
}

// Attaching an object below itself would make every move and re-sort run round for ever.
bool DCDspObjMngr::IsSelfOrOwner(const CDspObj& object, const CDspObj& candidate) {
  // The walk starts at the object itself, so attaching an object to itself is caught too. If A
  // owns B and B owns C, attaching A below C visits C, B and then A, and finds the match. The walk
  // ends only because the owner chain has no loop, which is what the test in AttachSlave
  // preserves.
  for (const CDspObj* above = &object; above != nullptr; above = above->GetOwner()) {
    if (above == &candidate) return true;
  }
  return false;
}

// The slave must belong to this very master: when the owner's DetachChild returns 0, the answer is
// 9. No redraw is requested here.
std::int32_t DCDspObjMngr::DetachSlave(std::uint32_t master, std::uint32_t slave) {
  CDspObj* owner = FindObject(master);
  if (owner == nullptr) return -1;
  CDspObj* child = FindObject(slave);
  if (child == nullptr) return 6;
  return owner->DetachChild(child) != 0 ? 0 : 9;
}

}  // namespace kve

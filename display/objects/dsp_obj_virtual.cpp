/*
 * Answers the object queries of a region that has no picture, mostly by passing them on to its
 * owner and falling back to the base class when there is none. Hit testing combines both: the
 * region's own mask first, then the owner. The owner is followed on each call, so it must be alive
 * whenever one is made.
 */
#include "display/objects/dsp_obj_virtual.h"

namespace kve {

CDspObjVirtual::CDspObjVirtual(std::uint32_t serial, CDspObj* owner)
    : CDspObj(kObjectVirtual, serial, 1) {
  SetOwner(owner);
}

CDspObjVirtual::~CDspObjVirtual() { SetOwner(nullptr); }

bool CDspObjVirtual::IsDrawable() const {
  const CDspObj* owner = GetOwner();
  return owner != nullptr ? owner->IsDrawable() : CDspObj::IsDrawable();
}

std::uint32_t CDspObjVirtual::GetSortKey() const {
  const CDspObj* owner = GetOwner();
  return owner != nullptr ? owner->GetSortKey() + kAboveOwner : CDspObj::GetSortKey();
}

std::uint32_t CDspObjVirtual::GetPriority() const {
  const CDspObj* owner = GetOwner();
  return owner != nullptr ? owner->GetPriority() : CDspObj::GetPriority();
}

std::uint32_t CDspObjVirtual::HitTest(std::int32_t x, std::int32_t y, bool check_bounds) const {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Negative points are refused before the casts below, which would turn them into huge unsigned
  // values.
  if (!GetPixelSize(&width, &height) || x < 0 || y < 0) return 0;
  if (check_bounds &&
      (static_cast<std::uint32_t>(x) >= width || static_cast<std::uint32_t>(y) >= height))
    return 0;
  const HitMask& mask = GetHitMask();
  std::int32_t mask_x = x;
  std::int32_t mask_y = y;
  if (mask.HasMask()) {
    // Extent 64 over a mask 32 wide maps x = 63 to 31. The 64-bit product cannot overflow.
    mask_x = static_cast<std::int32_t>(std::uint64_t{mask.GetWidth()} *
                                       static_cast<std::uint32_t>(x) / width);
    mask_y = static_cast<std::int32_t>(std::uint64_t{mask.GetHeight()} *
                                       static_cast<std::uint32_t>(y) / height);
  }
  if (CDspObj::HitTest(mask_x, mask_y, false) == 0) return 0;
  const CDspObj* owner = GetOwner();
  if (owner == nullptr) return 1;
  const ScreenPoint own = GetPosition();
  const ScreenPoint at = owner->GetPosition();
  // With the region at 110 and its owner at 100, x = 5 becomes 15 for the owner.
  return owner->HitTest(own.x - at.x + x, own.y - at.y + y, check_bounds);
}

}  // namespace kve

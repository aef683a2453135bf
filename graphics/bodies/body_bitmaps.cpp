/*
 * Gives the instruction bodies access to numbered bitmaps through the published manager, either by
 * finding one or by making one.
 */
#include "graphics/bodies/body_bitmaps.h"

#include <limits>

#include "graphics/graphic_mngr.h"

namespace kve {

bool LookUpBitmap(std::uint32_t bitmap, ImageDescriptor* descriptor) {
  DCGraphicMngr* manager = GetGraphicMngr();
  // The range test comes before the cast, so a number such as 0xFFFFFFFF never reaches the manager
  // as -1.
  return manager != nullptr && bitmap < static_cast<std::uint32_t>(DCGraphicMngr::kSlotCount) &&
         manager->GetBitmapDescriptor(descriptor, static_cast<std::int32_t>(bitmap)) != 0;
}

bool MakeBitmap(std::uint32_t bitmap, std::uint64_t width, std::uint64_t height,
                std::uint32_t format, ImageDescriptor* descriptor) {
  constexpr std::uint64_t kLargestSide = std::numeric_limits<std::int32_t>::max();
  DCGraphicMngr* manager = GetGraphicMngr();
  // The sides are tested at 64 bits because the casts below would cut 2^32 + 1 down to 1.
  if (manager == nullptr || bitmap >= static_cast<std::uint32_t>(DCGraphicMngr::kSlotCount) ||
      width > kLargestSide || height > kLargestSide) {
    return false;
  }
  const auto number = static_cast<std::int32_t>(bitmap);
  return manager->CreateBitmap(number, static_cast<std::int32_t>(width),
                               static_cast<std::int32_t>(height), format) != 0 &&
         manager->GetBitmapDescriptor(descriptor, number) != 0;
}

}  // namespace kve

/*
 * Answers bitmap lookups in layers: the mask check calls the stamp comparison, which calls the
 * table lookup, so a missing table or bitmap fails all three. The image may already be filled when
 * the answer is false.
 */
#include "display/objects/bitmap_lookup.h"

#include "display/objects/dsp_obj.h"
#include "graphics/graphic_mngr.h"

namespace kve {

bool FindStampedBitmap(std::int32_t bitmap, ImageDescriptor* image, std::uint32_t* stamp) {
  DCGraphicMngr* table = CDspObj::GetBitmapTable();
  if (table == nullptr || table->GetBitmapDescriptor(image, bitmap) == 0) return false;
  *stamp = table->GetBitmapStamp(bitmap);
  return true;
}

bool FindCurrentBitmap(std::int32_t bitmap, std::uint32_t stamp, ImageDescriptor* image) {
  std::uint32_t now = 0;
  return FindStampedBitmap(bitmap, image, &now) && now == stamp;
}

bool FindCurrentMask(std::int32_t bitmap, std::uint32_t stamp, const PixelRect& part,
                     ImageDescriptor* mask) {
  if (!FindCurrentBitmap(bitmap, stamp, mask)) return false;
  // Edges are inclusive: a 640 x 480 mask covers 0, 0 to 639, 479.
  const PixelRect whole{0, 0, static_cast<std::int32_t>(mask->width) - 1,
                        static_cast<std::int32_t>(mask->height) - 1};
  if (mask->format != kPixel8 || !IsRectInside(part, whole)) return false;
  ClipDescriptorToRect(mask, part);
  return true;
}

}  // namespace kve

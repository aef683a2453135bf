/*
 * Clips source, mask and destination to the one rectangle they share and passes the three cut
 * descriptors to TransitionBlend. The overlap is found in source coordinates, then moved by (x, y)
 * to give its place on the destination.
 */
#include "graphics/filters/masked_transfer.h"

#include "graphics/image_result.h"
#include "graphics/kernels/image_area.h"
#include "graphics/kernels/transition_blend.h"

namespace kve {

std::uint32_t MaskedTransfer(const ImageDescriptor& destination, std::int32_t x, std::int32_t y,
                             const ImageDescriptor& source, const ImageDescriptor& mask,
                             std::uint32_t shift, std::uint32_t level, std::uint32_t transparency,
                             bool mask_at_destination, KernelForm form) {
  if (mask.format != kPixel8) return kImageWrongMaskFormat;
  if (!mask_at_destination && (mask.width != source.width || mask.height != source.height)) {
    return kImageDestinationTooSmall;
  }
  if (level > 256) return kImageLevelTooHigh;
  PixelRect area;
  RectFromDescriptor(&area, source);
  PixelRect target;
  RectFromDescriptor(&target, destination);
  // The destination is moved back by (x, y) into source coordinates: with x = -10, a destination
  // 50 wide covers source columns 10 to 59. Widening before the negation keeps the lowest 32-bit
  // value from overflowing.
  if (!IntersectPixelRect(&area, MovedRect(target, -std::int64_t{x}, -std::int64_t{y})))
    return kImageNoOverlap;
  if (mask_at_destination) {
    PixelRect mask_rect;
    RectFromDescriptor(&mask_rect, mask);
    if (!IntersectPixelRect(&area, MovedRect(mask_rect, -std::int64_t{x}, -std::int64_t{y})))
      return kImageNoOverlap;
  }
  const PixelRect placed = MovedRect(area, x, y);
  ImageDescriptor narrowed_source = source;
  ImageDescriptor narrowed_mask = mask;
  ImageDescriptor narrowed_destination = destination;
  ClipDescriptorToRect(&narrowed_source, area);
  // A mask at the destination's origin is cut where the pixels land, one over the source where
  // they come from.
  ClipDescriptorToRect(&narrowed_mask, mask_at_destination ? placed : area);
  ClipDescriptorToRect(&narrowed_destination, placed);
  return TransitionBlend(narrowed_destination, narrowed_source, narrowed_mask, shift, level,
                         transparency, form);
}

}  // namespace kve

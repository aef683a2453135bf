/*
 * Draws an 8-bit ring around the shape of a 32-bit image in three steps whose order matters: clear
 * the destination, spread the source alphas over it, then erase the source's own shape. The spread
 * only adds, so it needs a cleared start, and a shape erased before it would be filled again.
 */
#include "graphics/kernels/outline_mask.h"

#include "graphics/compose.h"
#include "graphics/image_result.h"
#include "graphics/kernels/blend_ops.h"

namespace kve {

std::uint32_t DrawOutlineMask(const ImageDescriptor& destination, const ImageDescriptor& source,
                              std::uint32_t outline_width, KernelForm form) {
  if (outline_width < 1 || outline_width > 3) return kImageOutlineWidth;
  if (destination.format != kPixel8) return kImageWrongMaskFormat;
  // The sum is 64-bit so that a huge width cannot wrap. Fifteen more columns are enough, as an
  // outline width of 3 reaches column source.width + 10 at most.
  if (source.width == 0 || std::uint64_t{source.width} + 15 > destination.width) {
    return kImageDestinationTooSmall;
  }
  if (source.height == 0 || std::uint64_t{source.height} + 15 > destination.height) {
    return kImageDestinationTooSmall;
  }
  if (source.format != kPixel32) return kImageFormatChange;
  if (destination.pixels == nullptr || source.pixels == nullptr) return kImageOk;
  ClearRect(destination, nullptr);
  (form == KernelForm::kScalar ? ScalarOutlineSpread() : Sse2OutlineSpread())(destination, source,
                                                                              outline_width);
  ImageDescriptor shape = destination;
  // Moves the origin so that source pixel (0, 0) falls on (8, 8), where the spread centred its
  // square; the right and bottom edges are inclusive.
  const PixelRect from_eight{8, 8, static_cast<std::int32_t>(destination.width) - 1,
                             static_cast<std::int32_t>(destination.height) - 1};
  ClipDescriptorToRect(&shape, from_eight);
  ComposeBitmap(shape, source, kComposeEraseByAlpha, 256, true);
  return kImageOk;
}

}  // namespace kve

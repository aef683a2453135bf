/*
 * Runs mask operations on bitmaps given by number: the bodies look the numbers up, check formats
 * and positions, pass the descriptors to the image routines and turn the outcome into a result
 * code. Bodies that make their destination first refuse one that is also an input, because the
 * destination is made before the input's pixels are read. Where this code aligns two images
 * itself, NarrowToOverlap cuts both to the same pixels.
 */
#include "graphics/bodies/mask_bodies.h"

#include <algorithm>

#include "graphics/bodies/body_bitmaps.h"
#include "graphics/bodies/screen_size_source.h"
#include "graphics/compose.h"
#include "graphics/filters/masked_transfer.h"
#include "graphics/image_result.h"
#include "graphics/kernels/channel_kernels.h"
#include "graphics/kernels/mask_transfer.h"
#include "graphics/kernels/outline_mask.h"

namespace kve {
namespace {

constexpr ResultCode kOutlineWidthRefused = 0x80000018;
constexpr ResultCode kOutlineSourceNot32Bit = 0x80000011;
constexpr ResultCode kScreenMaskMissing = 0x8000000B;
constexpr ResultCode kScreenMaskFormats = 0x8000000C;
constexpr std::int32_t kOutlineMargin = 16;

// Saturates instead of wrapping, so a rectangle placed far outside the 32-bit range stays on its
// own side of the image.
std::int32_t Clamped(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// The rectangle of an image of that size whose top-left pixel lies at (x, y).
PixelRect Placed(std::int64_t x, std::int64_t y, const ImageDescriptor& image) {
  return {Clamped(x), Clamped(y), Clamped(x + image.width - 1), Clamped(y + image.height - 1)};
}

// Narrows a to the part that b, placed with its top-left pixel at (x, y) of a, covers, and b to
// the same pixels: false when they do not overlap.
bool NarrowToOverlap(ImageDescriptor* a, ImageDescriptor* b, std::int64_t x, std::int64_t y) {
  PixelRect overlap;
  RectFromDescriptor(&overlap, *a);
  if (!IntersectPixelRect(&overlap, Placed(x, y, *b))) return false;
  // The overlap is in a's coordinates, and subtracting b's position gives b's own. With a 100 x
  // 100 and b 50 x 50 at (80, -10), the overlap is (80, 0) to (99, 39) in a and (0, 10) to (19,
  // 49) in b, both ends included.
  const PixelRect in_b{Clamped(overlap.left - x), Clamped(overlap.top - y),
                       Clamped(overlap.right - x), Clamped(overlap.bottom - y)};
  return ClipDescriptorToRect(a, overlap) && ClipDescriptorToRect(b, in_b);
}

}  // namespace

std::uint32_t ApplyMaskToBitmap(std::uint32_t target, std::uint32_t mask, std::int32_t x,
                                std::int32_t y) {
  ImageDescriptor image;
  ImageDescriptor alpha;
  if (!LookUpBitmap(target, &image)) return 1;
  if (!LookUpBitmap(mask, &alpha)) return 2;
  if (alpha.format != kPixel32 && alpha.format != kPixel8) return 3;
  // Mask pixel (x, y) on the target's corner puts the mask's own corner at (-x, -y): for x = 10
  // the mask starts 10 columns to the left. Widening before negating keeps INT32_MIN from
  // overflowing.
  if (!NarrowToOverlap(&image, &alpha, -std::int64_t{x}, -std::int64_t{y})) return 0;
  if (alpha.format == kPixel32) {
    ApplyMask32(image, image, alpha, 0);
  } else {
    ApplyMask(image, image, alpha);
  }
  return 0;
}

std::uint32_t MaskedTransferBitmap(std::uint32_t destination, std::int32_t x, std::int32_t y,
                                   std::uint32_t source, std::uint32_t mask, std::uint32_t shift,
                                   std::uint32_t level) {
  ImageDescriptor to;
  ImageDescriptor from;
  ImageDescriptor grey;
  if (!LookUpBitmap(destination, &to)) return 1;
  if (!LookUpBitmap(source, &from)) return 2;
  // A mask number that finds no bitmap is not an error here but selects the plain cross-fade, in
  // which the shift plays no part.
  if (!LookUpBitmap(mask, &grey)) {
    if (!NarrowToOverlap(&to, &from, x, y)) return 7;
    CrossFadeImages(to, to, from, level, true);
    return 0;
  }
  // The images go in whole with x and y, since MaskedTransfer takes the placement itself; its
  // codes are then renumbered for this instruction.
  switch (MaskedTransfer(to, x, y, from, grey, shift, level, 0, false)) {
    case kImageOk:
      return 0;
    case kImagePairNotAllowed:
      return 4;
    case kImageLevelTooHigh:
      return 8;
    case kImageNoOverlap:
      return 7;
    case kImageWrongMaskFormat:
      return 5;
    case kImageDestinationTooSmall:
      return 6;
    default:
      return 9;
  }
}

ResultCode CreateOutlineBitmap(std::uint32_t destination, std::uint32_t source,
                               std::uint32_t width) {
  if (destination == source) return kBodyBadDestination;
  ImageDescriptor shape;
  if (!LookUpBitmap(source, &shape)) return kBodyBadSource;
  if (width < 1 || width > 3) return kOutlineWidthRefused;
  ImageDescriptor ring;
  // The width is checked before this point, so a refused width leaves the destination as it was.
  // The 64-bit sums cannot wrap; a 100 x 50 source gets a 116 x 66 ring.
  if (!MakeBitmap(destination, std::uint64_t{shape.width} + kOutlineMargin,
                  std::uint64_t{shape.height} + kOutlineMargin, kPixel8, &ring)) {
    return kBodyBadDestination;
  }
  switch (DrawOutlineMask(ring, shape, width)) {
    case kImageOk:
      return kResultOk;
    // This refusal comes from the drawing, so the destination has already been made by then.
    case kImageFormatChange:
      return kOutlineSourceNot32Bit;
    default:
      return kBodyUnexpected;
  }
}

ResultCode CreateScreenMaskBitmap(std::uint32_t destination, std::int32_t x, std::int32_t y,
                                  std::uint32_t source, std::uint32_t mask, std::uint32_t level) {
  const bool masked = mask != kNoMaskBitmap;
  if (destination == source || (masked && destination == mask)) return kBodyBadDestination;
  ImageDescriptor from;
  ImageDescriptor second;
  if (!LookUpBitmap(source, &from)) return kBodyBadSource;
  // Unlike in MaskedTransferBitmap, a mask that was asked for must exist; only kNoMaskBitmap means
  // none.
  if (masked && !LookUpBitmap(mask, &second)) return kScreenMaskMissing;
  const ScreenSize screen = GetBodyScreenSize();
  ImageDescriptor to;
  if (!MakeBitmap(destination, screen.width, screen.height, kPixel8, &to))
    return kBodyBadDestination;
  const std::uint32_t code =
      ExtractAlphaIntoMask(to, x, y, from, masked ? &second : nullptr, level);
  // Only the format mismatch is reported; other codes from the extraction end as success, with the
  // destination already made.
  return code == kImagePairNotAllowed ? kScreenMaskFormats : kResultOk;
}

std::uint32_t InvertGrayBitmap(std::uint32_t bitmap) {
  ImageDescriptor image;
  // The image codes serve here as plain numbers, so their names do not describe the case: this one
  // reports a missing bitmap, as kImageFormatsDiffer reports a missing source in CreateGrayBitmap.
  if (!LookUpBitmap(bitmap, &image)) return kImageEmptyBitmap;
  if (image.format != kPixel8) return kImageWrongMaskFormat;
  InvertMask8(image);
  return kImageOk;
}

std::uint32_t CreateGrayBitmap(std::uint32_t destination, std::uint32_t source) {
  if (destination == source) return kImageDestinationFormat;
  ImageDescriptor from;
  if (!LookUpBitmap(source, &from)) return kImageFormatsDiffer;
  ImageDescriptor to;
  if (!MakeBitmap(destination, from.width, from.height, kPixel8, &to))
    return kImageDestinationFormat;
  LuminanceTo8(to, from);
  return kImageOk;
}

}  // namespace kve

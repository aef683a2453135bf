/*
 * Copies pixels between numbered bitmaps, either into an existing destination or into one made for
 * the purpose. Functions that make the destination read the source's descriptor first, because it
 * supplies the format, and refuse a destination equal to the source. The others need both bitmaps
 * to exist and test the destination first. The pixel work is left to the row copy, compose and
 * alpha routines.
 */
#include "graphics/bodies/copy_bodies.h"

#include <algorithm>

#include "graphics/bodies/bitmap_management.h"
#include "graphics/bodies/body_bitmaps.h"
#include "graphics/compose.h"
#include "graphics/graphic_mngr.h"
#include "graphics/image_result.h"
#include "graphics/kernels/channel_kernels.h"

namespace kve {
namespace {

constexpr std::uint32_t kClearFirst = 0x80000000;

// The last column or row of a run of length count from start, kept within 32 bits.
std::int32_t RunEnd(std::int32_t start, std::int32_t count) {
  // The sum is formed in 64 bits: start 2147483647 with count 2 ends at 2147483648, which is
  // clamped to 2147483647 where 32 bits would overflow.
  const std::int64_t end = std::int64_t{start} + count - 1;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(end, INT32_MIN, INT32_MAX));
}

// -v with wrapping, as the source's origin seen from the destination.
std::int32_t Negated(std::int32_t v) {
  // Unsigned subtraction keeps this defined for INT32_MIN, which maps to itself.
  return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(v));
}

}  // namespace

std::uint32_t CopyBitmapAlphaWithColor(std::uint32_t destination, std::uint32_t source,
                                       std::uint32_t colour) {
  ImageDescriptor to;
  ImageDescriptor from;
  if (!LookUpBitmap(destination, &to)) return 1;
  if (!LookUpBitmap(source, &from)) return 2;
  CopyAlphaWithColor(to, from, colour);
  return 0;
}

std::uint32_t DuplicateBitmap(std::uint32_t destination, std::uint32_t source) {
  ImageDescriptor from;
  if (!LookUpBitmap(source, &from)) return 2;
  ImageDescriptor to;
  // The equality test must stay ahead of MakeBitmap, which would free the pixels that the source
  // descriptor still refers to.
  if (destination == source || !MakeBitmap(destination, from.width, from.height, from.format, &to))
    return 1;
  CopyRows(to, from);
  std::int32_t offset[2];
  // The draw offset is not part of what MakeBitmap is given, so it is carried over separately.
  GetBitmapDrawOffset(offset, source);
  SetBitmapDrawOffset(destination, offset[0], offset[1]);
  return 0;
}

std::uint32_t CopyBitmapRange(std::uint32_t destination, std::uint32_t source, std::int32_t x,
                              std::int32_t y, std::int32_t width, std::int32_t height) {
  const std::uint32_t number = destination & ~kClearFirst;
  ImageDescriptor from;
  if (!LookUpBitmap(source, &from)) return 2;
  if (width == 0 || height == 0) return 3;
  ImageDescriptor to;
  // The comparison uses the number without bit 31, so destination 0x80000005 with source 5 is
  // refused too. The sign tests come before the unsigned casts, which would turn -1 into a huge
  // side.
  if (number == source || width < 0 || height < 0 ||
      std::uint64_t(width) * std::uint64_t(height) > kMaxBitmapPixels ||
      !MakeBitmap(number, std::uint64_t(width), std::uint64_t(height), from.format, &to)) {
    return 1;
  }
  // Placing the source's origin at (-x, -y) brings its pixel (x, y) to the destination's corner:
  // with x = 10, source column 10 lands in column 0.
  ComposeAt(to, Negated(x), Negated(y), from, kComposeCopy, 0);
  return 0;
}

std::uint32_t TransferBitmapRect(std::uint32_t destination, std::int32_t dx, std::int32_t dy,
                                 std::uint32_t source, std::int32_t sx, std::int32_t sy,
                                 std::int32_t width, std::int32_t height) {
  ImageDescriptor to;
  ImageDescriptor from;
  if (!LookUpBitmap(destination, &to)) return 1;
  if (!LookUpBitmap(source, &from)) return 2;
  if (width == 0 || height == 0) return 3;
  // The rectangle's ends are inclusive: sx = 5 with width 3 covers columns 5 to 7. With sx = -2
  // and width 5, clipping leaves columns 0 to 2, and these are drawn from dx, not from dx + 2.
  const PixelRect range{sx, sy, RunEnd(sx, width), RunEnd(sy, height)};
  if (!ClipDescriptorToRect(&from, range)) return 0;
  ComposeAt(to, dx, dy, from, kComposeCopy, 0);
  return 0;
}

std::uint32_t ComposeBitmapAt(std::uint32_t destination, std::int32_t x, std::int32_t y,
                              std::uint32_t source, std::uint32_t op, std::uint32_t level) {
  ImageDescriptor to;
  ImageDescriptor from;
  if (!LookUpBitmap(destination, &to)) return 1;
  if (!LookUpBitmap(source, &from)) return 2;
  switch (ComposeAt(to, x, y, from, op, level)) {
    case kImageOk:
      return 0;
    case kImagePairNotAllowed:
      return 3;
    case kImageUnknownOperation:
      return 4;
    case kImageLevelTooHigh:
      return 5;
    case kImageNoOverlap:
      return 6;
    default:
      return 7;
  }
}

}  // namespace kve

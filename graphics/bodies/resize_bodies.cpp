/*
 * Resizes and mirrors numbered bitmaps, handing the pixel work to the stretch and shrink routines
 * except for the mirror, which copies pixels itself. Bitmap numbers become descriptors first, and
 * bad input is answered with a code before any pixel is drawn. The stretched, half-size and
 * mirrored copies create their destination from the source's size and format, and so refuse a
 * destination equal to the source.
 */
#include "graphics/bodies/resize_bodies.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/numeric/rounding.h"
#include "graphics/bodies/bitmap_management.h"
#include "graphics/bodies/body_bitmaps.h"
#include "graphics/geometry/affine_blit.h"
#include "graphics/image_result.h"
#include "graphics/kernels/shrink_kernels.h"
#include "graphics/resampling/bicubic_stretch.h"
#include "graphics/resampling/centred_stretch.h"

namespace kve {
namespace {

constexpr ResultCode kHalfSizeTooSmall = 0x80000006;
constexpr ResultCode kMirrorDirectionRefused = 0x80000016;
// The stretch's scale base: a hair above 1.0, so that an exact fit never falls a pixel short.
constexpr double kStretchScaleBase = 65540.0;
constexpr double kFitMarginTolerance = 1.0 / 16384;

// Gives the inclusive last coordinate, so start 10 with count 5 ends at 14. The sum is made in 64
// bits because it can leave the 32-bit range.
std::int32_t RunEnd(std::int32_t start, std::int32_t count) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(std::int64_t{start} + count - 1, INT32_MIN, INT32_MAX));
}

// Stretching 50 pixels to 100 gives trunc(100 x 65540 / 50) = 131080, where the exact 16.16 ratio
// is 131072. The cap matters because converting a larger double to 32 bits is undefined.
std::uint32_t StretchScale(std::int32_t to, std::int32_t from) {
  return static_cast<std::uint32_t>(
      std::min(std::trunc(to * kStretchScaleBase / from), 4294967295.0));
}

// A 16.16 value of a whole pixel count, wrapping as the shift does.
std::int32_t Fixed(std::int32_t v) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) << 16);
}

// The margin that centres a length of used pixels in total pixels, snapped to whole pixels.
std::uint32_t FitMargin(std::uint32_t total, double used) {
  // Half the spare length, rounded down: 75 used of 100 leaves 12.5, so the margin is 12.
  return static_cast<std::uint32_t>(
      std::floor(RoundWithinToleranceDouble((total - used) * 0.5, kFitMarginTolerance)));
}

}  // namespace

std::uint32_t StretchBitmapRange(std::uint32_t destination, std::int32_t dx, std::int32_t dy,
                                 std::int32_t dw, std::int32_t dh, std::uint32_t source,
                                 std::int32_t sx, std::int32_t sy, std::int32_t sw,
                                 std::int32_t sh) {
  ImageDescriptor to;
  ImageDescriptor from;
  if (!LookUpBitmap(destination, &to)) return 1;
  if (!LookUpBitmap(source, &from)) return 2;
  if (dw < 2 || dh < 2) return 5;
  if (sw < 2 || sh < 2) return 6;
  // Only the drawing area is clipped; the scales below still use the full dw and dh, so a
  // rectangle partly outside keeps its magnification.
  if (!ClipDescriptorToRect(&to, PixelRect{dx, dy, RunEnd(dx, dw), RunEnd(dy, dh)})) return 0;
  switch (StretchImageRange(to, from, Fixed(sx), Fixed(sy), Fixed(sw), Fixed(sh),
                            StretchScale(dw, sw), StretchScale(dh, sh))) {
    case kImagePairNotAllowed:
      return 8;
    case kImageZeroScale:
      return 7;
    case kImageStretchTooSmall:
      return 6;
    default:
      return 0;
  }
}

std::uint32_t CreateStretchedBitmap(std::uint32_t destination, std::uint32_t source,
                                    std::uint32_t rate_x, std::uint32_t rate_y, bool interpolate) {
  ImageDescriptor from;
  if (!LookUpBitmap(source, &from)) return 2;
  if (from.format != kPixel24 && from.format != kPixel32) return 3;
  // The product is taken in 64 bits so that it cannot wrap before the shift. Rate 0x8000 turns 101
  // pixels into 50.
  const std::uint64_t width = (std::uint64_t{from.width} * rate_x) >> 16;
  const std::uint64_t height = (std::uint64_t{from.height} * rate_y) >> 16;
  if (width == 0 || height == 0) return 4;
  ImageDescriptor to;
  // MakeBitmap is reached only when the first two tests pass, so their refusal leaves the
  // destination as it was.
  if (destination == source || width * height > kMaxBitmapPixels ||
      !MakeBitmap(destination, width, height, from.format, &to)) {
    return 1;
  }
  StretchTrueColor(to, from, rate_x, rate_y, interpolate);
  return 0;
}

void StretchTrueColor(const ImageDescriptor& destination, const ImageDescriptor& source,
                      std::uint32_t rate_x, std::uint32_t rate_y, bool interpolate) {
  if (interpolate) {
    StretchCentredFiltered(destination, source, rate_x, rate_y);
  } else {
    StretchCentredPoint(destination, source, rate_x, rate_y);
  }
}

ResultCode FitBitmapKeepingAspect(std::uint32_t destination, std::uint32_t source) {
  ImageDescriptor to;
  ImageDescriptor from;
  if (!LookUpBitmap(destination, &to)) return kBodyBadDestination;
  if (!LookUpBitmap(source, &from)) return kBodyBadSource;
  // Clearing comes first so that the bars beside the picture are blank; the empty test after it
  // keeps the divisions from meeting a zero side.
  ClearRect(to, nullptr);
  if (to.width == 0 || to.height == 0 || from.width == 0 || from.height == 0) return kResultOk;
  const double height_ratio = static_cast<double>(to.height) / from.height;
  const double width_ratio = static_cast<double>(to.width) / from.width;
  PixelRect area;
  RectFromDescriptor(&area, to);
  double ratio = width_ratio;
  // The smaller ratio is the largest at which both sides fit. A 100 x 100 source in a 200 x 100
  // destination has ratios 2 and 1, takes 1, and with a margin of 50 covers columns 50 to 149.
  if (height_ratio < width_ratio) {
    ratio = height_ratio;
    const std::uint32_t margin = FitMargin(to.width, from.width * ratio);
    area.left = static_cast<std::int32_t>(margin);
    area.right = static_cast<std::int32_t>(to.width - 1 - margin);
  } else {
    const std::uint32_t margin = FitMargin(to.height, from.height * ratio);
    area.top = static_cast<std::int32_t>(margin);
    area.bottom = static_cast<std::int32_t>(to.height - 1 - margin);
  }
  if (!ClipDescriptorToRect(&to, area)) return kResultOk;
  // The clip has narrowed the destination descriptor to the fitted area, so these halves are the
  // centre of that area, not of the whole bitmap.
  BicubicStretch(to, to.width * 0.5f, to.height * 0.5f, from, from.width * 0.5f, from.height * 0.5f,
                 static_cast<float>(ratio), static_cast<float>(ratio), true);
  return kResultOk;
}

ResultCode CreateHalfSizeBitmap(std::uint32_t destination, std::uint32_t source) {
  if (destination == source) return kBodyBadDestination;
  ImageDescriptor from;
  if (!LookUpBitmap(source, &from)) return kBodyBadSource;
  if (from.width < 2 || from.height < 2) return kHalfSizeTooSmall;
  ImageDescriptor to;
  // Odd sides round up, 5 becoming 3. CreateBitmap returns only a code, so the new descriptor
  // needs its own lookup.
  if (CreateBitmap(destination, (from.width + 1) / 2, (from.height + 1) / 2, from.format) !=
          kResultOk ||
      !LookUpBitmap(destination, &to)) {
    return kBodyBadDestination;
  }
  HalveImage(to, from);
  return kResultOk;
}

ResultCode MirrorBitmap(std::uint32_t destination, std::uint32_t source, std::uint32_t direction) {
  if (destination == source) return kBodyBadDestination;
  ImageDescriptor from;
  if (!LookUpBitmap(source, &from)) return kBodyBadSource;
  ImageDescriptor to;
  if (!MakeBitmap(destination, from.width, from.height, from.format, &to))
    return kBodyBadDestination;
  const std::size_t pixel = from.bytes_per_pixel;
  switch (direction) {
    case kMirrorHorizontal:
      for (std::uint32_t y = 0; y < from.height; ++y) {
        const std::uint8_t* in = from.Row(y);
        // Starts one pixel past the row's end and steps back before each copy, so in a row of
        // three, pixel 0 lands at 2.
        std::uint8_t* out = to.Row(y) + std::size_t{from.width} * pixel;
        for (std::uint32_t x = 0; x < from.width; ++x)
          std::memcpy(out -= pixel, in + x * pixel, pixel);
      }
      return kResultOk;
    case kMirrorVertical:
      for (std::uint32_t y = 0; y < from.height; ++y) {
        // Whole rows move at once; with 4 rows, row 0 goes to row 3.
        std::memcpy(to.Row(from.height - 1 - y), from.Row(y), std::size_t{from.width} * pixel);
      }
      return kResultOk;
    default:
      return kMirrorDirectionRefused;
  }
}

}  // namespace kve

/*
 * Runs the filter, zoom, blur, displacement and tone-curve operations on numbered bitmaps and
 * translates their results into each instruction's own codes. Most of the work follows one path:
 * look up the bitmaps, call the image routine, map its result. The tone-curve effect differs in
 * that it makes its destination from the source's size and format. The curve it names by id is
 * built or deleted through SetToneCurve.
 */
#include "graphics/bodies/effect_bodies.h"

#include "graphics/bodies/body_bitmaps.h"
#include "graphics/filters/filter_image.h"
#include "graphics/filters/gradation_blur.h"
#include "graphics/graphic_mngr.h"
#include "graphics/image_result.h"
#include "graphics/kernels/shrink_kernels.h"
#include "graphics/warps/displacement_warps.h"

namespace kve {
namespace {

constexpr std::uint32_t kLargestShrink = 0x10000;
constexpr ResultCode kToneOpRefused = 0x80000013;
constexpr ResultCode kToneLevelRefused = 0x80000014;
constexpr ResultCode kToneFormatRefused = 0x80000011;
constexpr ResultCode kToneCurveUnknown = 0x8000000F;
constexpr ResultCode kToneMonoLevelRefused = 0x80000015;

}  // namespace

std::uint32_t FilterBitmap(std::uint32_t destination, std::uint32_t source, std::uint32_t type,
                           std::uint32_t colour, std::uint32_t level) {
  ImageDescriptor to;
  ImageDescriptor from;
  if (!LookUpBitmap(destination, &to)) return 1;
  if (!LookUpBitmap(source, &from)) return 2;
  // Every failure of the filter is folded into 6, so the caller cannot tell a bad type from a bad
  // level.
  return FilterImage(to, from, type, colour, level, true) == kImageOk ? 0 : 6;
}

std::uint32_t ZoomSplatBitmap(std::uint32_t destination, std::uint32_t source,
                              std::uint32_t shrink_x, std::uint32_t shrink_y, std::uint32_t level) {
  ImageDescriptor to;
  ImageDescriptor from;
  if (!LookUpBitmap(destination, &to)) return 1;
  if (!LookUpBitmap(source, &from)) return 2;
  // Both limits are inclusive: a shrink of 0x10000 and a level of 256 pass, 0x10001 and 257 do
  // not. They are tested here because the result of the zoom is not looked at.
  if (shrink_x > kLargestShrink || shrink_y > kLargestShrink) return 4;
  if (level > 256) return 5;
  ZoomSplatImage(to, from, shrink_x, shrink_y, level);
  return 0;
}

std::uint32_t GradationBlurBitmap(std::uint32_t destination, std::uint32_t source,
                                  std::uint32_t type, std::uint32_t level) {
  ImageDescriptor to;
  ImageDescriptor from;
  if (!LookUpBitmap(destination, &to)) return 1;
  if (!LookUpBitmap(source, &from)) return 2;
  // The lookups above own codes 1 and 2, so the results of the blur start at 3.
  switch (GradationBlur(to, from, type, level)) {
    case kImageOk:
      return 0;
    case kImageFormatOrSizeDiffer:
      return 3;
    case kImageGradientType:
      return 4;
    case kImageLevelTooHigh:
      return 5;
    default:
      return 6;
  }
}

std::uint32_t DisplaceBitmapByVectorMaps(std::uint32_t destination, std::uint32_t source,
                                         std::uint32_t first_map, std::uint32_t second_map,
                                         std::uint32_t level, bool interpolate) {
  ImageDescriptor to;
  ImageDescriptor from;
  ImageDescriptor first;
  ImageDescriptor second;
  if (!LookUpBitmap(destination, &to)) return 1;
  if (!LookUpBitmap(source, &from)) return 2;
  if (!LookUpBitmap(first_map, &first)) return 4;
  // Without a second map its descriptor is never filled, and a null pointer goes to the warp in
  // its place. Any other number must name an existing bitmap, or the call ends with 6 before a
  // pixel is drawn.
  const bool two_maps = second_map != kNoSecondMap;
  if (two_maps && !LookUpBitmap(second_map, &second)) return 6;
  // These codes fill the gaps left by the lookups, which use 1, 2, 4 and 6, so each number still
  // has one meaning.
  switch (DisplaceThroughVectorMaps(to, from, first, two_maps ? &second : nullptr, level,
                                    interpolate)) {
    case kImageOk:
      return 0;
    case kImagePairNotAllowed:
      return 3;
    case kImageLevelTooHigh:
      return 8;
    case kImageVectorMapSize:
      return 5;
    default:
      return 7;
  }
}

ResultCode ApplyToneCurveEffect(std::uint32_t destination, std::uint32_t source,
                                std::uint32_t mono_colour, std::uint32_t mono_level,
                                std::uint32_t curve_id, std::uint32_t overlay_colour,
                                std::uint32_t op, std::uint32_t level) {
  // This has to come before MakeBitmap, which would free the source's pixels while its descriptor
  // is still in use.
  if (destination == source) return kBodyBadDestination;
  ImageDescriptor from;
  if (!LookUpBitmap(source, &from)) return kBodyBadSource;
  ImageDescriptor to;
  if (!MakeBitmap(destination, from.width, from.height, from.format, &to))
    return kBodyBadDestination;
  // The destination is already a new bitmap at this point, so its former pixels are gone even when
  // one of the refusal codes below is returned.
  switch (ApplyToneCurve(to, from, mono_colour, mono_level, curve_id, overlay_colour, op, level)) {
    case kImageOk:
      return kResultOk;
    case kImageUnknownOperation:
      return kToneOpRefused;
    case kImageLevelTooHigh:
      return kToneLevelRefused;
    case kImageFormatsDiffer:
      return kToneFormatRefused;
    case kImageNoSuchSlot:
      return kToneCurveUnknown;
    case kImageMonoLevel:
      return kToneMonoLevelRefused;
    default:
      return kBodyUnexpected;
  }
}

ResultCode SetToneCurve(std::uint32_t curve_id, const ToneCurvePoint* via_points) {
  // A null pointer asks for the curve to be deleted. Otherwise the pointer must lead to at least
  // three points, which are copied into a local array of exactly that size.
  if (via_points != nullptr) {
    const ToneCurvePoint points[3] = {via_points[0], via_points[1], via_points[2]};
    // Any failure to build is reported as a via-point error, whatever its cause.
    return BuildToneCurve(curve_id, points) == kImageOk ? kResultOk : kImageViaPoint;
  }
  DCGraphicMngr* manager = GetGraphicMngr();
  // A missing manager gives the same code as a failed deletion, and the null test must come first
  // to guard the call.
  if (manager == nullptr || manager->DeleteToneCurve(curve_id) != kImageOk)
    return kToneCurveUnknown;
  return kResultOk;
}

}  // namespace kve

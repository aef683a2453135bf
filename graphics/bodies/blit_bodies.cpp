/*
 * Resolves bitmap numbers to descriptors and draws one bitmap into another through a geometric
 * transform. The drawing functions look up the destination first and the source second, so when
 * both are missing the destination's code is returned. The two affine forms share one runner and
 * differ only in the entry they hand it. Point projection touches no bitmap and works on plain
 * 16.16 numbers.
 */
#include "graphics/bodies/blit_bodies.h"

#include "graphics/bodies/body_bitmaps.h"
#include "graphics/geometry/affine_blit.h"
#include "graphics/geometry/perspective_scale.h"
#include "graphics/geometry/quad_spans.h"
#include "graphics/image_result.h"

namespace kve {
namespace {

using AffineEntry = std::uint32_t (*)(const ImageDescriptor&, std::int32_t, std::int32_t,
                                      const ImageDescriptor&, std::int32_t, std::int32_t,
                                      std::int32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                                      bool, bool, KernelForm);

// The entry parameter picks the drawing routine, so both affine bodies keep the same lookup order
// and the same codes. A routine added here must have exactly the AffineEntry signature.
std::uint32_t RunAffine(AffineEntry entry, std::uint32_t destination, std::int32_t destination_x,
                        std::int32_t destination_y, std::uint32_t source, std::int32_t source_x,
                        std::int32_t source_y, std::int32_t angle, std::uint32_t scale_x,
                        std::uint32_t scale_y, std::uint32_t level, bool interpolate) {
  ImageDescriptor to;
  ImageDescriptor from;
  if (!LookUpBitmap(destination, &to)) return 1;
  if (!LookUpBitmap(source, &from)) return 2;
  const std::uint32_t code =
      entry(to, destination_x, destination_y, from, source_x, source_y, angle, scale_x, scale_y,
            level, interpolate, true, KernelForm::kSse2);
  // Only a zero scale is told apart; any other result of the entry is reported as 0.
  return code == kImageZeroScale ? 3 : 0;
}

// Multiplies v by the 16.16 scale for z and shifts the fraction away. With v = 0x20000 (2.0) and a
// scale of 0x8000 (0.5) the product is 0x100000000, which gives 0x10000 (1.0). The product needs
// 64 bits, and the shift rounds negative values down, not towards zero.
std::int32_t Project(std::int32_t v, std::int32_t z, std::int32_t distance) {
  std::int32_t scale = 0;
  CalcPerspectiveScale(&scale, z, distance);
  return static_cast<std::int32_t>((std::int64_t{v} * scale) >> 16);
}

}  // namespace

std::uint32_t AffineBlitBitmap(std::uint32_t destination, std::int32_t destination_x,
                               std::int32_t destination_y, std::uint32_t source,
                               std::int32_t source_x, std::int32_t source_y, std::int32_t angle,
                               std::uint32_t scale_x, std::uint32_t scale_y, std::uint32_t level,
                               bool interpolate) {
  return RunAffine(AffineBlit, destination, destination_x, destination_y, source, source_x,
                   source_y, angle, scale_x, scale_y, level, interpolate);
}

std::uint32_t AffineBlitBitmapOver(std::uint32_t destination, std::int32_t destination_x,
                                   std::int32_t destination_y, std::uint32_t source,
                                   std::int32_t source_x, std::int32_t source_y, std::int32_t angle,
                                   std::uint32_t scale_x, std::uint32_t scale_y,
                                   std::uint32_t level, bool interpolate) {
  return RunAffine(AffineBlitOver, destination, destination_x, destination_y, source, source_x,
                   source_y, angle, scale_x, scale_y, level, interpolate);
}

std::uint32_t RotateZoomBitmap(std::uint32_t destination, std::uint32_t source, std::uint32_t scale,
                               std::int32_t angle) {
  ImageDescriptor to;
  ImageDescriptor from;
  if (!LookUpBitmap(destination, &to)) return 1;
  if (!LookUpBitmap(source, &from)) return 2;
  // The default branch covers success together with results that have no code of their own.
  switch (RotateZoomAboutCentre(to, from, scale, angle)) {
    case kImagePairNotAllowed:
      return 3;
    case kImageZeroScale:
      return 4;
    default:
      return 0;
  }
}

ResultCode DrawBitmap3D(std::uint32_t destination, std::uint32_t source,
                        const QuadTransform& transform, std::uint32_t op, std::uint32_t level) {
  ImageDescriptor to;
  ImageDescriptor from;
  if (!LookUpBitmap(destination, &to)) return kBodyBadDestination;
  if (!LookUpBitmap(source, &from)) return kBodyBadSource;
  // The returned code tells whether both bitmaps were found, not how the drawing went.
  DrawQuad3D(to, from, transform, op, level);
  return kResultOk;
}

ResultCode ProjectLogicalPoint(std::int32_t* out, const std::int32_t* point,
                               std::int32_t distance_x, std::int32_t distance_y) {
  // The output may be the point itself: this write replaces only x, which the next line does not
  // read.
  out[0] = Project(point[0], point[2], distance_x);
  out[1] = Project(point[1], point[2], distance_y);
  return kResultOk;
}

}  // namespace kve

// imageop's rows for the displacement warps, the transition masks and rain kernels, the 3-D
// quads, the bicubic stretch, the affine blit and its entry points, and the centred stretches.
// Floats are given with a decimal point; the distance map's factor table as @FILE.
#include "graphics/geometry/affine_blit.h"
#include "graphics/geometry/quad_spans.h"
#include "graphics/resampling/bicubic_stretch.h"
#include "graphics/resampling/centred_stretch.h"
#include "graphics/warps/displacement_warps.h"
#include "graphics/warps/transition_masks.h"
#include "tools/imageop/image_op_arguments.h"

namespace kve::tools::imageop {
namespace {

// Script floats are parsed as double, because that is the type ParseArgument handles, and are
// narrowed here at the call. A value such as 0.1 is thus rounded to double first and to float
// second.
float F(double v) { return static_cast<float>(v); }

// DrawQuad3D and DrawQuadSpans both build their transform here, so the two rows read the same
// script values in the same way.
QuadTransform Transform(std::int32_t position_x, std::int32_t position_y, std::int32_t anchor_x,
                        std::int32_t anchor_y, std::uint32_t scale_x, std::uint32_t scale_y,
                        std::int32_t translate_x, std::int32_t translate_y,
                        std::int32_t translate_z, std::int32_t pitch, std::int32_t heading,
                        std::int32_t bank, std::uint32_t order, std::int32_t distance) {
  // The fourteen values are matched to the struct's fields by position alone. Many neighbours
  // share a type, so a swapped pair, or a reordered field in QuadTransform, would still compile
  // and would quietly give another quad.
  return {position_x,  position_y,  anchor_x, anchor_y, scale_x, scale_y, translate_x,
          translate_y, translate_z, pitch,    heading,  bank,    order,   distance};
}

// An affine blit row: (destination, destination anchor, source, source anchor, angle, scales,
// level, interpolate, parallel).
template <std::uint32_t (*kBlit)(const ImageDescriptor&, std::int32_t, std::int32_t,
                                 const ImageDescriptor&, std::int32_t, std::int32_t, std::int32_t,
                                 std::uint32_t, std::uint32_t, std::uint32_t, bool, bool,
                                 KernelForm)>
ImageOpRow Blit(std::string_view name) {
  // The lambda's parameters set the order in which a script gives its arguments. Anchors and angle
  // are signed, while scales and level are unsigned, so a negative scale is rejected during
  // parsing.
  return Op(name, [](const Bitmap& destination, std::int32_t x, std::int32_t y,
                     const Bitmap& source, std::int32_t source_x, std::int32_t source_y,
                     std::int32_t angle, std::uint32_t scale_x, std::uint32_t scale_y,
                     std::uint32_t level, bool interpolate, bool parallel) {
    // Both flags come from the script, but the kernel form is fixed to SSE2. The two flags are
    // adjacent bools, so swapping them would not be caught by the compiler.
    return kBlit(destination, x, y, source, source_x, source_y, angle, scale_x, scale_y, level,
                 interpolate, parallel, KernelForm::kSse2);
  });
}

// A sampler row: prints the sampled pixel.
template <std::uint32_t (*kSample)(const ImageDescriptor&, const ResampleBox&, std::uint32_t,
                                   std::uint32_t, KernelForm)>
ImageOpRow Sampler(std::string_view name) {
  // The box is given as two plain numbers and put together in the call, so no argument type of its
  // own is needed for it. The sampler has no destination: its result is the returned pixel.
  return Op(name, [](const Bitmap& source, std::uint32_t box_width, std::uint32_t box_height,
                     std::uint32_t u, std::uint32_t v) {
    return kSample(source, {box_width, box_height}, u, v, KernelForm::kSse2);
  });
}

// The list is created once, on the first call, and is constant from then on. The names are the
// strings a script refers to, so renaming one breaks the scripts that use it.
const std::vector<ImageOpRow>& Rows() {
  static const std::vector<ImageOpRow> rows = {
      // Warps; the second map may be `none`.
      Op("DisplaceThroughVectorMaps",
         [](const Bitmap& destination, const Bitmap& source, const Bitmap& map,
            const OptionalBitmap& second, std::uint32_t level, bool interpolate) {
           // When the second map is given as `none`, an empty OptionalBitmap arrives here and
           // get() passes that on. The first map is a plain Bitmap, for which `none` is not
           // accepted.
           return DisplaceThroughVectorMaps(destination, source, map, second.get(), level,
                                            interpolate);
         }),
      Op("DisplaceThroughDistanceMap",
         [](const Bitmap& destination, const Bitmap& window, const Bitmap& whole, const Bitmap& map,
            const Table& factors, bool interpolate) {
           // The length passed with the pointer counts u32 values and not bytes: a factor file of
           // 1024 bytes gives 256. A table given as `none` arrives with a length of 0.
           return DisplaceThroughDistanceMap(destination, window, whole, map, factors.values.data(),
                                             static_cast<std::uint32_t>(factors.values.size()),
                                             interpolate);
         }),
      // Transition masks and rain kernels.
      Op("TransitionMaskToAlpha",
         [](const Bitmap& destination, const Bitmap& source, const Bitmap& mask,
            std::uint32_t shift, std::uint32_t level) {
           TransitionMaskToAlpha(destination, source, mask, shift, level);
         }),
      Op("DrawThroughTransitionMask",
         [](const Bitmap& destination, const Bitmap& source, const Bitmap& mask,
            std::uint32_t shift, std::uint32_t level, std::uint32_t transparency) {
           DrawThroughTransitionMask(destination, source, mask, shift, level, transparency);
         }),
      Op("MaskedCompose32", [](const Bitmap& destination, const Bitmap& source,
                               const Bitmap& mask) { MaskedCompose32(destination, source, mask); }),
      Op("MaskedComposeOnto24",
         [](const Bitmap& destination, const Bitmap& source, const Bitmap& mask,
            std::uint32_t level) { MaskedComposeOnto24(destination, source, mask, level); }),
      // 3-D quads: the transform's fields in order (position, anchor, scales, translation,
      // pitch, heading, bank, rotation order, distance).
      Op("DrawQuad3D",
         [](const Bitmap& destination, std::int32_t x, std::int32_t y, const Bitmap& source,
            std::int32_t anchor_x, std::int32_t anchor_y, std::uint32_t scale_x,
            std::uint32_t scale_y, std::int32_t tx, std::int32_t ty, std::int32_t tz,
            std::int32_t pitch, std::int32_t heading, std::int32_t bank, std::uint32_t order,
            std::int32_t distance, std::uint32_t op, std::uint32_t level) {
           // The script names the destination position before the source, but the function wants
           // both images first and the position inside the transform. The arguments are therefore
           // reordered here and not passed straight through.
           DrawQuad3D(destination, source,
                      Transform(x, y, anchor_x, anchor_y, scale_x, scale_y, tx, ty, tz, pitch,
                                heading, bank, order, distance),
                      op, level);
         }),
      // The sprite path: the quad built for the destination, drawn with an x offset.
      Op("DrawQuadSpans",
         [](const Bitmap& destination, std::int32_t x, std::int32_t y, const Bitmap& source,
            std::int32_t anchor_x, std::int32_t anchor_y, std::uint32_t scale_x,
            std::uint32_t scale_y, std::int32_t tx, std::int32_t ty, std::int32_t tz,
            std::int32_t pitch, std::int32_t heading, std::int32_t bank, std::uint32_t order,
            std::int32_t distance, std::int32_t x_offset, std::uint32_t op, std::uint32_t level,
            bool parallel) {
           // The work runs in three steps that depend on each other: the transform fills the quad,
           // the quad is turned into a span table, and the table is drawn. The quad is declared
           // without an initialiser, so Transform3DQuad has to come before its first use.
           Quad quad;
           Transform3DQuad(&quad, source,
                           Transform(x, y, anchor_x, anchor_y, scale_x, scale_y, tx, ty, tz, pitch,
                                     heading, bank, order, distance));
           // The span table and the first index are both outputs of BuildQuadSpans and are passed
           // to DrawQuadSpans together. They belong to one build and must not be mixed with those
           // of another quad.
           std::vector<QuadSpan> table;
           std::int32_t first = 0;
           // The spans are built against the destination's height, so the table must be drawn onto
           // that same destination. The x offset plays no part in the build and is applied when
           // drawing.
           const std::uint32_t built =
               BuildQuadSpans(&table, &first, nullptr, quad, destination.descriptor.height);
           // A result of 0 skips the drawing, so a table that was not built is never read and the
           // destination is left as it was.
           if (built) {
             DrawQuadSpans(destination, source, table.data(),
                           static_cast<std::uint32_t>(table.size()), first, x_offset, op, level,
                           parallel);
           }
           // The row reports the outcome of the build and not of the drawing, so 0 tells a script
           // that nothing was drawn.
           return built;
         }),
      Op("BicubicStretch",
         [](const Bitmap& destination, double x, double y, const Bitmap& source, double source_x,
            double source_y, double scale_x, double scale_y, bool parallel) {
           // All six coordinates and scales pass through F, and each needs a decimal point in the
           // script: 2.0 is accepted and 2 is not.
           return BicubicStretch(destination, F(x), F(y), source, F(source_x), F(source_y),
                                 F(scale_x), F(scale_y), parallel);
         }),
      Op("BicubicStretchRows",
         [](const Bitmap& destination, double x, double y, const Bitmap& source, double source_x,
            double source_y, double scale_x, double scale_y) {
           // This row takes the arguments of BicubicStretch without the parallel flag and yields
           // no result value.
           BicubicStretchRows(destination, F(x), F(y), source, F(source_x), F(source_y), F(scale_x),
                              F(scale_y));
         }),
      // The affine blit and its entry points.
      Blit<AffineBlit>("AffineBlit"),
      Blit<AffineBlitOver>("AffineBlitOver"),
      Op("GetTrivialBlitWindow",
         [](const Bitmap& destination, std::int32_t x, std::int32_t y, const Bitmap& source,
            std::int32_t source_x, std::int32_t source_y, std::int32_t angle, std::uint32_t scale_x,
            std::uint32_t scale_y) {
           // The null first argument means that no output is collected from the call. The row is
           // there for the return value alone.
           return GetTrivialBlitWindow(nullptr, destination, x, y, source, source_x, source_y,
                                       angle, scale_x, scale_y);
         }),
      Op("CopyWindowWithLevel",
         [](const Bitmap& destination, const Bitmap& window, std::uint32_t level) {
           CopyWindowWithLevel(destination, window, level);
         }),
      Op("DarkenCopyRows", [](const Bitmap& destination, const Bitmap& source,
                              std::uint32_t level) { DarkenCopyRows(destination, source, level); }),
      Op("StretchImageRange",
         [](const Bitmap& destination, const Bitmap& source, std::int32_t x, std::int32_t y,
            std::int32_t width, std::int32_t height, std::uint32_t scale_x, std::uint32_t scale_y) {
           // The range is given as a corner and a size, all signed, and is passed on unchecked by
           // this row. Limits on it are a matter for the function.
           return StretchImageRange(destination, source, x, y, width, height, scale_x, scale_y);
         }),
      Op("RotateZoomImage",
         [](const Bitmap& destination, const Bitmap& source, std::uint32_t scale,
            std::int32_t angle, std::int32_t source_x, std::int32_t source_y) {
           return RotateZoomImage(destination, source, scale, angle, source_x, source_y);
         }),
      Op("RotateZoomAboutCentre",
         [](const Bitmap& destination, const Bitmap& source, std::uint32_t scale,
            std::int32_t angle) {
           // RotateZoomImage above takes a source point as well. Here there is none to give, so
           // the script line ends after the angle.
           return RotateZoomAboutCentre(destination, source, scale, angle);
         }),
      // Centred stretches and their filters.
      Op("StretchCentredPoint",
         [](const Bitmap& destination, const Bitmap& source, std::uint32_t rate_x,
            std::uint32_t rate_y) { StretchCentredPoint(destination, source, rate_x, rate_y); }),
      Op("StretchCentredFiltered",
         [](const Bitmap& destination, const Bitmap& source, std::uint32_t rate_x,
            std::uint32_t rate_y) { StretchCentredFiltered(destination, source, rate_x, rate_y); }),
      Op("SampleBilinear8",
         [](const Bitmap& source, std::uint32_t box_width, std::uint32_t box_height,
            std::uint32_t u, std::uint32_t v) {
           // This row is written out and not made with Sampler, since that helper passes a
           // KernelForm after the coordinates and this call has none.
           return SampleBilinear8(source, {box_width, box_height}, u, v);
         }),
      Sampler<SampleArea>("SampleArea"),
      Sampler<SampleBoxAverage>("SampleBoxAverage"),
      Op("BuildWeightTable", [] { BuildWeightTable(); }),
  };
  return rows;
}

}  // namespace

// The caller gets a view of the static list, not a copy, and it remains valid after the call
// returns.
std::span<const ImageOpRow> GeometryImageOps() { return Rows(); }

}  // namespace kve::tools::imageop

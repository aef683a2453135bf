/*
 * Validates a bicubic stretch, turns its two anchor points and scales into a source start and step
 * per axis, and runs a row kernel over the result. The checked entry point can offer the work to
 * row bands and otherwise runs the kernel itself; the unchecked one goes straight to the kernel.
 * Both share the same preparation and kernel choice.
 */
#include "graphics/resampling/bicubic_stretch.h"

#include "graphics/compose_kernels.h"
#include "graphics/image_result.h"
#include "graphics/row_bands.h"

namespace kve {
namespace {

// Maps destination pixel 0 back into the source. With scale 2, destination_x 100 and source_x 50,
// ix is 0.5 and uo is 50 - 0.5 * 100 = 0, so column 100 samples abscissa 50.
BicubicRows Prepare(const ImageDescriptor& destination, float destination_x, float destination_y,
                    const ImageDescriptor& source, float source_x, float source_y, float scale_x,
                    float scale_y) {
  const auto ix = static_cast<float>(1.0 / static_cast<double>(scale_x));
  const auto iy = static_cast<float>(1.0 / static_cast<double>(scale_y));
  return {destination, source, 0, source_x - ix * destination_x, source_y - iy * destination_y,
          ix,          iy};
}

BicubicRowsKernel RowsOf(KernelForm form) {
  if (form == KernelForm::kScalar) return ScalarBicubicRows();
  return BestComposeKernelKind() >= ComposeKernelKind::kAvx2 ? Avx2BicubicRows()
                                                             : Sse2BicubicRows();
}

}  // namespace

std::uint32_t BicubicStretch(const ImageDescriptor& destination, float destination_x,
                             float destination_y, const ImageDescriptor& source, float source_x,
                             float source_y, float scale_x, float scale_y, bool parallel,
                             KernelForm form) {
  // Negated because every comparison with NaN is false; scale <= 0 would let NaN through.
  if (!(scale_x > 0.0f) || !(scale_y > 0.0f)) return kImageZeroScale;
  if (destination.format != source.format ||
      (source.format != kPixel24 && source.format != kPixel32)) {
    return kImageOk;
  }
  const BicubicRows rows = Prepare(destination, destination_x, destination_y, source, source_x,
                                   source_y, scale_x, scale_y);
  const BicubicRowsKernel kernel = RowsOf(form);
  // When the bands decline, the whole stretch runs here instead.
  if (parallel && RunRowBands(kernel, rows)) return kImageOk;
  kernel(rows);
  return kImageOk;
}

void BicubicStretchRows(const ImageDescriptor& destination, float destination_x,
                        float destination_y, const ImageDescriptor& source, float source_x,
                        float source_y, float scale_x, float scale_y, KernelForm form) {
  RowsOf(form)(Prepare(destination, destination_x, destination_y, source, source_x, source_y,
                       scale_x, scale_y));
}

}  // namespace kve

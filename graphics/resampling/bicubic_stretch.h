// The floating-point resampler: scales a source into a destination with separate horizontal and
// vertical factors, each destination pixel the cubic convolution (a = -1) of the 4 x 4 source
// pixels around its position. The destination centre lands on the source centre. Taps outside
// the source are dropped and the rest renormalised, so edges do not darken; a pixel with no tap
// inside the source is 0. All four bytes are resampled alike.
#pragma once

#include <cstdint>

#include "graphics/image_descriptor.h"
#include "graphics/kernels/kernel_form.h"

namespace kve {

// 19 when a scale (destination pixels per source pixel) is not greater than 0 or NaN; else 0,
// also when the formats are not equal 1 or 2 and nothing was drawn. parallel offers the rows to
// the image job pool; every row is computed exactly as the whole call computes it.
std::uint32_t BicubicStretch(const ImageDescriptor& destination, float destination_x,
                             float destination_y, const ImageDescriptor& source, float source_x,
                             float source_y, float scale_x, float scale_y, bool parallel,
                             KernelForm form = KernelForm::kSse2);
// The per-pixel work on the whole destination, no checks.
void BicubicStretchRows(const ImageDescriptor& destination, float destination_x,
                        float destination_y, const ImageDescriptor& source, float source_x,
                        float source_y, float scale_x, float scale_y,
                        KernelForm form = KernelForm::kSse2);

// The rows in both forms: destination row 0 is row first_row of the whole stretch, whose source
// ordinates start at vo and step by iy (single-precision sums from row 0), abscissas from uo by
// ix per pixel.
struct BicubicRows {
  ImageDescriptor destination;
  ImageDescriptor source;
  std::uint32_t first_row;
  float uo, vo, ix, iy;
};
using BicubicRowsKernel = void (*)(const BicubicRows& rows);
BicubicRowsKernel ScalarBicubicRows();
BicubicRowsKernel Sse2BicubicRows();
// Eight pixels a step; only for processors that run AVX2. The stretch takes it in place of the
// SSE2 form where it can run.
BicubicRowsKernel Avx2BicubicRows();

}  // namespace kve

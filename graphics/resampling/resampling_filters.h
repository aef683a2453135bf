// What the forms of the centred stretch's filters share: the weight table, the run of rows that
// a filtered stretch hands to a form, and the bilinear filter, which is scalar arithmetic in
// both forms.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "graphics/image_library.h"
#include "graphics/resampling/centred_stretch.h"

namespace kve {

// 257 rows of eight u16 lanes; row i holds i.
const LevelRow* ResamplingWeights();

enum class ResampleFilter : std::uint8_t { kBilinear, kArea, kBox };

// The clipped destination area and the 16.16 positions of its top-left pixel and steps.
struct FilteredRun {
  ImageDescriptor destination;
  ImageDescriptor source;
  ResampleBox box;
  ResampleFilter filter;
  std::uint32_t u0, v, dx, dy;
};
using FilteredRowsKernel = void (*)(const FilteredRun& run);
FilteredRowsKernel ScalarFilteredRows();
FilteredRowsKernel Sse2FilteredRows();

using SampleKernel = std::uint32_t (*)(const ImageDescriptor& source, const ResampleBox& box,
                                       std::uint32_t u, std::uint32_t v);
SampleKernel ScalarSampleArea();
SampleKernel Sse2SampleArea();
SampleKernel ScalarSampleBox();
SampleKernel Sse2SampleBox();

namespace resampling {

inline std::uint32_t PixelAt(const ImageDescriptor& source, std::uint64_t column,
                             std::uint64_t row) {
  if (column >= source.width || row >= source.height) return 0;
  std::uint32_t v;
  std::memcpy(&v, source.Row(static_cast<std::uint32_t>(row)) + column * 4, 4);
  return v;
}

inline std::uint32_t Bilinear8(const ImageDescriptor& source, std::uint32_t u, std::uint32_t v) {
  const std::uint64_t c = u >> 16;
  const std::uint64_t r = v >> 16;
  const std::uint32_t fx = (u >> 8) & 0xFF;
  const std::uint32_t fy = (v >> 8) & 0xFF;
  const std::uint32_t p00 = PixelAt(source, c, r);
  const std::uint32_t p10 = PixelAt(source, c + 1, r);
  const std::uint32_t p01 = PixelAt(source, c, r + 1);
  const std::uint32_t p11 = PixelAt(source, c + 1, r + 1);
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const std::uint32_t a = (p00 >> shift) & 0xFF;
    const std::uint32_t b = (p10 >> shift) & 0xFF;
    const std::uint32_t e = (p01 >> shift) & 0xFF;
    const std::uint32_t f = (p11 >> shift) & 0xFF;
    const std::uint32_t top = a * (256 - fx) + b * fx;
    const std::uint32_t bottom = e * (256 - fx) + f * fx;
    out |= ((top * (256 - fy) + bottom * fy) >> 16) << shift;
  }
  return out;
}

// The box of the area filter in 8.8 source units, clipped to the source.
struct AreaBox {
  std::uint64_t left, top, right, bottom, area;
};
// False when the clipped box is empty or its area is 0.
inline bool ClipAreaBox(AreaBox* out, const ImageDescriptor& source, const ResampleBox& box,
                        std::uint32_t u, std::uint32_t v) {
  const std::uint64_t left = u >> 8;
  const std::uint64_t top = v >> 8;
  const std::uint64_t right =
      std::min<std::uint64_t>(left + box.width, std::uint64_t{source.width} << 8);
  const std::uint64_t bottom =
      std::min<std::uint64_t>(top + box.height, std::uint64_t{source.height} << 8);
  if (top >= bottom || left >= right) return false;
  const std::uint64_t area = ((bottom - top) * (right - left)) >> 8;
  if (area == 0) return false;
  *out = {left, top, right, bottom, area};
  return true;
}
// Calls cell(pixel, weight row) for every cell of the box, row after row.
template <typename Cell>
inline void ForEachCell(const ImageDescriptor& source, const AreaBox& b, Cell cell) {
  const LevelRow* weights = ResamplingWeights();
  for (std::uint64_t y = b.top; y < b.bottom;) {
    const std::uint64_t next_y = std::min<std::uint64_t>((y & ~std::uint64_t{255}) + 256, b.bottom);
    const std::uint8_t* row = source.Row(static_cast<std::uint32_t>(y >> 8));
    for (std::uint64_t x = b.left; x < b.right;) {
      const std::uint64_t next_x =
          std::min<std::uint64_t>((x & ~std::uint64_t{255}) + 256, b.right);
      const std::uint64_t k = (((next_x - x) * (next_y - y)) << 8) / b.area;
      // A box clipped to a sliver of a pixel can give a cell more than the whole weight.
      cell(row + (x >> 8) * 4, weights[std::min<std::uint64_t>(k >> 8, 256)]);
      x = next_x;
    }
    y = next_y;
  }
}

// The box of the box-average filter in whole pixels, clipped: columns [c0, c1), rows [r0, r1).
struct PixelBox {
  std::uint64_t c0, r0, c1, r1;
};
inline bool ClipPixelBox(PixelBox* out, const ImageDescriptor& source, const ResampleBox& box,
                         std::uint32_t u, std::uint32_t v) {
  const std::uint64_t c0 = u >> 16;
  const std::uint64_t r0 = v >> 16;
  const std::uint64_t c1 = std::min<std::uint64_t>(c0 + ((box.width + 255) >> 8), source.width);
  const std::uint64_t r1 = std::min<std::uint64_t>(r0 + ((box.height + 255) >> 8), source.height);
  if (c0 >= c1 || r0 >= r1) return false;
  *out = {c0, r0, c1, r1};
  return true;
}

// Runs a filter over the run's rows: each pixel the filter's result at its position.
template <SampleKernel kSample>
void SampleRows(const FilteredRun& run) {
  std::uint32_t v = run.v;
  for (std::uint32_t y = 0; y < run.destination.height; ++y, v += run.dy) {
    std::uint8_t* d = run.destination.Row(y);
    std::uint32_t u = run.u0;
    for (std::uint32_t x = 0; x < run.destination.width; ++x, d += 4, u += run.dx) {
      const std::uint32_t pixel = kSample(run.source, run.box, u, v);
      std::memcpy(d, &pixel, 4);
    }
  }
}

}  // namespace resampling
}  // namespace kve

// The scalar filters of the centred stretch: per-byte sums in plain integers.
#include <algorithm>

#include "graphics/resampling/resampling_filters.h"

namespace kve {
namespace {

// Sums byte times cell weight, with 256 as the whole. A one-pixel box straddling two columns
// equally weights each 128: bytes 200 and 100 give 38400, and >> 8 makes 150.
std::uint32_t Area(const ImageDescriptor& source, const ResampleBox& box, std::uint32_t u,
                   std::uint32_t v) {
  resampling::AreaBox b;
  if (!resampling::ClipAreaBox(&b, source, box, u, v)) return 0;
  std::uint32_t sums[4] = {0, 0, 0, 0};
  resampling::ForEachCell(source, b, [&sums](const std::uint8_t* p, const LevelRow& weight) {
    // The cap keeps each sum >> 8 within a byte; a larger one would spill into the next channel
    // when packed.
    for (int c = 0; c < 4; ++c)
      sums[c] = std::min<std::uint32_t>(sums[c] + p[c] * weight.lane[c], 0xFFFF);
  });
  std::uint32_t out = 0;
  for (int c = 0; c < 4; ++c) out |= (sums[c] >> 8) << (8 * c);
  return out;
}

std::uint32_t Box(const ImageDescriptor& source, const ResampleBox& box, std::uint32_t u,
                  std::uint32_t v) {
  resampling::PixelBox b;
  if (!resampling::ClipPixelBox(&b, source, box, u, v)) return 0;
  const bool every = source.format == kPixel24;
  std::uint64_t colour[3] = {0, 0, 0};
  std::uint64_t alpha = 0;
  std::uint64_t contributing = 0;
  for (std::uint64_t r = b.r0; r < b.r1; ++r) {
    const std::uint8_t* p = source.Row(static_cast<std::uint32_t>(r)) + b.c0 * 4;
    for (std::uint64_t c = b.c0; c < b.c1; ++c, p += 4) {
      // Alpha is added before the skip, so transparent pixels lower the opacity without tinting
      // the colour: one pixel of alpha 255 among three of 0 gives alpha 63 and keeps its own
      // colour.
      alpha += p[3];
      if (!every && p[3] == 0) continue;
      ++contributing;
      for (int i = 0; i < 3; ++i) colour[i] += p[i];
    }
  }
  const std::uint64_t count = (b.c1 - b.c0) * (b.r1 - b.r0);
  // If all pixels are transparent the colour sums are 0, and dividing by 1 yields 0. count cannot
  // be 0, as an empty box has already returned.
  const std::uint64_t divisor = std::max<std::uint64_t>(contributing, 1);
  std::uint32_t out = static_cast<std::uint32_t>(alpha / count) << 24;
  for (int i = 0; i < 3; ++i) out |= static_cast<std::uint32_t>(colour[i] / divisor) << (8 * i);
  return out;
}

// Gives the bilinear filter the SampleKernel signature that SampleRows takes as its template
// argument.
std::uint32_t Bilinear(const ImageDescriptor& source, const ResampleBox&, std::uint32_t u,
                       std::uint32_t v) {
  return resampling::Bilinear8(source, u, v);
}

// Chooses the filter once per run, outside the pixel loops.
void Rows(const FilteredRun& run) {
  switch (run.filter) {
    case ResampleFilter::kBilinear:
      return resampling::SampleRows<Bilinear>(run);
    case ResampleFilter::kArea:
      return resampling::SampleRows<Area>(run);
    case ResampleFilter::kBox:
      return resampling::SampleRows<Box>(run);
  }
}

}  // namespace

FilteredRowsKernel ScalarFilteredRows() { return Rows; }
SampleKernel ScalarSampleArea() { return Area; }
SampleKernel ScalarSampleBox() { return Box; }

}  // namespace kve

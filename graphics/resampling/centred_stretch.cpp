/*
 * Places a scaled image in the middle of the destination, clips it, and walks the visible pixels
 * with fixed-point source positions. The point stretch does its own copying, while the filtered
 * one picks a filter and packs box, start and steps into a run for the scalar or SSE2 rows. The
 * single-pixel samplers reach the same filters directly. The weight table lives here and has to be
 * filled before an area average is taken.
 */
#include "graphics/resampling/centred_stretch.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "graphics/geometry/clamped_conversions.h"
#include "graphics/resampling/resampling_filters.h"

namespace kve {
namespace {

// Indexed by a weight from 0 to 256 inclusive, where 256 is the whole weight, hence 257 entries.
LevelRow g_weights[257];

// Where the scaled image lands: its size, its origin and the clipped destination area.
struct Placement {
  std::int64_t scaled_width, scaled_height;
  // Negative when the scaled image is larger than the destination.
  std::int64_t x0, y0;
  std::int64_t xs, xe, ys, ye;  // columns [xs, xe), rows [ys, ye)
};

// Fills p and returns false when nothing would be visible, so callers may divide by the scaled
// sizes afterwards.
bool Place(Placement* p, const ImageDescriptor& destination, const ImageDescriptor& source,
           std::uint32_t rate_x, std::uint32_t rate_y) {
  if (destination.bytes_per_pixel != 4 || source.bytes_per_pixel != 4) return false;
  const auto scaled = [](std::uint32_t size, std::uint32_t rate) {
    // Rounds to the nearest pixel, halves up: size 3 at rate 0x8000 gives 1.5, hence 2. The
    // product needs 64 bits.
    return static_cast<std::int64_t>((std::uint64_t{size} * rate + 0x8000) >> 16);
  };
  p->scaled_width = scaled(source.width, rate_x);
  p->scaled_height = scaled(source.height, rate_y);
  if (p->scaled_width == 0 || p->scaled_height == 0) return false;
  const std::int64_t width = destination.width;
  const std::int64_t height = destination.height;
  // A scaled width of 300 in a destination 100 wide gives x0 = 50 - 150 = -100, so xs is 0 and xe
  // is min(200, 100) = 100.
  p->x0 = (width >> 1) - (p->scaled_width >> 1);
  p->y0 = (height >> 1) - (p->scaled_height >> 1);
  p->xs = std::max<std::int64_t>(p->x0, 0);
  p->xe = std::min(p->x0 + p->scaled_width, width);
  p->ys = std::max<std::int64_t>(p->y0, 0);
  p->ye = std::min(p->y0 + p->scaled_height, height);
  return p->ys < p->ye && p->xs < p->xe;
}

// The position of the first drawn pixel along an axis: (start - origin) / scaled x span.
double StartFraction(std::int64_t start, std::int64_t origin, std::int64_t scaled) {
  // For start 0, origin -100 and scaled size 300 this is 1/3: the clipped-off part is skipped in
  // the source too.
  return static_cast<double>(start - origin) / static_cast<double>(scaled);
}

}  // namespace

const LevelRow* ResamplingWeights() { return g_weights; }

void BuildWeightTable() {
  // The counter is 16 bits wide because it has to reach 256 and go beyond it to end the loop.
  for (std::uint16_t i = 0; i <= 256; ++i) {
    for (std::uint16_t& lane : g_weights[i].lane) lane = i;
  }
}

void StretchCentredPoint(const ImageDescriptor& destination, const ImageDescriptor& source,
                         std::uint32_t rate_x, std::uint32_t rate_y) {
  if (destination.format != kPixel24 && destination.format != kPixel32) return;
  Placement p;
  if (!Place(&p, destination, source, rate_x, rate_y)) return;
  const std::uint64_t span_x = std::uint64_t{source.width} << 16;
  const std::uint64_t span_y = std::uint64_t{source.height} << 16;
  // The step is rounded down. A source 2 wide scaled to 4 steps by 0x8000 and reads columns 0, 0,
  // 1, 1.
  const std::uint64_t dx = span_x / static_cast<std::uint64_t>(p.scaled_width);
  const std::uint64_t dy = span_y / static_cast<std::uint64_t>(p.scaled_height);
  const auto v = static_cast<std::uint64_t>(StartFraction(p.ys, p.y0, p.scaled_height) *
                                            static_cast<double>(span_y));
  const auto u0 = static_cast<std::uint64_t>(StartFraction(p.xs, p.x0, p.scaled_width) *
                                             static_cast<double>(span_x));
  std::uint64_t row = v >> 16;
  std::uint64_t fraction = v & 0xFFFF;
  // Every row reads the same columns.
  const std::uint64_t last_column = source.width - 1;
  std::vector<std::uint32_t> columns(static_cast<std::size_t>(p.xe - p.xs));
  std::uint64_t u = u0;
  for (std::uint32_t& column : columns) {
    // The clamp keeps the index inside the source row whatever the rounding of the start.
    column = static_cast<std::uint32_t>(std::min(u >> 16, last_column));
    u += dx;
  }
  const std::size_t row_bytes = columns.size() * 4;
  const std::uint8_t* previous = nullptr;
  std::uint64_t previous_row = 0;
  for (std::int64_t y = p.ys; y < p.ye; ++y) {
    const std::uint64_t source_row = std::min<std::uint64_t>(row, source.height - 1);
    std::uint8_t* d = destination.Row(static_cast<std::uint32_t>(y)) + p.xs * 4;
    if (previous != nullptr && source_row == previous_row) {
      std::memcpy(d, previous, row_bytes);  // an enlarged row repeats the one above
    } else {
      const std::uint8_t* s = source.Row(static_cast<std::uint32_t>(source_row));
      for (std::uint32_t column : columns) {
        std::memcpy(d, s + std::size_t{column} * 4, 4);
        d += 4;
      }
      // Back to the start of the row, since previous must point at its first pixel for the next
      // memcpy.
      d -= row_bytes;
    }
    previous = d;
    previous_row = source_row;
    fraction += dy;
    // dy carries whole rows as well as a fraction: 0x8000 + 0x18000 = 0x20000 moves on two rows
    // and leaves fraction 0.
    row += fraction >> 16;
    fraction &= 0xFFFF;
  }
}

void StretchCentredFiltered(const ImageDescriptor& destination, const ImageDescriptor& source,
                            std::uint32_t rate_x, std::uint32_t rate_y, KernelForm form) {
  // Also keeps the divisions by rate >> 8 below from dividing by zero.
  if ((rate_x >> 8) == 0 || (rate_y >> 8) == 0) return;
  Placement p;
  if (!Place(&p, destination, source, rate_x, rate_y)) return;
  // Rate 0x8000 gives 0x10000 / 0x80 = 512, two source pixels in 8.8.
  const ResampleBox box{0x10000 / (rate_x >> 8), 0x10000 / (rate_y >> 8)};
  const auto mild = [](std::uint32_t rate) { return rate >= 0x8000 && rate <= 0xFFFF; };
  ResampleFilter filter = ResampleFilter::kBilinear;
  // One mildly shrinking axis is enough for the area filter, even if the other shrinks strongly;
  // bilinear is left only when neither axis shrinks.
  if (mild(rate_x) || mild(rate_y)) {
    filter = ResampleFilter::kArea;
  } else if (rate_x < 0x8000 || rate_y < 0x8000) {
    filter = ResampleFilter::kBox;
  }
  const bool bilinear = filter == ResampleFilter::kBilinear;
  const int n = bilinear ? 9 : 8;
  // Half the box in 16.16: a width of 512 becomes 0x10000, one pixel. Bilinear samples a point and
  // needs no offset.
  const std::uint32_t ox = bilinear ? 0 : box.width << 7;
  const std::uint32_t oy = bilinear ? 0 : box.height << 7;
  // The usable span: the source less the box's width (or half of it), which may be negative
  // for a source smaller than its box.
  const std::int64_t span_x = (std::int64_t{source.width} - (box.width >> n)) * 65536;
  const std::int64_t span_y = (std::int64_t{source.height} - (box.height >> n)) * 65536;
  FilteredRun run;
  run.source = source;
  run.box = box;
  run.filter = filter;
  // A negative step wraps to a large unsigned value, and adding it modulo 2^32 still moves the
  // position backwards.
  run.dx = static_cast<std::uint32_t>(span_x / p.scaled_width);
  run.dy = static_cast<std::uint32_t>(span_y / p.scaled_height);
  run.u0 = static_cast<std::uint32_t>(TruncateToInt32(StartFraction(p.xs, p.x0, p.scaled_width) *
                                                      static_cast<double>(span_x))) +
           ox;
  run.v = static_cast<std::uint32_t>(TruncateToInt32(StartFraction(p.ys, p.y0, p.scaled_height) *
                                                     static_cast<double>(span_y))) +
          oy;
  run.destination = destination;
  // Shifts the run's origin to the first visible pixel, so the rows need no clipping of their own.
  run.destination.pixels = destination.Row(static_cast<std::uint32_t>(p.ys)) + p.xs * 4;
  run.destination.width = static_cast<std::uint32_t>(p.xe - p.xs);
  run.destination.height = static_cast<std::uint32_t>(p.ye - p.ys);
  (form == KernelForm::kScalar ? ScalarFilteredRows() : Sse2FilteredRows())(run);
}

std::uint32_t SampleBilinear8(const ImageDescriptor& source, const ResampleBox&, std::uint32_t u,
                              std::uint32_t v) {
  if (source.bytes_per_pixel != 4) return 0;
  return resampling::Bilinear8(source, u, v);
}

// The filters read four bytes per pixel, so other pixel sizes give 0. BuildWeightTable must have
// run.
std::uint32_t SampleArea(const ImageDescriptor& source, const ResampleBox& box, std::uint32_t u,
                         std::uint32_t v, KernelForm form) {
  if (source.bytes_per_pixel != 4) return 0;
  return (form == KernelForm::kScalar ? ScalarSampleArea() : Sse2SampleArea())(source, box, u, v);
}

std::uint32_t SampleBoxAverage(const ImageDescriptor& source, const ResampleBox& box,
                               std::uint32_t u, std::uint32_t v, KernelForm form) {
  if (source.bytes_per_pixel != 4) return 0;
  return (form == KernelForm::kScalar ? ScalarSampleBox() : Sse2SampleBox())(source, box, u, v);
}

}  // namespace kve

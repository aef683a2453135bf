#include "display/objects/rain/line_steps.h"

#include <algorithm>
#include <cstring>

namespace kve {
namespace {

constexpr int kSlopeBits = 12;
// Ends farther out are refused: the slope arithmetic stays within 64 bits.
constexpr std::int64_t kFarthest = std::int64_t{1} << 48;

// The smallest i >= 0 with from + i * step (step > 0) reaching at least target.
std::int64_t StepsToReach(std::int64_t from, std::int64_t target, std::int64_t step) {
  if (from >= target) return 0;
  return (target - from + step - 1) / step;
}

// The largest i with from + i * step (step > 0) not beyond limit; -1 when from already is.
std::int64_t LastStepWithin(std::int64_t from, std::int64_t limit, std::int64_t step) {
  if (from > limit) return -1;
  return (limit - from) / step;
}

// The steps first to last of steps (moved to first), or false when first > last.
bool StepRange(const LineSteps& steps, std::int64_t first, std::int64_t last, LineSteps* part) {
  if (first > last) return false;
  *part = steps;
  part->a = steps.a + first * steps.a_step;
  part->b = steps.b + first * steps.slope;
  part->count = last - first + 1;
  return true;
}

// The steps (from 0) whose b lies in floor to ceiling: first and last narrowed to them.
void NarrowToMinor(std::int64_t b, std::int64_t slope, std::int64_t floor, std::int64_t ceiling,
                   std::int64_t* first, std::int64_t* last) {
  if (slope > 0) {
    *first = std::max(*first, StepsToReach(b, floor, slope));
    if (b + *last * slope > ceiling) *last = std::min(*last, LastStepWithin(b, ceiling, slope));
  } else if (slope < 0) {
    *first = std::max(*first, StepsToReach(-b, -ceiling, -slope));
    if (b + *last * slope < floor) *last = std::min(*last, LastStepWithin(-b, -floor, -slope));
  } else if (b < floor || b > ceiling) {
    *last = -1;
  }
}

}  // namespace

bool ClipLineSteps(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                   const PixelRect& c, LineSteps* steps) {
  for (std::int64_t v : {x0, y0, x1, y1}) {
    if (v < -kFarthest || v > kFarthest) return false;
  }
  if ((x0 < c.left && x1 < c.left) || (x0 > c.right && x1 > c.right) ||
      (y0 < c.top && y1 < c.top) || (y0 > c.bottom && y1 > c.bottom))
    return false;
  LineSteps line;
  line.x_major = (x1 > x0 ? x1 - x0 : x0 - x1) >= (y1 > y0 ? y1 - y0 : y0 - y1);
  // Work in (major, minor) terms so one computation serves both axes.
  const bool x_major = line.x_major;
  const std::int64_t a0 = x_major ? x0 : y0, a1 = x_major ? x1 : y1;
  const std::int64_t b0 = x_major ? y0 : x0, b1 = x_major ? y1 : x1;
  const std::int64_t a_low = x_major ? c.left : c.top, a_high = x_major ? c.right : c.bottom;
  const std::int64_t b_low = x_major ? c.top : c.left, b_high = x_major ? c.bottom : c.right;
  const std::int64_t extent = a1 > a0 ? a1 - a0 : a0 - a1;
  line.a = a0;
  line.a_step = a1 >= a0 ? 1 : -1;
  line.slope = b1 == b0 ? 0 : ((b1 - b0) * (std::int64_t{1} << kSlopeBits)) / extent;
  line.b = (b0 << kSlopeBits) + (std::int64_t{1} << (kSlopeBits - 1));
  std::int64_t first = line.a_step > 0 ? StepsToReach(a0, a_low, 1) : StepsToReach(-a0, -a_high, 1);
  std::int64_t last = std::min(extent, line.a_step > 0 ? a_high - a0 : a0 - a_low);
  NarrowToMinor(line.b, line.slope, b_low << kSlopeBits, ((b_high + 1) << kSlopeBits) - 1, &first,
                &last);
  return StepRange(line, first, last, steps);
}

void PlotLineSteps(std::uint8_t* pixels, std::ptrdiff_t pitch, const LineSteps& steps,
                   std::uint32_t colour) {
  std::int64_t a = steps.a, b = steps.b;
  if (steps.x_major) {
    for (std::int64_t i = 0; i < steps.count; ++i, a += steps.a_step, b += steps.slope) {
      std::memcpy(pixels + (b >> kSlopeBits) * pitch + 4 * a, &colour, 4);
    }
    return;
  }
  if (steps.slope == 0) {
    // A column: one pixel a row.
    std::uint8_t* pixel = pixels + a * pitch + 4 * (b >> kSlopeBits);
    const std::ptrdiff_t step = steps.a_step * pitch;
    for (std::int64_t i = 0; i < steps.count; ++i, pixel += step) std::memcpy(pixel, &colour, 4);
    return;
  }
  for (std::int64_t i = 0; i < steps.count; ++i, a += steps.a_step, b += steps.slope) {
    std::memcpy(pixels + a * pitch + 4 * (b >> kSlopeBits), &colour, 4);
  }
}

}  // namespace kve

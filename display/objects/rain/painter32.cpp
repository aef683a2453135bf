#include "display/objects/rain/painter32.h"

#include <algorithm>
#include <cstring>

namespace kve {
namespace {

constexpr int kSlopeBits = 12;
// Ends farther out are not drawn: the slope arithmetic stays within 64 bits.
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

}  // namespace

bool NCPainter32::Attach(std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                         std::int32_t pitch) {
  if (pixels == nullptr || std::int64_t{width} * 4 > pitch) return false;
  pixels_ = pixels;
  width_ = width;
  height_ = height;
  pitch_ = pitch;
  clip_ = {0, 0, static_cast<std::int32_t>(width) - 1, static_cast<std::int32_t>(height) - 1};
  return true;
}

void NCPainter32::SetClipRect(PixelRect* old, std::int32_t left, std::int32_t top,
                              std::int32_t right, std::int32_t bottom) {
  if (old != nullptr) *old = clip_;
  clip_ = {std::max(left, 0), std::max(top, 0),
           std::min(right, static_cast<std::int32_t>(width_) - 1),
           std::min(bottom, static_cast<std::int32_t>(height_) - 1)};
}

void NCPainter32::FillClip() {
  if (pixels_ == nullptr) return;
  for (std::int32_t y = clip_.top; y <= clip_.bottom; ++y) {
    auto* row = pixels_ + static_cast<std::ptrdiff_t>(y) * pitch_;
    for (std::int32_t x = clip_.left; x <= clip_.right; ++x) std::memcpy(row + 4 * x, &fill_, 4);
  }
}

void NCPainter32::DrawLine(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
  if (pixels_ == nullptr || clip_.left > clip_.right || clip_.top > clip_.bottom) return;
  for (std::int64_t v : {x0, y0, x1, y1}) {
    if (v < -kFarthest || v > kFarthest) return;
  }
  const PixelRect& c = clip_;
  if ((x0 < c.left && x1 < c.left) || (x0 > c.right && x1 > c.right) ||
      (y0 < c.top && y1 < c.top) || (y0 > c.bottom && y1 > c.bottom))
    return;
  const bool x_major = (x1 > x0 ? x1 - x0 : x0 - x1) >= (y1 > y0 ? y1 - y0 : y0 - y1);
  // Work in (major, minor) terms so one loop serves both axes.
  std::int64_t a0 = x_major ? x0 : y0, a1 = x_major ? x1 : y1;
  std::int64_t b0 = x_major ? y0 : x0, b1 = x_major ? y1 : x1;
  std::int64_t a_low = x_major ? c.left : c.top, a_high = x_major ? c.right : c.bottom;
  std::int64_t b_low = x_major ? c.top : c.left, b_high = x_major ? c.bottom : c.right;
  const std::int64_t extent = a1 > a0 ? a1 - a0 : a0 - a1;
  const std::int64_t a_step = a1 >= a0 ? 1 : -1;
  const std::int64_t slope = b1 == b0 ? 0 : ((b1 - b0) * (std::int64_t{1} << kSlopeBits)) / extent;
  const std::int64_t b_start = (b0 << kSlopeBits) + (std::int64_t{1} << (kSlopeBits - 1));
  // The first and the last step inside the clip, found at once rather than pixel by pixel.
  const std::int64_t b_floor = b_low << kSlopeBits;
  const std::int64_t b_ceiling = ((b_high + 1) << kSlopeBits) - 1;
  std::int64_t first = a_step > 0 ? StepsToReach(a0, a_low, 1) : StepsToReach(-a0, -a_high, 1);
  std::int64_t last = std::min(extent, a_step > 0 ? a_high - a0 : a0 - a_low);
  // The minor coordinate moves from b_start to b_end; the divisions are needed only where it
  // leaves the clip.
  const std::int64_t b_end = b_start + extent * slope;
  if (slope > 0) {
    first = std::max(first, StepsToReach(b_start, b_floor, slope));
    if (b_end > b_ceiling) last = std::min(last, LastStepWithin(b_start, b_ceiling, slope));
  } else if (slope < 0) {
    first = std::max(first, StepsToReach(-b_start, -b_ceiling, -slope));
    if (b_end < b_floor) last = std::min(last, LastStepWithin(-b_start, -b_floor, -slope));
  } else if (b_start < b_floor || b_start > b_ceiling) {
    return;
  }
  const std::uint32_t pen = pen_;
  std::uint8_t* const pixels = pixels_;
  const std::ptrdiff_t pitch = pitch_;
  std::int64_t b = b_start + first * slope;
  std::int64_t a = a0 + first * a_step;
  if (x_major) {
    for (std::int64_t i = first; i <= last; ++i, a += a_step, b += slope) {
      std::memcpy(pixels + (b >> kSlopeBits) * pitch + 4 * a, &pen, 4);
    }
  } else {
    for (std::int64_t i = first; i <= last; ++i, a += a_step, b += slope) {
      std::memcpy(pixels + a * pitch + 4 * (b >> kSlopeBits), &pen, 4);
    }
  }
}

}  // namespace kve

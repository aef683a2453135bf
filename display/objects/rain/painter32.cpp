/*
 * Fills rectangles and draws lines in a 32-bit pixel area supplied by the caller. Attach has to
 * succeed first; it also resets the clip rectangle, which then bounds both fills and lines.
 */
#include "display/objects/rain/painter32.h"

#include <algorithm>
#include <cstring>

namespace kve {

bool NCPainter32::Attach(std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                         std::int32_t pitch) {
  // The product is 64-bit because a width of 0x40000000 would wrap to 0 in 32 bits and pass. A
  // negative pitch is refused as well.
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
  // Edges are inclusive. A rectangle outside the area becomes empty: at width 100, 120 to 150
  // gives left 120, right 99, so FillClip's loop doesn't run.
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
  LineSteps steps;
  if (FindSteps(x0, y0, x1, y1, &steps)) DrawSteps(steps);
}

bool NCPainter32::FindSteps(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                            LineSteps* steps) const {
  // ClipLineSteps requires a clip that isn't empty.
  if (pixels_ == nullptr || clip_.left > clip_.right || clip_.top > clip_.bottom) return false;
  return ClipLineSteps(x0, y0, x1, y1, clip_, steps);
}

}  // namespace kve

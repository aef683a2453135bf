// The cubic convolution kernel and the tap layout that both forms of the bicubic rows share:
// the same single-precision operations in the same order, so both give the same bytes.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "graphics/geometry/clamped_conversions.h"
#include "graphics/resampling/bicubic_stretch.h"

namespace kve::bicubic {

// k(t) for a = -1: 1 - 2t^2 + t^3 below 1, 4 - 8t + 5t^2 - t^3 below 2, else 0.
inline float Weight(float distance) {
  const float t = std::fabs(distance);
  const float t2 = t * t;
  const float t3 = t2 * t;
  if (t < 1.0f) return (1.0f - 2.0f * t2) + t3;
  if (t < 2.0f) return ((4.0f - 8.0f * t) + 5.0f * t2) - t3;
  return 0.0f;
}

// The four taps around a position: indices trunc(p) - 1 .. trunc(p) + 2 and their weights, 0
// for a tap outside [0, size).
struct Taps {
  std::int64_t index[4];
  float weight[4];
};
inline Taps TapsAt(float p, std::int64_t size) {
  Taps taps;
  const std::int64_t base = std::int64_t{TruncateToInt32(p)} - 1;
  for (int i = 0; i < 4; ++i) {
    const std::int64_t index = base + i;
    taps.index[i] = index;
    taps.weight[i] = index >= 0 && index < size ? Weight(p - static_cast<float>(index)) : 0.0f;
  }
  return taps;
}

// The ordinate of row `row` of the whole stretch: vo plus iy added row after row.
inline float Ordinate(float vo, float iy, std::uint32_t row) {
  float v = vo;
  for (std::uint32_t y = 0; y < row; ++y) v += iy;
  return v;
}

// A weighted sum divided by the sum of weights, as a byte: clamped to 0..255 (NaN as 0) and
// rounded to nearest, ties to even.
inline std::uint8_t ToByte(float value) {
  const float low = value > 0.0f ? value : 0.0f;
  const float clamped = low < 255.0f ? low : 255.0f;
  return static_cast<std::uint8_t>(std::nearbyint(clamped));
}

// A pixel's sums run row by row: each source row's weights and weighted bytes are summed over
// its columns, and the rows' sums are then added in order.
//
// Walks the rows' pixels: pixel(out, row taps, column taps) for each, with the ordinates and
// abscissas accumulated as the stretch defines them. Every row has the same abscissas, so the
// column taps are worked out once.
template <typename Pixel>
void ForEachPixel(const BicubicRows& r, Pixel pixel) {
  std::vector<Taps> columns(r.destination.width);
  float u = r.uo;
  for (Taps& taps : columns) {
    taps = TapsAt(u, r.source.width);
    u += r.ix;
  }
  float v = Ordinate(r.vo, r.iy, r.first_row);
  for (std::uint32_t y = 0; y < r.destination.height; ++y, v += r.iy) {
    const Taps rows = TapsAt(v, r.source.height);
    std::uint8_t* out = r.destination.Row(y);
    for (const Taps& taps : columns) {
      pixel(out, rows, taps);
      out += 4;
    }
  }
}

}  // namespace kve::bicubic

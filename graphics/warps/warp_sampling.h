// What both forms of the warps share: each pixel's offset from its map entry, and where a
// sample may be read. The forms differ only in how they blend the samples.
#pragma once

#include <cstdint>
#include <cstring>

#include "graphics/warps/displacement_warps.h"

namespace kve::warp {

// An offset in whole pixels with its fraction (in 1/2^shift pixel) for bilinear sampling.
struct Offset {
  std::int32_t x, y;
  int fx, fy;
  int shift;
};

inline std::int16_t Read16(const std::uint8_t* p) {
  std::int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// The offset of one axis from the vector component v (and the second map's u for a morph).
inline void AxisOffset(const VectorWarpRun& run, std::int32_t v, std::int32_t u,
                       std::int32_t* whole, int* fraction) {
  if (run.mode == VectorMode::kFull) {
    if (run.interpolate) {
      *whole = v >> 4;
      *fraction = v & 15;
    } else {
      *whole = (v * 256 + 8) >> 12;
    }
    return;
  }
  std::int32_t w;
  if (run.mode == VectorMode::kScaled) {
    if (!run.interpolate) {
      *whole = (v * run.level + 8) >> 12;
      return;
    }
    w = (v * (run.level << 7)) >> 16;
  } else {
    const auto difference = static_cast<std::int16_t>(u - v);
    w = (v >> 1) + ((difference * (run.level << 7)) >> 16);
    if (!run.interpolate) {
      *whole = (w + 4) >> 3;
      return;
    }
  }
  *whole = w >> 3;
  *fraction = w & 7;
}

inline Offset VectorOffset(const VectorWarpRun& run, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* m = run.map.Row(y) + x * 4;
  Offset o{0, 0, 0, 0, run.mode == VectorMode::kFull ? 4 : 3};
  std::int32_t ux = 0;
  std::int32_t uy = 0;
  if (run.mode == VectorMode::kMorph) {
    const std::uint8_t* s = run.second.Row(y) + x * 4;
    ux = Read16(s);
    uy = Read16(s + 2);
  }
  AxisOffset(run, Read16(m), ux, &o.x, &o.fx);
  AxisOffset(run, Read16(m + 2), uy, &o.y, &o.fy);
  return o;
}

// The source of a vector warp: a pixel, 0 outside the bounds.
struct VectorSource {
  const ImageDescriptor& image;
  const PixelRect& bounds;
  std::uint32_t Pixel(std::int64_t x, std::int64_t y) const {
    if (x < bounds.left || x > bounds.right || y < bounds.top || y > bounds.bottom) return 0;
    std::uint32_t v;
    std::memcpy(&v, image.pixels + y * image.pitch + x * 4, 4);
    return v;
  }
  // The first of the 2 x 2 pixels from (x, y) when all four are inside, else null; the second
  // row lies one pitch further.
  const std::uint8_t* Block(std::int64_t x, std::int64_t y) const {
    if (x < bounds.left || x + 1 > bounds.right || y < bounds.top || y + 1 > bounds.bottom) {
      return nullptr;
    }
    return image.pixels + y * image.pitch + x * 4;
  }
  std::int64_t Pitch() const { return image.pitch; }
};

// The factors of a distance-map entry: 0 for an index past the table.
inline std::uint32_t DistanceFactors(const DistanceWarpRun& run, const std::uint8_t* entry) {
  std::uint16_t index;
  std::memcpy(&index, entry + 4, 2);
  return index < run.factor_count ? run.factors[index] : 0;
}

inline Offset DistanceOffset(const DistanceWarpRun& run, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* m = run.map.Row(y) + x * 6;
  const std::uint32_t factors = DistanceFactors(run, m);
  const std::int32_t px = Read16(m) * static_cast<std::int16_t>(factors & 0xFFFF);
  const std::int32_t py = Read16(m + 2) * static_cast<std::int16_t>(factors >> 16);
  if (!run.interpolate) {
    return {(px >> 16) + ((px >> 15) & 1), (py >> 16) + ((py >> 15) & 1), 0, 0, 4};
  }
  return {px >> 16, py >> 16, (px >> 12) & 15, (py >> 12) & 15, 4};
}

// The source of a distance warp, positions relative to the window.
struct DistanceSource {
  const DistanceWarpRun& run;
  // With rows wrapping, valid positions are the linear indices [start, end): the whole source up
  // to its last pixel.
  std::int64_t start = -run.origin_y * run.pitch - run.origin_x;
  std::int64_t end = start + (run.whole_height - 1) * run.pitch + run.whole_width;

  bool Inside(std::int64_t x, std::int64_t y) const {
    return x >= -run.origin_x && x < run.whole_width - run.origin_x && y >= -run.origin_y &&
           y < run.whole_height - run.origin_y;
  }
  std::uint32_t Pixel(std::int64_t x, std::int64_t y) const {
    const std::int64_t index = x + y * run.pitch;
    if (run.wrap_rows ? index < start || index >= end : !Inside(x, y)) return 0;
    std::uint32_t v;
    std::memcpy(&v, run.window + index * 4, 4);
    return v;
  }
  const std::uint8_t* Block(std::int64_t x, std::int64_t y) const {
    const std::int64_t index = x + y * run.pitch;
    const bool inside = run.wrap_rows ? index >= start && index + run.pitch + 1 < end
                                      : Inside(x, y) && Inside(x + 1, y + 1);
    return inside ? run.window + index * 4 : nullptr;
  }
  std::int64_t Pitch() const { return run.pitch * 4; }
};

// The two warps over a form's row walker rows(destination, source, interpolate, offset_of).
template <typename Rows>
void RunVectorWarp(const VectorWarpRun& run, Rows rows) {
  const VectorSource source{run.source, run.bounds};
  rows(run.destination, source, run.interpolate,
       [&run](std::uint32_t x, std::uint32_t y) { return VectorOffset(run, x, y); });
}
template <typename Rows>
void RunDistanceWarp(const DistanceWarpRun& run, Rows rows) {
  const DistanceSource source{run};
  rows(run.destination, source, run.interpolate,
       [&run](std::uint32_t x, std::uint32_t y) { return DistanceOffset(run, x, y); });
}

}  // namespace kve::warp

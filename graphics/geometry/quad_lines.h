// What both forms of the quad span kernels share: the walk over the lines (which lines draw,
// which columns, where the values start) and the clearing that the copy kernel does around the
// spans. A form supplies the drawing of one span.
#pragma once

#include <algorithm>
#include <cstring>

#include "graphics/geometry/quad_spans.h"

namespace kve::quad {

// The values at the first drawn column of a line and how many columns follow.
struct LineStart {
  std::uint8_t* pixel;
  std::int64_t columns;
  float w, uw, vw;
};

inline void ClearPixels(std::uint8_t* row, std::int64_t from, std::int64_t to) {
  if (to > from) std::memset(row + from * 4, 0, static_cast<std::size_t>(to - from) * 4);
}

// Calls draw(start, span) for every drawable line; the copy kernel's clearing is done here.
template <typename Draw>
void ForEachLine(const QuadLines& lines, Draw draw) {
  const ImageDescriptor& d = lines.destination;
  const std::int64_t height = d.height;
  const std::int64_t width = d.width;
  const bool copy = lines.kernel == QuadKernel::kCopy;
  const std::int64_t begin = std::clamp<std::int64_t>(lines.first, 0, height);
  const std::int64_t end = std::clamp<std::int64_t>(lines.first + lines.count, begin, height);
  if (copy) {
    for (std::int64_t y = 0; y < begin; ++y)
      ClearPixels(d.Row(static_cast<std::uint32_t>(y)), 0, width);
    for (std::int64_t y = end; y < height; ++y)
      ClearPixels(d.Row(static_cast<std::uint32_t>(y)), 0, width);
  }
  for (std::int64_t y = begin; y < end; ++y) {
    std::uint8_t* row = d.Row(static_cast<std::uint32_t>(y));
    const QuadSpan& span = lines.table[y - lines.first];
    const std::int64_t left = std::int64_t{span.left} + lines.x_offset;
    const std::int64_t right = std::int64_t{span.right} + lines.x_offset;
    if (left > right || left >= width || right < 0) {
      if (copy) ClearPixels(row, 0, width);
      continue;
    }
    const std::int64_t from = std::max<std::int64_t>(left, 0);
    const std::int64_t to = std::min(right + 1, width);  // exclusive
    LineStart start{row + from * 4, to - from, span.w, span.uw, span.vw};
    if (left <= 0) {
      const auto moved = static_cast<float>(left);
      start.w = span.w - moved * span.dw;
      start.uw = span.uw - moved * span.duw;
      start.vw = span.vw - moved * span.dvw;
    }
    if (copy) {
      ClearPixels(row, 0, from);
      ClearPixels(row, to, width);
    }
    draw(start, span);
  }
}

// The source position of a pixel: 16.16 column and row, floor of the value times 65536.
struct Position {
  std::int32_t column, row;  // whole pixels
  int fu, fv;                // 15-bit fractions
};
inline Position PositionOf(std::int32_t u16, std::int32_t v16) {
  return {u16 >> 16, v16 >> 16, (u16 & 0xFFFF) >> 1, (v16 & 0xFFFF) >> 1};
}

}  // namespace kve::quad

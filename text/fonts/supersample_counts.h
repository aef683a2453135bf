// The step from a supersampled 1-bit drawing to a glyph cell: each cell pixel covers a square of
// 2^shift x 2^shift drawing pixels and counts how many of them are inked.
#pragma once

#include <cstdint>

namespace kve::fonts {

// Where one row of a drawing lies and which part of it reaches the cell.
struct SupersampledRow {
  const std::uint8_t* bits = nullptr;  // most significant bit first
  std::uint32_t width = 0;             // pixels in bits
  std::int32_t left = 0;               // the drawing column of the first pixel
  std::uint32_t shift = 0;             // log2 of the drawing pixels per cell pixel, at most 4
  std::int32_t offset = 0;             // the cell column of drawing column 0, negated
  std::int32_t drawing_width = 0;      // columns at or past this are outside the drawing
};

// Adds to counts[c] (c from 0 to cell_width - 1) the inked pixels of the row whose drawing column
// x, within 0 and the drawing width, has (x >> shift) - offset == c.
void AddInkedCounts(const SupersampledRow& row, std::uint16_t* counts, std::int32_t cell_width);

}  // namespace kve::fonts

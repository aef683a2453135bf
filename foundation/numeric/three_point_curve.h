// The smooth curve through three points (the natural cubic spline: no bending at either end),
// evaluated at one position or sampled into a run of integer points.
#pragma once

#include <array>
#include <cstdint>

namespace kve {

// The value at t of the natural cubic spline through (x[k], y[k]), k = 0..2, in double
// precision: the first piece when t < x[1], else the second. The x values must differ.
double EvaluateNaturalCubic3(const std::array<double, 3>& x, const std::array<double, 3>& y,
                             double t);

struct CurvePoint {
  std::int32_t x;
  std::int32_t y;
};

// Writes `count` points of the curve through (x0, y0), (x1, y1), (x2, y2), at x positions evenly
// spaced from x0 to x2, each rounded half away from zero. The x values must run one way:
// strictly rising or strictly falling. Returns 1 when written; 0 (nothing written) when they do
// not, when two of them are equal, or when count is 1. A count of 0 writes nothing and returns 1.
std::uint32_t ComputeCurvePoints(CurvePoint* out, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                                 std::int32_t y1, std::int32_t x2, std::int32_t y2,
                                 std::uint32_t count);

}  // namespace kve

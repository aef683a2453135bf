/*
 * Samples a spline through three points: ComputeCurvePoints checks the x order, shifts the points
 * so that the first is the origin and x rises, then has EvaluateNaturalCubic3 give the height at
 * each step and moves the rounded results back.
 */
#include "foundation/numeric/three_point_curve.h"

#include "foundation/numeric/rounding.h"

namespace kve {

double EvaluateNaturalCubic3(const std::array<double, 3>& x, const std::array<double, 3>& y,
                             double t) {
  int i = x[1] > t ? 0 : 1;
  double h0 = x[1] - x[0];
  double h1 = x[2] - x[1];
  // The quadratic coefficients at the three points; both ends are 0, so only the middle one needs
  // solving. For (0,0), (1,1), (2,0) it is 3 * (-1 - 1) / 4 = -1.5, and the curve at 0.5 is
  // 0.6875.
  std::array<double, 3> c{0.0, 3.0 * ((y[2] - y[1]) / h1 - (y[1] - y[0]) / h0) / (2.0 * (h0 + h1)),
                          0.0};
  double h = i == 0 ? h0 : h1;
  double d = t - x[i];
  double b = (y[i + 1] - y[i]) / h - (2.0 * c[i] + c[i + 1]) * h / 3.0;
  double e = (c[i + 1] - c[i]) / (3.0 * h);
  return ((e * d + c[i]) * d + b) * d + y[i];
}

std::uint32_t ComputeCurvePoints(CurvePoint* out, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                                 std::int32_t y1, std::int32_t x2, std::int32_t y2,
                                 std::uint32_t count) {
  bool rising = x0 < x1 && x1 < x2;
  bool falling = x0 > x1 && x1 > x2;
  // Anything else either bends back (no function of x) or has a zero-width piece.
  if (!rising && !falling) return 0;
  // The step below divides by count - 1.
  if (count == 1) return 0;
  // Relative to the first point, with the x axis turned round for a falling curve.
  double sign = rising ? 1.0 : -1.0;
  std::array<double, 3> xs{0.0, sign * (static_cast<double>(x1) - static_cast<double>(x0)),
                           sign * (static_cast<double>(x2) - static_cast<double>(x0))};
  std::array<double, 3> ys{0.0, static_cast<double>(y1) - static_cast<double>(y0),
                           static_cast<double>(y2) - static_cast<double>(y0)};
  for (std::uint32_t i = 0; i < count; ++i) {
    // For x running from 10 to 0 with count 3, t is 0, 5, 10 and the stored x is 10, 5, 0.
    double t = static_cast<double>(i) * xs[2] / static_cast<double>(count - 1);
    double y = EvaluateNaturalCubic3(xs, ys, t);
    std::int64_t rounded_t = RoundHalfAway(t);
    out[i].x = static_cast<std::int32_t>(x0 + (rising ? rounded_t : -rounded_t));
    out[i].y = static_cast<std::int32_t>(std::int64_t{y0} + RoundHalfAway(y));
  }
  return 1;
}

}  // namespace kve

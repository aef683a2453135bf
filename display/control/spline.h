// CSpline: a smooth path through up to 100 control points in three 32-bit coordinates, laid over
// the times 0 ... duration. Two points give a straight line; three or more a natural cubic spline
// with the points at equal time steps, fitted on the first evaluation after the points changed.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "display/control/spline_path.h"

namespace kve {

class CSpline final : public SplinePath {
 public:
  static constexpr std::size_t kMaxPoints = 100;

  CSpline();

  // Removes every point (keeping the storage), duration 0.
  void Clear();
  bool AddPoint(std::int32_t x, std::int32_t y, std::int32_t z) override;
  void SetDuration(std::uint32_t duration) override;
  bool Evaluate(std::uint32_t t, SplinePoint* out) override;

 private:
  // One coordinate's cubic pieces: piece i runs from knot i to knot i + 1 over s = 0..1 as
  // ((d s + c) s + b) s + a; entry n is the end knot.
  struct Coefficients {
    std::int32_t n = 0;
    std::array<double, kMaxPoints + 1> a{};
    std::array<double, kMaxPoints + 1> b{};
    std::array<double, kMaxPoints + 1> c{};
    std::array<double, kMaxPoints + 1> d{};
  };

  static void Fit(const std::vector<std::int32_t>& points, Coefficients* out);
  static std::int32_t Along(const Coefficients& k, double position);

  std::vector<std::int32_t> x_;
  std::vector<std::int32_t> y_;
  std::vector<std::int32_t> z_;
  Coefficients fit_x_;
  Coefficients fit_y_;
  Coefficients fit_z_;
  std::uint32_t duration_ = 0;
  std::uint32_t fitted_ = 0;
};

}  // namespace kve

// The smooth path that a spline control moves its object along: control points in three 32-bit
// coordinates laid over the times 0 ... duration, evaluated at a time. The display objects' spline
// class is the path; the program installs its maker at start-up. Without a maker no path can be
// made, and a spline control then moves its object to the end of the path only when it ends.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace kve {

struct SplinePoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t z = 0;

  bool operator==(const SplinePoint&) const = default;
};

class SplinePath {
 public:
  virtual ~SplinePath() = default;
  // False once the path holds all the points it can; the point is then dropped.
  virtual bool AddPoint(std::int32_t x, std::int32_t y, std::int32_t z) = 0;
  // The path runs from time 0 to the duration.
  virtual void SetDuration(std::uint32_t duration) = 0;
  // The point reached at time t (the last point from the duration on); false, with a zeroed
  // point, when the path has no points or no duration.
  virtual bool Evaluate(std::uint32_t t, SplinePoint* out) = 0;
};

using SplinePathMaker = std::function<std::unique_ptr<SplinePath>()>;

// Replaces the maker (at start-up, on the main thread); an empty one removes it.
void SetSplinePathMaker(SplinePathMaker maker);
// A new empty path, or null without a maker.
std::unique_ptr<SplinePath> MakeSplinePath();

}  // namespace kve

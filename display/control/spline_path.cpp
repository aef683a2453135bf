/*
 * Holds the maker in a function-local static, so it is constructed at the first use from anywhere.
 */
#include "display/control/spline_path.h"

#include <utility>

namespace kve {
namespace {

SplinePathMaker& Maker() {
  static SplinePathMaker maker;
  return maker;
}

}  // namespace

void SetSplinePathMaker(SplinePathMaker maker) { Maker() = std::move(maker); }

std::unique_ptr<SplinePath> MakeSplinePath() { return Maker() ? Maker()() : nullptr; }

}  // namespace kve

/*
 * Stateless helpers that snap, round or truncate floating-point values, dealing with NaN and
 * out-of-range input before any conversion to an integer, which C++ would leave undefined.
 */
#include "foundation/numeric/rounding.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kve {

float RoundWithinTolerance(float x, float tolerance) {
  float low = std::floor(x);
  float fraction = x - low;
  // Tested first, so it wins when both tests hold: 2.5 with tolerance 0.5 gives 3.
  if (fraction >= 1.0f - tolerance) return std::ceil(x);
  if (fraction <= tolerance) return low;
  return x;
}

double RoundWithinToleranceDouble(double x, double tolerance) {
  double low = std::floor(x);
  double fraction = x - low;
  if (fraction >= 1.0 - tolerance) return std::ceil(x);
  if (fraction <= tolerance) return low;
  return x;
}

std::int32_t RoundHalfAway(double v) {
  double shifted = v >= 0.0 ? v + 0.5 : v - 0.5;
  if (std::isnan(shifted)) return 0;
  if (shifted >= 2147483648.0) return std::numeric_limits<std::int32_t>::max();
  // The bound lies one below the minimum because -2147483648.5 still truncates to -2147483648.
  if (shifted <= -2147483649.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(shifted);
}

std::int32_t TruncateWrapped(double v) {
  if (std::isnan(v)) return 0;
  constexpr double kLimit = 9.2e18;
  const double t = std::trunc(std::clamp(v, -kLimit, kLimit));
  // Keeps the low 32 bits: 4294967301.0 becomes 5.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(t)));
}

}  // namespace kve

#include "display/objects/transition_curve.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kve {
namespace {

// 16.16 degrees (180 << 16) per half turn.
constexpr double kHalfTurn = 11796480.0;

double Radians(std::int64_t degrees_16_16) {
  return static_cast<double>(degrees_16_16) * std::numbers::pi / kHalfTurn;
}

std::uint32_t Truncate(double value) {
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(std::trunc(value)));
}

// The exponent of the power curves 4 to 15.
double PowerOf(std::uint32_t curve) {
  switch ((curve - 4) / 2) {
    case 0:
      return 2.0;
    case 1:
      return 2.5;
    case 2:
      return 3.0;
    case 3:
      return 4.0;
    case 4:
      return 5.0;
    default:
      return 6.0;
  }
}

}  // namespace

std::uint32_t CalcTransitionCurve(std::uint32_t progress, std::uint32_t curve) {
  const std::int64_t p = progress;
  const double full = static_cast<double>(kCurveProgressEnd);
  switch (curve) {
    case 1:
      return Truncate((std::cos(Radians(0xB40000 - p * 180 / 256)) + 1.0) * 32768.0);
    case 2:
      return Truncate(std::sin(Radians(p * 90 / 256)) * 65536.0);
    case 3:
      return Truncate((1.0 - std::sin(Radians(0x5A0000 - p * 90 / 256))) * 65536.0);
    default:
      break;
  }
  if (curve < 4 || curve > 15) return progress / 256;
  // Past the end a power curve stays at its end (a fractional power of a negative base has no
  // value).
  const double t = static_cast<double>(std::min(p, std::int64_t{kCurveProgressEnd})) / full;
  const double n = PowerOf(curve);
  if (curve % 2 == 0) return Truncate(std::pow(t, n) * 65536.0);
  return Truncate((1.0 - std::pow(1.0 - t, n)) * 65536.0);
}

}  // namespace kve

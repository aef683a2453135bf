// The transition curve that every timed change of the display objects runs through: it turns a
// progress of 0..0x1000000 into 0..65536 along one of sixteen curves (linear, cosine and sine
// eases, and power curves that start or end slowly).
#pragma once

#include <cstdint>

namespace kve {

inline constexpr std::uint32_t kCurveProgressEnd = 0x1000000;
inline constexpr std::uint32_t kCurveResultEnd = 65536;

// Curve 1 eases in and out, 2 eases out along a sine, 3 eases in; 4, 6, 8, 10, 12 and 14 start
// slowly with the powers 2, 2.5, 3, 4, 5 and 6, and 5, 7, ... 15 end slowly with the same powers.
// Any other number is linear. Results are truncated toward zero.
std::uint32_t CalcTransitionCurve(std::uint32_t progress, std::uint32_t curve);

}  // namespace kve

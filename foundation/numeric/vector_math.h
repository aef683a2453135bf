// Small vector routines: the direction of an integer vector as a fixed-point angle, the unit
// direction and distance between two points, and 16.16 fixed-point to float.
#pragma once

#include <array>
#include <cstdint>

namespace kve {

// Four single-precision lanes x, y, z, w.
using Float4 = std::array<float, 4>;

// Degrees in 16.16 fixed point.
inline constexpr std::uint32_t kDegrees90 = 90u << 16;
inline constexpr std::uint32_t kDegrees180 = 180u << 16;
inline constexpr std::uint32_t kDegrees270 = 270u << 16;
inline constexpr std::uint32_t kDegrees360 = 360u << 16;

// The direction of (x, y) in 16.16 degrees, 0 <= angle < 360 << 16, counter-clockwise from the
// positive x axis with y pointing up; 0 for (0, 0). Computed in double precision, every
// conversion truncating toward zero.
std::uint32_t VectorAngleFixed(std::int32_t x, std::int32_t y);

// (b - a).xyz divided by its length, with the length in lane w; all four lanes 0 when the points
// coincide. The reciprocal of the length has 12 significant bits refined by one Newton step,
// computed the same way on every machine.
Float4 DirectionAndDistance3(const Float4& a, const Float4& b);

// The 16.16 value divided by 65536.
float FixedToFloat(const std::int32_t* value);

}  // namespace kve

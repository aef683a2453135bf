// Float-to-integer conversions that are defined for every input. The transforms turn doubles and
// floats computed from script arguments into pixel positions; a value beyond the signed 32-bit
// range or NaN would be undefined behaviour in a plain cast. Here values at or above 2^31 give
// INT32_MAX, and values below -2^31 and NaN give INT32_MIN (the integer the processor's own
// conversion yields for them), so the vector kernels can match the scalar ones exactly.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace kve {

inline std::int32_t ClampToInt32(double whole) {
  if (!(whole >= -2147483648.0)) return std::numeric_limits<std::int32_t>::min();
  if (whole >= 2147483648.0) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(whole);
}

inline std::int32_t TruncateToInt32(double v) { return ClampToInt32(std::trunc(v)); }
inline std::int32_t FloorToInt32(double v) { return ClampToInt32(std::floor(v)); }
inline std::int32_t CeilToInt32(double v) { return ClampToInt32(std::ceil(v)); }
inline std::int32_t FloorToInt32(float v) {
  if (!(v >= -2147483648.0f)) return std::numeric_limits<std::int32_t>::min();
  if (v >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::floor(v));
}

}  // namespace kve

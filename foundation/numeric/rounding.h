// Rounding rules shared by the engine's numeric code: snapping a value to a nearby whole number
// within a tolerance, rounding half away from zero, and truncating to a wrapped 32-bit value.
#pragma once

#include <cstdint>

namespace kve {

// With f the fraction of x above floor(x): ceil(x) when f >= 1 - tolerance, floor(x) when
// f <= tolerance, otherwise x unchanged. The float form computes in single precision throughout.
float RoundWithinTolerance(float x, float tolerance);
double RoundWithinToleranceDouble(double x, double tolerance);

// v + 0.5 truncated for v >= 0, v - 0.5 truncated below 0. Results beyond the 32-bit range
// saturate at its ends; NaN gives 0.
std::int32_t RoundHalfAway(double v);

// v truncated toward zero and wrapped to 32 bits as integer arithmetic would wrap it (values
// beyond the 64-bit range are taken at its ends first); NaN gives 0.
std::int32_t TruncateWrapped(double v);

}  // namespace kve

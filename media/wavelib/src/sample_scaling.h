// Turning a scaled sample value into a PCM sample: truncated toward zero and limited to the
// sample range. NaN, which a script's gain can produce, becomes silence.
#pragma once

#include <cstdint>

namespace kve::wavelib {

inline constexpr std::int32_t kSample16Min = -32768;
inline constexpr std::int32_t kSample16Max = 32767;
inline constexpr std::int32_t kSample24Min = -8388608;
inline constexpr std::int32_t kSample24Max = 8388607;

inline std::int32_t TruncateToSample(double value, std::int32_t low, std::int32_t high) {
  if (value >= high) return high;
  if (value <= low) return low;
  if (value != value) return 0;
  return static_cast<std::int32_t>(value);
}

// A 16-bit sample times the box's gain.
inline std::int16_t ApplyGain16(std::int32_t sample, double gain) {
  return static_cast<std::int16_t>(TruncateToSample(sample * gain, kSample16Min, kSample16Max));
}

}  // namespace kve::wavelib

// PCM samples of the audio library: 16-bit, or 24-bit in three bytes, little-endian. A scaled
// value becomes a sample truncated toward zero and limited to the sample range; NaN, which a
// script's gain can produce, becomes silence.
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

// A little-endian signed sample of 2 or 3 bytes.
inline std::int32_t LoadPcmSample(const std::uint8_t* p, std::uint32_t bytes) {
  if (bytes == 2) return static_cast<std::int16_t>(p[0] | p[1] << 8);
  const std::uint32_t raw = p[0] | p[1] << 8 | p[2] << 16;
  return static_cast<std::int32_t>(raw << 8) >> 8;
}

inline void StorePcmSample(std::uint8_t* p, std::uint32_t bytes, std::int32_t value) {
  for (std::uint32_t b = 0; b < bytes; ++b) {
    p[b] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * b));
  }
}

// A 16-bit sample times the box's gain.
inline std::int16_t ApplyGain16(std::int32_t sample, double gain) {
  return static_cast<std::int16_t>(TruncateToSample(sample * gain, kSample16Min, kSample16Max));
}

}  // namespace kve::wavelib

// Particle positions and velocities are 32-bit values that wrap: products of script values are
// formed in 64 bits and wrapped back.
#pragma once

#include <array>
#include <cstdint>

namespace kve {

inline std::int32_t WrapTo32(std::int64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

inline std::array<std::int32_t, 3> AddWrapped(const std::array<std::int32_t, 3>& a,
                                              const std::array<std::int32_t, 3>& b) {
  return {WrapTo32(std::int64_t{a[0]} + b[0]), WrapTo32(std::int64_t{a[1]} + b[1]),
          WrapTo32(std::int64_t{a[2]} + b[2])};
}

// phase + speed (16.16 frames) wrapped to frame_count frames, not wrapped for 0 frames. A step
// of less than a cycle wraps with a subtraction, chosen without a branch (whether a step wraps
// is not predictable); only a longer one divides.
inline std::uint32_t AdvancePhase(std::uint32_t phase, std::uint32_t speed,
                                  std::uint32_t frame_count) {
  std::uint64_t next = std::uint64_t{phase} + speed;
  if (frame_count == 0) return static_cast<std::uint32_t>(next);
  const std::uint64_t cycle = std::uint64_t{frame_count} << 16;
  if (next >= 2 * cycle) return static_cast<std::uint32_t>(next % cycle);
  return static_cast<std::uint32_t>(next >= cycle ? next - cycle : next);
}

// difference x step / length (length > 0), truncated toward zero: in 64 bits where the product
// fits them, else in 128.
inline std::int64_t ScaledStep(std::int64_t difference, std::int64_t step, std::int64_t length) {
  std::int64_t product = 0;
  if (!__builtin_mul_overflow(difference, step, &product)) return product / length;
  return static_cast<std::int64_t>(static_cast<__int128>(difference) * step / length);
}

}  // namespace kve

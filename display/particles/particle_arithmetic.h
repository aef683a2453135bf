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

}  // namespace kve

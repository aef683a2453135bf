#include "foundation/numeric/vector_math.h"

#include <bit>
#include <cmath>
#include <numbers>

namespace kve {
namespace {

// Rounds a positive finite float to 12 significant bits, the accuracy of a hardware estimate of
// a reciprocal square root, so that the refined result has that estimate's precision while
// being the same on every processor.
float KeepTwelveBits(float value) {
  std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  bits = (bits + 0x800u) & ~0xFFFu;
  return std::bit_cast<float>(bits);
}

}  // namespace

std::uint32_t VectorAngleFixed(std::int32_t x, std::int32_t y) {
  constexpr double k = 180.0 * 65536.0 / std::numbers::pi;
  if (x == 0) {
    if (y == 0) return 0;
    return y > 0 ? kDegrees90 : kDegrees270;
  }
  double a = std::atan(static_cast<double>(y) / static_cast<double>(x));
  if (x > 0) {
    if (y >= 0) return static_cast<std::uint32_t>(static_cast<std::int32_t>(a * k));
    // A direction less than 1/65536 degree below the x axis would come out as a full turn.
    std::uint32_t below = static_cast<std::uint32_t>(static_cast<std::int32_t>(-a * k));
    return below == 0 ? 0 : kDegrees360 - below;
  }
  return kDegrees180 - static_cast<std::uint32_t>(static_cast<std::int32_t>(-a * k));
}

Float4 DirectionAndDistance3(const Float4& a, const Float4& b) {
  float dx = b[0] - a[0];
  float dy = b[1] - a[1];
  float dz = b[2] - a[2];
  float squared = dx * dx + dy * dy + dz * dz;
  if (squared == 0.0f) return Float4{0.0f, 0.0f, 0.0f, 0.0f};
  float estimate = KeepTwelveBits(1.0f / std::sqrt(squared));
  float reciprocal = estimate * (1.5f - 0.5f * squared * estimate * estimate);
  return Float4{dx * reciprocal, dy * reciprocal, dz * reciprocal, squared * reciprocal};
}

float FixedToFloat(const std::int32_t* value) { return static_cast<float>(*value) / 65536.0f; }

}  // namespace kve

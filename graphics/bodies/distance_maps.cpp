/*
 * Fills a whole target bitmap with a direction and a distance for each pixel. Both generators
 * check the target before the type, so a bad target is reported even when the type is bad too, and
 * nothing is written until both pass. The vibration map has one direction throughout and a
 * distance that grows by row or column; the ripple map derives both from the offset to a centre.
 */
#include "graphics/bodies/distance_maps.h"

#include <cmath>

#include "graphics/bodies/map_targets.h"

namespace kve {
namespace {

constexpr ResultCode kVibrationTypeRefused = 0x8000000A;
constexpr ResultCode kRippleTypeRefused = 0x80000009;
constexpr std::uint16_t kUnit = 32767;

}  // namespace

ResultCode GenerateVibrationMap(std::uint32_t target, std::uint32_t type) {
  ImageDescriptor map;
  if (const ResultCode code = LookUpMapTarget(target, kPixelVectorDistance, &map); code != 0)
    return code;
  if (type >= 4) return kVibrationTypeRefused;
  const std::uint16_t x = type == 0 || type == 2 ? kUnit : 0;
  const std::uint16_t y = type == 1 || type == 3 ? kUnit : 0;
  const bool by_row = type == 0 || type == 3;
  for (std::uint32_t j = 0; j < map.height; ++j) {
    for (std::uint32_t i = 0; i < map.width; ++i) {
      // The cast keeps 16 bits, so the distance starts again from 0 at every 16384th row or column
      // (4 x 16384 = 65536).
      SetVectorDistance(map, i, j, x, y, static_cast<std::uint16_t>(4 * (by_row ? j : i)));
    }
  }
  return kResultOk;
}

ResultCode GenerateRippleDistanceMap(std::uint32_t target, std::uint32_t type,
                                     std::int32_t centre_x, std::int32_t centre_y,
                                     std::int32_t period) {
  ImageDescriptor map;
  if (const ResultCode code = LookUpMapTarget(target, kPixelVectorDistance, &map); code != 0)
    return code;
  if (type >= 2) return kRippleTypeRefused;
  const std::int64_t modulus = 4 * std::int64_t{period};
  for (std::uint32_t j = 0; j < map.height; ++j) {
    for (std::uint32_t i = 0; i < map.width; ++i) {
      const auto dx = static_cast<double>(std::int64_t{i} - centre_x);
      const auto dy = static_cast<double>(std::int64_t{j} - centre_y);
      const double d = std::sqrt(dx * dx + dy * dy);
      std::int64_t along = 0;
      std::int64_t across = 0;
      // At the centre d is 0 and the division would give no number to convert, so both components
      // stay 0.
      if (d != 0) {
        along = static_cast<std::int64_t>(kUnit * dx / d);
        across = static_cast<std::int64_t>(kUnit * dy / d);
      }
      std::int64_t distance = static_cast<std::int64_t>(4 * d);
      // With period 10 the modulus is 40, so d = 12.3 gives 49 and then 9. A negative period acts
      // like its positive value, since the remainder takes the sign of the distance.
      if (modulus != 0) distance %= modulus;
      // For dx = 3 and dy = 4, d is 5 and type 0 stores (19660, 26213). Negative components keep
      // their two's-complement bits: -32767 is stored as 32769.
      const auto x = static_cast<std::uint16_t>(type == 0 ? along : across);
      const auto y = static_cast<std::uint16_t>(type == 0 ? across : along);
      SetVectorDistance(map, i, j, x, y, static_cast<std::uint16_t>(distance));
    }
  }
  return kResultOk;
}

}  // namespace kve

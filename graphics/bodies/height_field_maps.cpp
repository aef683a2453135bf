/*
 * Builds vector maps in two passes: a height is computed for each point of a scratch field from
 * its distance to a centre, then neighbouring heights are compared to give the offsets. Both
 * generators check the target first and hand their height formula to FromHeights, which fills the
 * field and passes it to HeightFieldToVectorMap. The field's extra column and row give the last
 * map pixels a right and a lower neighbour to read.
 */
#include "graphics/bodies/height_field_maps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "graphics/bodies/body_bitmaps.h"
#include "graphics/bodies/map_targets.h"

namespace kve {
namespace {

constexpr ResultCode kCurvatureRefused = 0x80000008;
constexpr ResultCode kRipplePeriodRefused = 0x80000006;
constexpr double kPi = std::numbers::pi;
constexpr double kDomeHeight = 4194304.0;
constexpr std::uint32_t kCurvatureScale = 0x40000000;
constexpr std::uint32_t kRippleScale = 0x10000;

std::uint32_t HeightAt(const ImageDescriptor& field, std::uint32_t i, std::uint32_t j) {
  std::uint32_t h;
  std::memcpy(&h, field.Row(j) + 4 * std::size_t{i}, 4);
  return h;
}

// The slope from a to b: the clamped difference of squares over q, signed toward the higher.
std::int16_t Slope(std::uint64_t a, std::uint64_t b, std::uint64_t q) {
  if (a == b) return 0;
  const std::uint64_t high = std::max(a, b);
  const std::uint64_t low = std::min(a, b);
  // Squares of 32-bit heights fit in 64 unsigned bits. With q = 131072, heights 1000 and 2000 give
  // 3000000 / 131072 = 22, or -22 the other way round; the cap at 32767 keeps both signs within 16
  // bits.
  const auto magnitude =
      static_cast<std::int16_t>(std::min<std::uint64_t>((high * high - low * low) / q, 32767));
  return a < b ? magnitude : static_cast<std::int16_t>(-magnitude);
}

// Fills a scratch field one pixel larger than the map each way with height(d), d the distance of
// each field point from the centre, and turns it into the map with the scale.
template <typename Height>
ResultCode FromHeights(const ImageDescriptor& map, std::int32_t centre_x, std::int32_t centre_y,
                       std::uint32_t scale, Height height) {
  ScratchImage field;
  if (!AllocImage(&field.image, map.width + 1, map.height + 1, kPixelScalar))
    return kBodyUnexpected;
  for (std::uint32_t j = 0; j < field.image.height; ++j) {
    for (std::uint32_t i = 0; i < field.image.width; ++i) {
      // Widening to 64 bits first keeps the subtraction signed, so points left of or above the
      // centre give negative differences.
      const auto dx = static_cast<double>(std::int64_t{i} - centre_x);
      const auto dy = static_cast<double>(std::int64_t{j} - centre_y);
      const std::uint32_t h = height(std::sqrt(dx * dx + dy * dy));
      std::memcpy(field.image.Row(j) + 4 * std::size_t{i}, &h, 4);
    }
  }
  return HeightFieldToVectorMap(map, field.image, scale);
}

}  // namespace

ResultCode GenerateCurvatureVectorMap(std::uint32_t target, std::int32_t centre_x,
                                      std::int32_t centre_y, std::uint32_t curvature,
                                      std::int32_t radius) {
  ImageDescriptor map;
  if (const ResultCode code = LookUpMapTarget(target, kPixelVector, &map); code != 0) return code;
  if (curvature == 0 || radius == 0) return kCurvatureRefused;
  // The division relies on the zero check above. A curvature over 0x40000000 makes the scale 0,
  // which HeightFieldToVectorMap raises to 1.
  return FromHeights(map, centre_x, centre_y, kCurvatureScale / curvature, [&](double d) {
    // A negative radius fails this test everywhere and leaves a flat field. Inside the dome,
    // radius 90 and d = 30 give a sine of 0.5 and so a height of about 2097152.
    if (!(d < radius)) return std::uint32_t{0};
    return static_cast<std::uint32_t>(kDomeHeight -
                                      std::sin(d * kPi / (2.0 * radius)) * kDomeHeight);
  });
}

ResultCode GenerateRippleVectorMap(std::uint32_t target, std::int32_t centre_x,
                                   std::int32_t centre_y, std::int32_t period,
                                   std::int32_t radius_offset, std::int32_t amplitude) {
  ImageDescriptor map;
  if (const ResultCode code = LookUpMapTarget(target, kPixelVector, &map); code != 0) return code;
  if (period == 0) return kRipplePeriodRefused;
  return FromHeights(map, centre_x, centre_y, kRippleScale, [&](double d) {
    // The wave runs from 0 to 2: with period 40, offset 0 and amplitude 100, the height is 0 at d
    // = 0, 100 at d = 10 and 200 at d = 20.
    const double wave = 1 - std::cos((d - radius_offset) * 2.0 * kPi / period);
    // The height wraps into 32 bits as an integer would; it lies within +-2^32.
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(wave * amplitude));
  });
}

ResultCode HeightFieldToVectorMap(const ImageDescriptor& map, const ImageDescriptor& field,
                                  std::uint32_t scale) {
  // The sums are 64-bit so that a side of 0xFFFFFFFF does not wrap to 0. The reads at i + 1 and j
  // + 1 below depend on this check.
  if (field.format != kPixelScalar || field.width != std::uint64_t{map.width} + 1 ||
      field.height != std::uint64_t{map.height} + 1) {
    return kHeightFieldUnfit;
  }
  const std::uint64_t q = 2 * std::uint64_t{std::max<std::uint32_t>(scale, 1)};
  for (std::uint32_t j = 0; j < map.height; ++j) {
    for (std::uint32_t i = 0; i < map.width; ++i) {
      const std::uint32_t a = HeightAt(field, i, j);
      SetVector(map, i, j, Slope(a, HeightAt(field, i + 1, j), q),
                Slope(a, HeightAt(field, i, j + 1), q));
    }
  }
  return kResultOk;
}

}  // namespace kve

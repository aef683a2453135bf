/*
 * Fills vector maps pixel by pixel with offsets in 1/16 pixel, hence the factor 16 throughout.
 * Each generator has its target checked by LookUpMapTarget before it looks at its own arguments,
 * then visits the map row by row and stores through SetVector. The trigonometric generators work
 * in double and narrow with ClampOffset, whereas the random and stretch generators use integers
 * and keep the low 16 bits.
 */
#include "graphics/bodies/vector_maps.h"

#include <cmath>
#include <numbers>

#include "foundation/numeric/thread_random.h"
#include "graphics/bodies/map_targets.h"

namespace kve {
namespace {

constexpr ResultCode kBendArgumentRefused = 0x80000008;
constexpr ResultCode kStretchRangeRefused = 0x80000005;
constexpr double kPi = std::numbers::pi;
// 180 degrees in 1/65536 degree.
constexpr double kHalfTurn = 11796480.0;

double Distance(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

// Subtracts in 64 bits, so a pixel left of or above the centre gives a negative distance instead
// of a wrapped one.
double Offset(std::uint32_t i, std::int32_t centre) {
  return static_cast<double>(std::int64_t{i} - centre);
}

// The 30-bit value of two draws.
std::int64_t Draw30() {
  platform::RandomSequence& random = ThreadRandomSequence();
  // The draws are separate statements because the operands of | have no fixed order; the first
  // draw must be the high half.
  const std::int64_t high = random.Next();
  return high << 15 | random.Next();
}

// With position 0, phase 5, period 20 and amplitude 4 the turn is pi / 2, the sine 1 and the
// offset 64, which is 4 pixels.
std::int16_t Wave(std::int64_t position, std::int32_t phase, std::int32_t period,
                  std::int32_t amplitude) {
  if (period == 0) return 0;
  const double turn = static_cast<double>(position + phase) * 2.0 * kPi / period;
  return ClampOffset(std::sin(turn) * amplitude * 16);
}

}  // namespace

ResultCode GenerateLensVectorMap(std::uint32_t target, std::int32_t point_x, std::int32_t point_y,
                                 std::int32_t centre_x, std::int32_t centre_y,
                                 std::int32_t extra_radius) {
  ImageDescriptor map;
  if (const ResultCode code = LookUpMapTarget(target, kPixelVector, &map); code != 0) return code;
  const double reach =
      Distance(static_cast<double>(centre_x) - point_x, static_cast<double>(centre_y) - point_y) +
      extra_radius;
  // Independent of the pixel, so one y offset serves the whole map.
  const std::int16_t y = ClampOffset(std::trunc(static_cast<double>(point_y) - centre_y) * 16);
  for (std::uint32_t j = 0; j < map.height; ++j) {
    for (std::uint32_t i = 0; i < map.width; ++i) {
      if (reach == 0) {
        SetVector(map, i, j, 0, 0);
        continue;
      }
      const double dx = Offset(i, centre_x);
      // The sine grows from 0 at the centre to 1 at distance reach. With centre (100, 100), point
      // (130, 140) and extra 10, reach is 60; the centre pixel gets x = 130 - 100 = 30 pixels,
      // stored as 480, and y = 640.
      const double s = std::sin(Distance(dx, Offset(j, centre_y)) * kPi / 2 / reach);
      const double x = std::trunc(s * dx + point_x - static_cast<double>(i)) * 16;
      SetVector(map, i, j, ClampOffset(x), y);
    }
  }
  return kResultOk;
}

ResultCode GenerateWaveVectorMap(std::uint32_t target, std::int32_t period_1, std::int32_t phase_1,
                                 std::int32_t amplitude_1, std::int32_t period_2,
                                 std::int32_t phase_2, std::int32_t amplitude_2) {
  ImageDescriptor map;
  if (const ResultCode code = LookUpMapTarget(target, kPixelVector, &map); code != 0) return code;
  for (std::uint32_t j = 0; j < map.height; ++j) {
    // The x offset depends only on the row, so it is computed once per row; y varies by column.
    const std::int16_t x = Wave(j, phase_2, period_2, amplitude_2);
    for (std::uint32_t i = 0; i < map.width; ++i) {
      SetVector(map, i, j, x, Wave(i, phase_1, period_1, amplitude_1));
    }
  }
  return kResultOk;
}

ResultCode GenerateBendVectorMap(std::uint32_t target, std::int32_t centre_x, std::int32_t centre_y,
                                 std::int32_t angle, std::int32_t radius) {
  ImageDescriptor map;
  if (const ResultCode code = LookUpMapTarget(target, kPixelVector, &map); code != 0) return code;
  if (angle == 0 || radius == 0) return kBendArgumentRefused;
  const double theta = angle * kPi / kHalfTurn;
  for (std::uint32_t j = 0; j < map.height; ++j) {
    for (std::uint32_t i = 0; i < map.width; ++i) {
      const double dx = Offset(i, centre_x);
      const double dy = Offset(j, centre_y);
      const double d = Distance(dx, dy);
      // Keeping d below the radius also keeps k below 1 in magnitude, so the root and the division
      // by c are defined. A negative radius gives zeros everywhere.
      if (!(d > 0 && d < radius)) {
        SetVector(map, i, j, 0, 0);
        continue;
      }
      const double k = d * std::sin(theta) / radius;
      const double c = std::sqrt(1 - k * k);
      // At 90 degrees with radius 100, a pixel 60 to the right of the centre has k = 0.6, c = 0.8
      // and m = 0.6, so x is about -576, or 36 pixels back toward the centre.
      const double m = (c - std::cos(theta)) * k / c;
      // The absolute values keep both factors non-negative, so the direction comes from the signs
      // of dx and dy alone.
      const double phi = std::atan2(std::fabs(dy), std::fabs(dx));
      SetVector(map, i, j, ClampOffset(std::cos(phi) * (-16 * dx) * m),
                ClampOffset(std::sin(phi) * (-16 * dy) * m));
    }
  }
  return kResultOk;
}

ResultCode GeneratePolarVectorMap(std::uint32_t target, std::int32_t centre_x,
                                  std::int32_t centre_y, std::int32_t angle, std::int32_t radius) {
  ImageDescriptor map;
  if (const ResultCode code = LookUpMapTarget(target, kPixelVector, &map); code != 0) return code;
  const double theta = angle * kPi / kHalfTurn;
  // Leaving here also protects the division by the cosine below.
  if (!(std::cos(theta) > 0)) {
    ClearRect(map, nullptr);
    return kResultOk;
  }
  const double reach = radius + map.height / std::cos(theta);
  const double span = (static_cast<double>(map.width) - 1) * 16;
  for (std::uint32_t j = 0; j < map.height; ++j) {
    for (std::uint32_t i = 0; i < map.width; ++i) {
      const double dx = Offset(i, centre_x);
      const double dy = Offset(j, centre_y);
      const double d = Distance(dx, dy);
      const double divisor = d * std::sin(theta) + radius;
      if (divisor == 0) {
        SetVector(map, i, j, 0, 0);
        continue;
      }
      // Swapping the atan2 arguments measures the angle from straight down. In a map 101 wide that
      // direction gives -800, column 50, and right of the centre gives column 75; the seam lies
      // straight above. Subtracting 16 i then turns the column into an offset.
      const double around = ((180 - std::atan2(dx, dy) * 180 / kPi) / 360 - 1) * span;
      const double x = -16.0 * i - std::trunc(around);
      const double y = std::trunc(reach * d * 16 / divisor) - 16.0 * j;
      SetVector(map, i, j, ClampOffset(x), ClampOffset(y));
    }
  }
  return kResultOk;
}

ResultCode GenerateRandomVectorMap(std::uint32_t target, std::int32_t range) {
  ImageDescriptor map;
  if (const ResultCode code = LookUpMapTarget(target, kPixelVector, &map); code != 0) return code;
  // Odd by construction, so the modulus is never 0. Range 16 gives 33 values, from 16 down to -16,
  // or one pixel either way.
  const std::int64_t values = 2 * std::int64_t{range} + 1;
  for (std::uint32_t j = 0; j < map.height; ++j) {
    for (std::uint32_t i = 0; i < map.width; ++i) {
      // x is drawn before y, four draws per pixel; reordering would change the map and which
      // numbers go where.
      const std::int64_t x = range - Draw30() % values;
      const std::int64_t y = range - Draw30() % values;
      SetVector(map, i, j, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
    }
  }
  return kResultOk;
}

ResultCode GenerateStretchVectorMap(std::uint32_t target, std::int32_t origin_x,
                                    std::int32_t origin_y, std::uint32_t range_x,
                                    std::uint32_t range_y) {
  ImageDescriptor map;
  if (const ResultCode code = LookUpMapTarget(target, kPixelVector, &map); code != 0) return code;
  if (range_x == 0 || range_y == 0) return kStretchRangeRefused;
  const auto base_x = static_cast<std::uint32_t>(origin_x) * 16;
  const auto base_y = static_cast<std::uint32_t>(origin_y) * 16;
  for (std::uint32_t j = 0; j < map.height; ++j) {
    const std::uint32_t y = ((j * range_y) << 4) / map.height - 16 * j + base_y;
    for (std::uint32_t i = 0; i < map.width; ++i) {
      // Multiplying before dividing keeps the sixteenths. With width 640, range 320 and origin 10,
      // column 320 gives 2560 - 5120 + 160 = -2400, so it points to column 170; the unsigned wrap
      // is undone by the cast to 16 bits.
      const std::uint32_t x = ((i * range_x) << 4) / map.width - 16 * i + base_x;
      SetVector(map, i, j, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
    }
  }
  return kResultOk;
}

}  // namespace kve

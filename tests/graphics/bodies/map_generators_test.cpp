// The generators of vector maps and vector-and-distance maps against straightforward
// double-precision references written here, the random map against the seeded 15-bit sequence
// drawn by hand, and the hostile arguments: zero divisors, huge offsets, a wrong height field.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <string>

#include "foundation/numeric/thread_random.h"
#include "graphics/bodies/distance_maps.h"
#include "graphics/bodies/height_field_maps.h"
#include "graphics/bodies/vector_maps.h"
#include "graphics/image_library.h"
#include "tests/graphics/bodies/body_test_support.h"

namespace kve {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr std::uint32_t kMap = 1;       // format 4
constexpr std::uint32_t kDistance = 2;  // format 6
// The sides differ, so a generator that swaps the axes or uses the wrong side as a divisor shows
// up in the comparison.
constexpr std::uint32_t kWidth = 13;
constexpr std::uint32_t kHeight = 9;

// Brings a reference value into the signed 16-bit range of a map component, cutting the fraction
// toward zero: -40.9 gives -40 and 1e9 gives 32767. NaN has to be caught first, because fmin and
// fmax pass over it and would turn it into 32767.
std::int32_t Clamp(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<std::int32_t>(std::trunc(std::fmax(-32768.0, std::fmin(32767.0, v))));
}

// One reference offset in the map's own unit, sixteenths of a pixel in the formulas that multiply
// by 16.
struct Vector {
  std::int32_t x;
  std::int32_t y;
};

// Gives each test a zeroed map of both formats under fixed numbers. The generators write into
// these existing bitmaps, so a test that calls several of them overwrites the same map and has to
// compare it before the next call.
class MapGeneratorsTest : public testing::BodyTest {
 protected:
  void SetUp() override {
    // The base step comes first: it builds the image tables and publishes the manager before any
    // bitmap is made.
    BodyTest::SetUp();
    Make(kMap, kWidth, kHeight, kPixelVector);
    Make(kDistance, kWidth, kHeight, kPixelVectorDistance);
  }

  // Every pixel of the format-4 map against the reference.
  void ExpectMap(const std::string& name, const std::function<Vector(double, double)>& reference) {
    // A failed ASSERT leaves only this helper, not the test that called it, so later generators
    // are still run and the name tells which one went wrong.
    for (std::uint32_t j = 0; j < kHeight; ++j) {
      for (std::uint32_t i = 0; i < kWidth; ++i) {
        const Vector v = reference(i, j);
        ASSERT_EQ(Component(kMap, i, j, 0), v.x) << name << " at " << i << ", " << j;
        ASSERT_EQ(Component(kMap, i, j, 1), v.y) << name << " at " << i << ", " << j;
      }
    }
  }
};

TEST_F(MapGeneratorsTest, VibrationTypeTwoOnFourByTwo) {
  Make(3, 4, 2, kPixelVectorDistance);
  ASSERT_EQ(GenerateVibrationMap(3, 2), kResultOk);
  for (std::uint32_t j = 0; j < 2; ++j) {
    for (std::uint32_t i = 0; i < 4; ++i) {
      EXPECT_EQ(Component(3, i, j, 0), 32767);
      EXPECT_EQ(Component(3, i, j, 1), 0);
      // Distances are in quarter pixels, so column 3 holds 12.
      EXPECT_EQ(Component(3, i, j, 2), static_cast<std::int32_t>(4 * i));
    }
  }
  // Types 0 and 3 count the distance by row, and 1 and 3 set the y component.
  ASSERT_EQ(GenerateVibrationMap(3, 3), kResultOk);
  EXPECT_EQ(Component(3, 2, 1, 0), 0);
  EXPECT_EQ(Component(3, 2, 1, 1), 32767);
  // Row 1 gives 4 * 1; counted by column it would have been 8.
  EXPECT_EQ(Component(3, 2, 1, 2), 4);
  EXPECT_EQ(GenerateVibrationMap(3, 4), 0x8000000Au);
}

TEST_F(MapGeneratorsTest, RippleDistances) {
  struct Case {
    std::uint32_t type;
    std::int32_t cx, cy, period;
  };
  // Covers a centre inside the map, one outside it with no period, and the corner with the
  // shortest period.
  for (const Case& c : {Case{0, 5, 4, 3}, Case{1, -3, 20, 0}, Case{0, 0, 0, 1}}) {
    ASSERT_EQ(GenerateRippleDistanceMap(kDistance, c.type, c.cx, c.cy, c.period), kResultOk);
    for (std::uint32_t j = 0; j < kHeight; ++j) {
      for (std::uint32_t i = 0; i < kWidth; ++i) {
        const double dx = static_cast<double>(i) - c.cx;
        const double dy = static_cast<double>(j) - c.cy;
        const double d = std::sqrt(dx * dx + dy * dy);
        // The direction is a unit vector scaled to 32767 and cut toward zero; at the centre d is 0
        // and the division must be skipped.
        const auto along = d == 0 ? 0 : static_cast<std::int64_t>(32767 * dx / d);
        const auto across = d == 0 ? 0 : static_cast<std::int64_t>(32767 * dy / d);
        auto distance = static_cast<std::int64_t>(4 * d);
        // The period is in pixels and the distance in quarters, hence the factor 4. Around (5, 4)
        // with period 3, pixel (0, 4) lies 5 away: 20 % 12 leaves 8.
        if (c.period != 0) distance %= 4 * c.period;
        // Type 1 swaps the two components. Both sides are compared as 16-bit patterns, so a
        // negative direction matches whichever way it was widened.
        const std::uint16_t x = static_cast<std::uint16_t>(c.type == 0 ? along : across);
        const std::uint16_t y = static_cast<std::uint16_t>(c.type == 0 ? across : along);
        ASSERT_EQ(static_cast<std::uint16_t>(Component(kDistance, i, j, 0)), x) << i << "," << j;
        ASSERT_EQ(static_cast<std::uint16_t>(Component(kDistance, i, j, 1)), y) << i << "," << j;
        ASSERT_EQ(Component(kDistance, i, j, 2), distance) << i << "," << j;
      }
    }
  }
  // The centre pixel points nowhere.
  ASSERT_EQ(GenerateRippleDistanceMap(kDistance, 0, 3, 2, 0), kResultOk);
  EXPECT_EQ(Component(kDistance, 3, 2, 0), 0);
  EXPECT_EQ(Component(kDistance, 3, 2, 1), 0);
  EXPECT_EQ(GenerateRippleDistanceMap(kDistance, 2, 0, 0, 0), 0x80000009u);
}

TEST_F(MapGeneratorsTest, LensWaveBendAndPolarFollowTheirFormulas) {
  ASSERT_EQ(GenerateLensVectorMap(kMap, 2, 7, 6, 4, 3), kResultOk);
  // The distance from the centre (6, 4) to the point (2, 7) is 5, and the extra radius 3 makes the
  // reach 8.
  const double reach = std::sqrt(16.0 + 9.0) + 3;
  ExpectMap("lens", [&](double i, double j) {
    // The sine grows from 0 at the centre to 1 at the reach. Offsets are cut to whole pixels
    // before the factor 16: at the centre s is 0 and x is (2 - 6) * 16 = -64, while y is 48
    // everywhere.
    const double s = std::sin(std::hypot(i - 6, j - 4) * kPi / 2 / reach);
    return Vector{Clamp(std::trunc(s * (i - 6) + 2 - i) * 16), Clamp(std::trunc(7.0 - 4) * 16)};
  });

  // The first period, phase and amplitude move y by column; the second three move x by row. Row 2
  // cancels the phase of -2, so its x offset is 0.
  ASSERT_EQ(GenerateWaveVectorMap(kMap, 5, 1, 3, 7, -2, 40), kResultOk);
  ExpectMap("wave", [](double i, double j) {
    return Vector{Clamp(std::sin((j - 2) * 2 * kPi / 7) * 40 * 16),
                  Clamp(std::sin((i + 1) * 2 * kPi / 5) * 3 * 16)};
  });
  // A period of 0 leaves its axis still.
  ASSERT_EQ(GenerateWaveVectorMap(kMap, 0, 1, 3, 7, -2, 40), kResultOk);
  EXPECT_EQ(Component(kMap, 4, 3, 1), 0);

  const std::int32_t bend_angle = 30 * 65536;
  ASSERT_EQ(GenerateBendVectorMap(kMap, 6, 4, bend_angle, 6), kResultOk);
  ExpectMap("bend", [&](double i, double j) {
    // The angle is in 16.16 degrees and 11796480 is 180 * 65536, so theta is pi / 6 here.
    const double theta = bend_angle * kPi / 11796480;
    const double dx = i - 6;
    const double dy = j - 4;
    const double d = std::sqrt(dx * dx + dy * dy);
    // The centre and everything from the radius outward stay still; only the ring between them
    // bends.
    if (!(d > 0 && d < 6)) return Vector{0, 0};
    // Three pixels right of the centre k is 0.25, c about 0.968 and m about 0.026, so x is -48 *
    // 0.026, cut to -1. The pull fades to 0 toward both the centre and the rim, where c reaches
    // cos(theta).
    const double k = d * std::sin(theta) / 6;
    const double c = std::sqrt(1 - k * k);
    const double m = (c - std::cos(theta)) * k / c;
    // The angle is taken from absolute distances, so its sine and cosine are not negative and the
    // sign comes from dx and dy alone.
    const double phi = std::atan2(std::fabs(dy), std::fabs(dx));
    return Vector{Clamp(std::cos(phi) * (-16 * dx) * m), Clamp(std::sin(phi) * (-16 * dy) * m)};
  });
  // Without an angle or a radius there is no bend to compute, and both are refused with the same
  // code.
  EXPECT_EQ(GenerateBendVectorMap(kMap, 6, 4, 0, 6), 0x80000008u);
  EXPECT_EQ(GenerateBendVectorMap(kMap, 6, 4, bend_angle, 0), 0x80000008u);

  const std::int32_t tilt = 20 * 65536;
  ASSERT_EQ(GeneratePolarVectorMap(kMap, 6, 4, tilt, 5), kResultOk);
  ExpectMap("polar", [&](double i, double j) {
    const double theta = tilt * kPi / 11796480;
    const double e = kHeight / std::cos(theta);
    const double dx = i - 6;
    const double dy = j - 4;
    const double d = std::sqrt(dx * dx + dy * dy);
    // dx comes first in atan2, so the angle is measured from straight down. Above the centre it is
    // 180 degrees and the column is 12: pixel (6, 0) gets 192 - 96 = 96. Below the centre the
    // target is column 6 itself, an offset of 0.
    const double x = -16 * i - std::trunc(((180 - std::atan2(dx, dy) * 180 / kPi) / 360 - 1) *
                                          (kWidth - 1) * 16);
    // The formula gives a target row, and taking away 16 * j turns it into an offset. At the
    // centre d is 0, so y is -64.
    const double y = std::trunc((5 + e) * d * 16 / (d * std::sin(theta) + 5)) - 16 * j;
    return Vector{Clamp(x), Clamp(y)};
  });
  // Tilted past a right angle, the unrolling shows nothing.
  ASSERT_EQ(GeneratePolarVectorMap(kMap, 6, 4, 100 * 65536, 5), kResultOk);
  ExpectMap("polar flat", [](double, double) { return Vector{0, 0}; });
}

TEST_F(MapGeneratorsTest, HeightFieldsBecomeSlopes) {
  ASSERT_EQ(GenerateCurvatureVectorMap(kMap, 6, 4, 0x1000, 5), kResultOk);
  // The height is 4194304 at the centre and falls to 0 at radius 5, where the sine reaches 1.
  const auto dome = [](double i, double j) -> std::uint64_t {
    const double d = std::hypot(i - 6, j - 4);
    return d < 5 ? static_cast<std::uint32_t>(4194304.0 - std::sin(d * kPi / 10) * 4194304.0) : 0;
  };
  // The slope is the difference of the squared heights divided by q, at most 32767, and positive
  // when the neighbour is higher. Ordering the two first keeps the unsigned subtraction from
  // wrapping. From the dome's top to the pixel on its right the quotient is far above the limit,
  // so x is -32767.
  const auto slope = [](std::uint64_t a, std::uint64_t b, std::uint64_t q) -> std::int32_t {
    if (a == b) return 0;
    const std::uint64_t high = std::max(a, b);
    const std::uint64_t low = std::min(a, b);
    const auto m =
        static_cast<std::int32_t>(std::min<std::uint64_t>((high * high - low * low) / q, 32767));
    return a < b ? m : -m;
  };
  const std::uint64_t dome_q = 2 * (0x40000000 / 0x1000);
  // Each pixel compares itself with its right and lower neighbours, so the last column and row
  // need heights just outside the map.
  ExpectMap("curvature", [&](double i, double j) {
    return Vector{slope(dome(i, j), dome(i + 1, j), dome_q),
                  slope(dome(i, j), dome(i, j + 1), dome_q)};
  });
  EXPECT_NE(Component(kMap, 8, 4, 0), 0);  // the reference is not trivially flat

  ASSERT_EQ(GenerateRippleVectorMap(kMap, 6, 4, 5, 1, 100000), kResultOk);
  const auto rings = [](double i, double j) -> std::uint64_t {
    // One minus a cosine lies between 0 and 2, so heights run from 0 to 200000 and the unsigned
    // cast loses nothing. The phase 1 puts the first trough one pixel from the centre.
    const double wave = 1 - std::cos((std::hypot(i - 6, j - 4) - 1) * 2 * kPi / 5);
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(wave * 100000));
  };
  ExpectMap("ripple", [&](double i, double j) {
    return Vector{slope(rings(i, j), rings(i + 1, j), 0x20000),
                  slope(rings(i, j), rings(i, j + 1), 0x20000)};
  });
  EXPECT_EQ(GenerateCurvatureVectorMap(kMap, 6, 4, 0, 5), 0x80000008u);
  EXPECT_EQ(GenerateCurvatureVectorMap(kMap, 6, 4, 1, 0), 0x80000008u);
  EXPECT_EQ(GenerateRippleVectorMap(kMap, 6, 4, 0, 1, 1), 0x80000006u);

  // The field must be one pixel larger than the map each way, of format 5.
  ScratchImage field;
  // This field has the map's own size; the 13 x 9 map would need 14 x 10.
  ASSERT_TRUE(AllocImage(&field.image, kWidth, kHeight, kPixelScalar));
  EXPECT_EQ(HeightFieldToVectorMap(View(kMap), field.image, 1), kHeightFieldUnfit);
}

TEST_F(MapGeneratorsTest, RandomMapDrawsTheThreadsSequence) {
  ThreadRandomSequence().Seed(1234);
  ASSERT_EQ(GenerateRandomVectorMap(kMap, 5), kResultOk);
  platform::RandomSequence by_hand(1234);
  // Joins two 15-bit draws into 30 bits, the first one on top. The first draw has its own
  // statement because C++ does not fix the order in which the operands of | are evaluated.
  const auto draw30 = [&] {
    const std::int64_t high = by_hand.Next();
    return high << 15 | by_hand.Next();
  };
  for (std::uint32_t j = 0; j < kHeight; ++j) {
    for (std::uint32_t i = 0; i < kWidth; ++i) {
      // The remainder by 2 * 5 + 1 = 11 is 0 to 10, so offsets run from -5 to 5. The order is part
      // of the result: row by row, x before y.
      const std::int64_t x = 5 - draw30() % 11;
      const std::int64_t y = 5 - draw30() % 11;
      ASSERT_EQ(Component(kMap, i, j, 0), x) << i << "," << j;
      ASSERT_EQ(Component(kMap, i, j, 1), y) << i << "," << j;
    }
  }
  // The scripts' next number follows the map's draws.
  EXPECT_EQ(ThreadRandomSequence().Next(), by_hand.Next());
}

TEST_F(MapGeneratorsTest, Stretches) {
  // A range equal to the width leaves only the origin's shift.
  ASSERT_EQ(GenerateStretchVectorMap(kMap, 3, -2, kWidth, 4), kResultOk);
  ExpectMap("stretch", [](double i, double j) {
    // Computed in unsigned arithmetic that wraps below zero; the cast to 16 bits brings the sign
    // back. Row 3 gives 192 / 9 = 21, then 21 - 48 - 32 = -59.
    const auto y = static_cast<std::uint32_t>((static_cast<std::uint32_t>(j) * 4u << 4) / kHeight -
                                              16 * static_cast<std::uint32_t>(j) + (-2 * 16));
    (void)i;
    // The origin's 3 pixels are 48 sixteenths, the same in every column.
    return Vector{48, static_cast<std::int16_t>(y)};
  });
  EXPECT_EQ(GenerateStretchVectorMap(kMap, 0, 0, 0, 4), 0x80000005u);
  EXPECT_EQ(GenerateStretchVectorMap(kMap, 0, 0, 4, 0), 0x80000005u);
}

// Zero divisors and offsets far outside the 16-bit range give defined, clamped values.
TEST_F(MapGeneratorsTest, HostileArguments) {
  // The lens point on its centre with no extra radius divides by zero: every offset is 0.
  ASSERT_EQ(GenerateLensVectorMap(kMap, 4, 4, 4, 4, 0), kResultOk);
  ExpectMap("lens at its centre", [](double, double) { return Vector{0, 0}; });
  // A point far away pushes the offsets past 16 bits.
  ASSERT_EQ(GenerateLensVectorMap(kMap, 2000000000, -2000000000, 0, 0, 0), kResultOk);
  EXPECT_EQ(Component(kMap, 3, 3, 0), 32767);
  EXPECT_EQ(Component(kMap, 3, 3, 1), -32768);
  // With radius 0 the polar divisor d sin(theta) + r0 is 0 at the centre.
  ASSERT_EQ(GeneratePolarVectorMap(kMap, 6, 4, 20 * 65536, 0), kResultOk);
  EXPECT_EQ(Component(kMap, 6, 4, 0), 0);
  EXPECT_EQ(Component(kMap, 6, 4, 1), 0);
  // A negative radius cancels the divisor away from the centre too.
  ASSERT_EQ(GeneratePolarVectorMap(kMap, 0, 0, 90 * 65536 / 2, -3), kResultOk);
  // From here on only the status is checked: extreme arguments must be taken without failing,
  // whatever offsets they leave in the map.
  ASSERT_EQ(GenerateWaveVectorMap(kMap, 1, 0, 0x7FFFFFFF, -1, 0, -0x7FFFFFFF), kResultOk);
  ASSERT_EQ(GenerateRandomVectorMap(kMap, 0x7FFFFFFF), kResultOk);
  // Written as a subtraction because 0x80000000 alone is an unsigned literal. For such limits,
  // twice the value plus one no longer fits 32 signed bits.
  ASSERT_EQ(GenerateRandomVectorMap(kMap, -0x7FFFFFFF - 1), kResultOk);
  ASSERT_EQ(GenerateStretchVectorMap(kMap, 0x7FFFFFFF, -0x7FFFFFFF - 1, 0xFFFFFFFF, 0xFFFFFFFF),
            kResultOk);
  ASSERT_EQ(GenerateRippleVectorMap(kMap, 0, 0, -1, 0x7FFFFFFF, -0x7FFFFFFF - 1), kResultOk);
  ASSERT_EQ(GenerateCurvatureVectorMap(kMap, 0, 0, 1, -5), kResultOk);
  ASSERT_EQ(GenerateBendVectorMap(kMap, 0, 0, -0x7FFFFFFF - 1, 0x7FFFFFFF), kResultOk);
  ASSERT_EQ(GenerateRippleDistanceMap(kDistance, 1, 0x7FFFFFFF, -0x7FFFFFFF - 1, 0x7FFFFFFF),
            kResultOk);
  // A map of size 0 is refused as unfit.
  Make(3, 0, 4, kPixelVector);
  EXPECT_EQ(GenerateWaveVectorMap(3, 1, 0, 1, 1, 0, 1), 0x80000003u);
}

}  // namespace
}  // namespace kve

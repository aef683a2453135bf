// Rounding, vector angles, the three-point curve and the vector conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "foundation/numeric/rounding.h"
#include "foundation/numeric/three_point_curve.h"
#include "foundation/numeric/vector_math.h"

namespace kve {
namespace {

TEST(VectorAngleFixedTest, AxesAndDiagonals) {
  struct Case {
    std::int32_t x, y;
    std::uint32_t angle;
  };
  // Angles are degrees times 65536, growing from the positive x axis towards positive y: 0x5A0000
  // is 90 and 0x13B0000 is 315. Length does not matter, and the zero vector gives 0.
  for (Case c : {Case{1, 0, 0}, Case{0, 1, 0x5A0000}, Case{-1, 0, 0xB40000}, Case{0, -1, 0x10E0000},
                 Case{1, -1, 0x13B0000}, Case{0, 0, 0}, Case{1, 1, 0x2D0000}, Case{-1, 1, 0x870000},
                 Case{-1, -1, 0xE10000}, Case{5, 0, 0}, Case{-7, 0, 0xB40000}}) {
    EXPECT_EQ(VectorAngleFixed(c.x, c.y), c.angle) << c.x << "," << c.y;
  }
}

TEST(VectorAngleFixedTest, StaysBelowAFullTurn) {
  for (std::int32_t y = -10; y <= 10; ++y) {
    for (std::int32_t x = -10; x <= 10; ++x) EXPECT_LT(VectorAngleFixed(x, y), kDegrees360);
  }
  // Less than 1/65536 degree below the x axis is 0, not a full turn.
  EXPECT_EQ(VectorAngleFixed(std::numeric_limits<std::int32_t>::max(), -1), 0u);
}

TEST(RoundingTest, WithinTolerance) {
  struct Case {
    double x, tolerance, expected;
  };
  // A value moves to the nearest integer only if it is within the tolerance, and is otherwise
  // returned unchanged. With 1/16384, about 0.000061, 5.99995 is 0.00005 away and becomes 6, while
  // 5.9999 is 0.0001 away and stays.
  for (Case c : {Case{2.97, 0.05, 3.0}, Case{2.03, 0.05, 2.0}, Case{2.5, 0.05, 2.5},
                 Case{-2.97, 0.05, -3.0}, Case{-2.03, 0.05, -2.0}, Case{4.0, 0.05, 4.0},
                 Case{5.99995, 1.0 / 16384, 6.0}, Case{5.9999, 1.0 / 16384, 5.9999}}) {
    EXPECT_EQ(RoundWithinToleranceDouble(c.x, c.tolerance), c.expected) << c.x;
    EXPECT_EQ(RoundWithinTolerance(static_cast<float>(c.x), static_cast<float>(c.tolerance)),
              static_cast<float>(c.expected))
        << c.x;
  }
}

TEST(RoundingTest, HalfAwayFromZero) {
  struct Case {
    double v;
    std::int32_t expected;
  };
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  // Ties go away from zero, so -2.5 gives -3. Values outside the 32-bit range are clamped and NaN
  // gives 0; a plain cast would be undefined for both.
  for (Case c :
       {Case{2.5, 3}, Case{-2.5, -3}, Case{2.49, 2}, Case{-0.4, 0}, Case{0.0, 0}, Case{-7.5, -8},
        Case{1e12, kMax}, Case{-1e12, kMin}, Case{std::numeric_limits<double>::quiet_NaN(), 0}}) {
    EXPECT_EQ(RoundHalfAway(c.v), c.expected) << c.v;
  }
}

TEST(EvaluateNaturalCubic3Test, BendsThroughTheMiddlePoint) {
  std::array<double, 3> x{0, 1, 2};
  std::array<double, 3> y{0, 1, 0};
  // Middle term -1.5; these values are exact in binary.
  EXPECT_EQ(EvaluateNaturalCubic3(x, y, 0.0), 0.0);
  // Left of the middle the curve is 1.5x - 0.5x^3, so 0.5 gives 0.75 - 0.0625 = 0.6875, where
  // straight lines would give 0.5. The right half mirrors it.
  EXPECT_EQ(EvaluateNaturalCubic3(x, y, 0.5), 0.6875);
  EXPECT_EQ(EvaluateNaturalCubic3(x, y, 1.0), 1.0);
  EXPECT_EQ(EvaluateNaturalCubic3(x, y, 1.5), 0.6875);
  EXPECT_EQ(EvaluateNaturalCubic3(x, y, 2.0), 0.0);
}

std::vector<CurvePoint> Curve(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                              std::int32_t x2, std::int32_t y2, std::uint32_t count,
                              std::uint32_t* result) {
  // One point more than count, filled with a marker value, shows writes past the end. It also
  // gives the tests a point to read when count is 0.
  std::vector<CurvePoint> points(count + 1, CurvePoint{-12345, -12345});
  *result = ComputeCurvePoints(points.data(), x0, y0, x1, y1, x2, y2, count);
  return points;
}

TEST(ComputeCurvePointsTest, StraightLineGivesItsPoints) {
  std::uint32_t result = 0;
  // The samples are evenly spaced with both ends included: 3 samples from 0 to 10 are 5 apart.
  // Points on one line leave the curve without a bend.
  auto points = Curve(0, 0, 5, 5, 10, 10, 3, &result);
  EXPECT_EQ(result, 1u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(points[i].x, 5 * i);
    EXPECT_EQ(points[i].y, 5 * i);
  }
  EXPECT_EQ(points[3].x, -12345);  // nothing past count
}

TEST(ComputeCurvePointsTest, RefusesCurvesThatAreNoFunctionOfX) {
  struct Case {
    std::int32_t x0, x1, x2;
    std::uint32_t count;
  };
  // The x values must strictly rise or strictly fall, so a turn back or two equal neighbours is
  // refused. The last row has good x values, but a single sample cannot hold both ends.
  for (Case c : {Case{0, 5, 3, 3}, Case{10, 2, 7, 3}, Case{0, 0, 10, 3}, Case{0, 10, 10, 3},
                 Case{4, 4, 4, 3}, Case{0, 5, 10, 1}}) {
    std::uint32_t result = 1;
    auto points = Curve(c.x0, 0, c.x1, 5, c.x2, 10, c.count, &result);
    EXPECT_EQ(result, 0u) << c.x0 << " " << c.x1 << " " << c.x2 << " count " << c.count;
    // A refused call leaves the output untouched.
    EXPECT_EQ(points[0].x, -12345);
  }
}

TEST(ComputeCurvePointsTest, SamplesEveryXOfAToneCurveAndMirrorsFallingCurves) {
  std::uint32_t rising_result = 0;
  // 256 samples from 0 to 255 are 1 apart, so sample k lies at x = k.
  auto rising = Curve(0, 0, 64, 128, 255, 255, 256, &rising_result);
  ASSERT_EQ(rising_result, 1u);
  for (int k = 0; k < 256; ++k) EXPECT_EQ(rising[k].x, k);
  EXPECT_EQ(rising[0].y, 0);
  EXPECT_EQ(rising[64].y, 128);  // the middle point lies on a sample
  EXPECT_EQ(rising[255].y, 255);
  EXPECT_GT(rising[32].y, 64);  // bent above the straight line before the middle point

  // The same curve run from right to left.
  std::uint32_t falling_result = 0;
  // Each x is replaced by 255 - x, so 64 becomes 191. Samples run from the first point given,
  // which makes the x values count down while the y values stay the same.
  auto falling = Curve(255, 0, 191, 128, 0, 255, 256, &falling_result);
  ASSERT_EQ(falling_result, 1u);
  for (int k = 0; k < 256; ++k) {
    EXPECT_EQ(falling[k].x, 255 - rising[k].x) << k;
    EXPECT_EQ(falling[k].y, rising[k].y) << k;
  }
}

TEST(ComputeCurvePointsTest, ZeroCountWritesNothing) {
  std::uint32_t result = 0;
  auto points = Curve(0, 0, 5, 5, 10, 10, 0, &result);
  // A count of 0 succeeds, unlike a count of 1, which is refused.
  EXPECT_EQ(result, 1u);
  EXPECT_EQ(points[0].x, -12345);
}

TEST(DirectionAndDistance3Test, UnitDirectionWithTheLengthInTheFourthLane) {
  // The fourth input lanes differ and must be ignored. Equal points have no direction, so the
  // result is all zeros instead of a division by zero.
  Float4 same = DirectionAndDistance3({1, 2, 3, 9}, {1, 2, 3, -4});
  EXPECT_EQ(same, (Float4{0, 0, 0, 0}));

  struct Case {
    Float4 a, b, expected;
  };
  // The direction runs from a to b: (3, 4, 0) has length 5, which gives 0.6 and 0.8 with 5 in the
  // fourth lane.
  for (Case c : {Case{{0, 0, 0, 0}, {3, 4, 0, 0}, {0.6f, 0.8f, 0, 5}},
                 Case{{1, 1, 1, 7}, {1, 1, -1, 0}, {0, 0, -1, 2}},
                 Case{{10, 0, 0, 0}, {10, 2, 2, 0}, {0, 0.70710678f, 0.70710678f, 2.82842712f}}}) {
    Float4 got = DirectionAndDistance3(c.a, c.b);
    // The tolerance grows with the expected value; the small constant leaves some room in lanes
    // where that value is 0.
    for (int lane = 0; lane < 4; ++lane) {
      // One Newton step on a 12-bit estimate leaves about 22 good bits.
      EXPECT_NEAR(got[lane], c.expected[lane], std::abs(c.expected[lane]) * 1e-6 + 1e-7)
          << "lane " << lane;
    }
  }
}

TEST(DirectionAndDistance3Test, ResultIsTheSameBitsEveryTime) {
  // Pinned once from this implementation: the estimate is computed in portable arithmetic, so
  // any machine must reproduce these bits.
  Float4 got = DirectionAndDistance3({0.5f, -1.25f, 3.0f, 0}, {7.0f, 2.5f, -4.75f, 0});
  // Hexadecimal literals state the floats exactly, so this comparison has no tolerance. Even
  // reordering the arithmetic may change the last bits and fail it.
  EXPECT_EQ(got, (Float4{0x1.347fbp-1f, 0x1.63f5cap-2f, -0x1.6fd352p-1f, 0x1.593508p+3f}));
}

TEST(FixedToFloatTest, DividesBy65536) {
  // 98304 is 1.5 * 65536. Dividing these values by a power of two is exact in a float, so they can
  // be compared for equality.
  for (auto [fixed, expected] : std::vector<std::pair<std::int32_t, float>>{
           {98304, 1.5f}, {-65536, -1.0f}, {1, 1.0f / 65536}, {0, 0.0f}}) {
    EXPECT_EQ(FixedToFloat(&fixed), expected) << fixed;
  }
}

}  // namespace
}  // namespace kve

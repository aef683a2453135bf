// The spline's path at chosen times: straight lines between two points (also across the 32-bit
// wrap), natural cubics through three or more, the end point from the duration on, the refusals,
// and a refit when a point joins after evaluations.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "display/control/spline.h"

namespace kve {
namespace {

// Along reads only t; the point is the expected result, and tests that just need times leave it
// empty.
struct Sample {
  std::uint32_t t;
  SplinePoint point;
};

std::vector<SplinePoint> Along(CSpline& spline, const std::vector<Sample>& samples) {
  std::vector<SplinePoint> reached;
  for (const Sample& sample : samples) {
    // Starts at -1 in each axis, so an Evaluate that returned true without writing its output
    // would show up in the comparison.
    SplinePoint point{-1, -1, -1};
    EXPECT_TRUE(spline.Evaluate(sample.t, &point)) << "t " << sample.t;
    reached.push_back(point);
  }
  return reached;
}

// The index is the time: {0, 2, 4} becomes x 0 at t 0, 2 at t 1 and 4 at t 2, with y and z zero.
std::vector<Sample> OnX(std::vector<std::int32_t> xs) {
  std::vector<Sample> samples;
  for (std::size_t t = 0; t < xs.size(); ++t)
    samples.push_back({static_cast<std::uint32_t>(t), {xs[t], 0, 0}});
  return samples;
}

TEST(SplineTest, ReachesThePointsOfEachShapeOfPath) {
  // For the wrap case: from 0x7FFFFFF0 to kMin + 0x10 is 0x20 modulo 2^32, so halfway adds 0x10
  // and lands on kMin.
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::uint32_t kNever = std::numeric_limits<std::uint32_t>::max();
  struct Case {
    std::string name;
    std::vector<SplinePoint> points;
    std::uint32_t duration;
    // Expected values drop the fraction toward zero: -27 over a duration of 10 is -2.7 at t 1, so
    // -2 and not the -3 of rounding down.
    std::vector<Sample> samples;
  };
  std::vector<Sample> doubled = OnX({0, 2, 4, 6, 8, 10, 12, 14, 16, 18});
  doubled.push_back({10, {20, 0, 0}});
  // With u = t / 5, the rising half is 10 * (1.5u - 0.5u^3): t 1 gives 2.96, so 2, and t 2 gives
  // 5.68, so 5. Straight lines would give 2 and 4.
  std::vector<Sample> arch = OnX({0, 2, 5, 7, 9, 10, 9, 7, 5, 2, 0});
  arch.push_back({kNever, {0, 0, 0}});
  const Case cases[] = {
      {"two points, truncated toward zero",
       {{0, 0, 0}, {100, -50, 7}},
       1000,
       {{0, {0, 0, 0}}, {500, {50, -25, 3}}, {1000, {100, -50, 7}}, {kNever, {100, -50, 7}}}},
      {"negative values truncate toward zero", {{0, 0, 0}, {-27, 27, -9}}, 10, {{1, {-2, 2, 0}}}},
      {"two points whose difference wraps",
       {{0x7FFFFFF0, kMin + 4, 5}, {kMin + 0x10, 0x7FFFFFF0, 5}},
       2,
       {{1, {kMin, 0x7FFFFFFA, 5}}}},
      {"three points in a line stay on it", {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}, 10, doubled},
      {"three points bend as a natural cubic", {{0, 0, 0}, {10, 0, 0}, {0, 0, 0}}, 10, arch},
      {"one point at every time",
       {{-4, 5, 6}},
       100,
       {{0, {-4, 5, 6}}, {99, {-4, 5, 6}}, {100, {-4, 5, 6}}, {kNever, {-4, 5, 6}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSpline spline;
    for (const SplinePoint& p : c.points) ASSERT_TRUE(spline.AddPoint(p.x, p.y, p.z));
    spline.SetDuration(c.duration);
    std::vector<SplinePoint> expected;
    for (const Sample& sample : c.samples) expected.push_back(sample.point);
    EXPECT_EQ(Along(spline, c.samples), expected);
  }
}

TEST(SplineTest, RefusesWithAZeroedPointWithoutPointsOrDuration) {
  CSpline spline;
  EXPECT_FALSE(spline.Evaluate(0, nullptr));
  // Non-zero before the call, so that the zeros checked below must have been written by the
  // refusal.
  SplinePoint point{1, 2, 3};
  spline.SetDuration(100);
  EXPECT_FALSE(spline.Evaluate(5, &point));
  EXPECT_EQ(point, (SplinePoint{0, 0, 0}));

  ASSERT_TRUE(spline.AddPoint(7, 8, 9));
  // A point is present now, so the zero duration alone has to cause the refusal.
  spline.SetDuration(0);
  point = {1, 2, 3};
  EXPECT_FALSE(spline.Evaluate(0, &point));
  EXPECT_EQ(point, (SplinePoint{0, 0, 0}));

  spline.SetDuration(100);
  spline.Clear();
  EXPECT_FALSE(spline.Evaluate(5, &point));
  // Setting the duration again leaves the cleared points as the only reason to refuse, whatever
  // Clear does to the duration.
  spline.SetDuration(100);
  EXPECT_FALSE(spline.Evaluate(5, &point));
}

TEST(SplineTest, KeepsItsHundredPointsWhenTheNextIsRefused) {
  CSpline spline;
  for (std::int32_t i = 0; i < 100; ++i) ASSERT_TRUE(spline.AddPoint(i, -i, 2 * i));
  EXPECT_FALSE(spline.AddPoint(1000, 1000, 1000));
  // A hundred points span 99 intervals, so point i is reached at t = i; had the refused point
  // joined, t 99 would end at 1000.
  spline.SetDuration(99);
  EXPECT_EQ(Along(spline, {{99, {}}, {50, {}}}),
            (std::vector<SplinePoint>{{99, -99, 198}, {50, -50, 100}}));
}

// Evaluations fit the curve once; a point added later bends the path through it as a spline made
// with all the points at once does.
TEST(SplineTest, RefitsAfterAPointJoins) {
  const std::vector<Sample> times = {{0, {}}, {13, {}}, {37, {}}, {50, {}}, {81, {}}, {99, {}}};
  CSpline growing;
  growing.AddPoint(0, 0, 0);
  growing.AddPoint(300, -40, 1000);
  growing.AddPoint(-200, 90, 0);
  growing.SetDuration(100);
  // These evaluations must come before the fourth point joins, or no earlier fit would exist to be
  // replaced.
  const std::vector<SplinePoint> before = Along(growing, times);
  growing.AddPoint(500, 500, -500);

  CSpline whole;
  whole.AddPoint(0, 0, 0);
  whole.AddPoint(300, -40, 1000);
  whole.AddPoint(-200, 90, 0);
  whole.AddPoint(500, 500, -500);
  whole.SetDuration(100);
  const std::vector<SplinePoint> after = Along(growing, times);
  EXPECT_EQ(after, Along(whole, times));
  // Guards against a fourth point that is ignored; one differing sample is enough, as t 0 stays at
  // the first point either way.
  EXPECT_NE(after, before);
}

}  // namespace
}  // namespace kve

#include "shell/frame_time_stats.h"

#include <gtest/gtest.h>

namespace kve {
namespace {

std::uint64_t fake_now = 0;
std::uint64_t FakeNow() { return fake_now; }

class FrameTimeStatsTest : public ::testing::Test {
 protected:
  // 6000 ticks a second at the default 60 Hz: one refresh is 100 ticks, the fast limit 96.
  void SetUp() override { SetFrameTimeSource({FakeNow, 6000}); }
  void TearDown() override {
    EnableFrameTimeStats(0);
    SetFrameTimeSource({});
  }
  void Frame(std::uint64_t length) {
    BeginFrameTiming();
    fake_now += length;
    EndFrameTiming(1);
  }
};

TEST_F(FrameTimeStatsTest, AllKindsAreZeroBeforeAnyFrame) {
  EnableFrameTimeStats(1);
  for (std::uint32_t kind = 0; kind < 5; ++kind) EXPECT_EQ(QueryFrameTimeStats(kind), 0u);
}

TEST_F(FrameTimeStatsTest, PausedPartsAddUpAndFastFramesAreCounted) {
  EnableFrameTimeStats(1);
  Frame(50);
  Frame(200);
  BeginFrameTiming();
  fake_now += 30;
  EndFrameTiming(0);  // paused around the scripts
  fake_now += 500;
  BeginFrameTiming();
  fake_now += 10;
  EndFrameTiming(1);  // 40 in all
  EXPECT_EQ(QueryFrameTimeStats(0), 3u);
  EXPECT_EQ(QueryFrameTimeStats(1), 16111u);  // 290 ticks / 3 frames at 6000 a second
  EXPECT_EQ(QueryFrameTimeStats(2), 4965u);   // 48 x 3 / 290
  EXPECT_EQ(QueryFrameTimeStats(3), 4444u);   // (2/3)^2
  EXPECT_EQ(QueryFrameTimeStats(9), 0u);
  EnableFrameTimeStats(1);  // starts afresh
  EXPECT_EQ(QueryFrameTimeStats(0), 0u);
}

TEST_F(FrameTimeStatsTest, NothingIsCountedWhileOff) {
  Frame(50);
  EXPECT_EQ(QueryFrameTimeStats(0), 0u);
}

}  // namespace
}  // namespace kve

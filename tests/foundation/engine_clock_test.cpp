/*
 * Drives the engine clock from a manual tick source. The clock adds the ticks passed since its
 * last reading and leaves a gap out whole when it is longer than the limit, 500 by default, so a
 * test has to read it between advances for time to count. Pausing freezes the value, and resuming
 * drops the span in between. The clock's state outlives a test, so the fixture resets it before
 * and after.
 */
#include "foundation/engine/engine_clock.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/system/time.h"

namespace kve {
namespace {

class EngineClockTest : public ::testing::Test {
 protected:
  // The tick source goes in before the reset, so that the clock starts afresh on the manual ticks.
  void SetUp() override {
    platform::SetTickSourceForTesting(&tick_);
    ResetEngineClockForTesting();
  }
  // Takes out the window source and the tick source, which refer to a test's local variable and to
  // a member of the fixture.
  void TearDown() override {
    SetMainWindowRestoredSource(nullptr);
    platform::SetTickSourceForTesting(nullptr);
    ResetEngineClockForTesting();
  }
  platform::ManualTickSource tick_{123456};
};

TEST_F(EngineClockTest, StartsAtZeroAndLeavesOutWholeGaps) {
  EXPECT_EQ(GetMilliseconds(), 0u);
  tick_.Advance(100);
  EXPECT_EQ(GetMilliseconds(), 100u);
  tick_.Advance(600);
  EXPECT_EQ(GetMilliseconds(), 100u);
  tick_.Advance(500);  // exactly the limit still counts
  EXPECT_EQ(GetMilliseconds(), 600u);
}

TEST_F(EngineClockTest, GapLimitRange) {
  // Limits from 50 to 60000 are taken and answered with 1. Others answer 0 and change nothing, so
  // 501 ticks are still one too many.
  EXPECT_EQ(SetClockGapLimit(49), 0u);
  EXPECT_EQ(SetClockGapLimit(60001), 0u);
  GetMilliseconds();
  tick_.Advance(501);
  EXPECT_EQ(GetMilliseconds(), 0u);  // the default limit stayed
  EXPECT_EQ(SetClockGapLimit(60000), 1u);
  tick_.Advance(59000);
  EXPECT_EQ(GetMilliseconds(), 59000u);
  EXPECT_EQ(SetClockGapLimit(50), 1u);
  tick_.Advance(51);
  EXPECT_EQ(GetMilliseconds(), 59000u);
}

TEST_F(EngineClockTest, TickWrapAdvancesByTheDistance) {
  tick_.Set(0xFFFFFFF0u);
  ResetEngineClockForTesting();
  EXPECT_EQ(GetMilliseconds(), 0u);
  // The distance is unsigned and 32 bits wide: 0x10 - 0xFFFFFFF0 = 0x20, or 32.
  tick_.Set(0x10);
  EXPECT_EQ(GetMilliseconds(), 32u);
  tick_.Advance(200);
  EXPECT_EQ(GetMilliseconds(), 232u);
}

// Readers on several threads around a wrap must not count it twice (which would add 2^32 ms).
TEST_F(EngineClockTest, ConcurrentReadersAcrossAWrap) {
  tick_.Set(0xFFFFFF00u);
  ResetEngineClockForTesting();
  GetMilliseconds();
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([] {
      for (int n = 0; n < 20000; ++n) GetMilliseconds();
    });
  }
  for (int step = 0; step < 64; ++step) {  // passes 0 on the way
    tick_.Advance(8);
    // This read keeps each gap at 8 ticks at most even when the readers have finished. The wrap
    // comes at step 32, and 64 x 8 = 512.
    GetMilliseconds();
  }
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(GetMilliseconds(), 512u);
}

TEST_F(EngineClockTest, ForcedPauseFreezesAndResumeLeavesTheSpanOut) {
  GetMilliseconds();
  for (int i = 0; i < 10; ++i) {
    tick_.Advance(500);
    GetMilliseconds();
  }
  EXPECT_EQ(PauseClock(false), 0u);  // option off, no force: paused state only
  EXPECT_EQ(PauseClock(true), 0u);   // a pause is already in effect
  EXPECT_EQ(ResumeClock(), 0u);      // was not frozen
  EXPECT_EQ(PauseClock(true), 1u);
  for (int i = 0; i < 6; ++i) {
    tick_.Advance(500);
    EXPECT_EQ(GetMilliseconds(), 5000u);
  }
  // Six steps of 500 passed while frozen, and these 3000 ticks stay out of the clock.
  EXPECT_EQ(ResumeClock(), 1u);
  EXPECT_EQ(GetMilliseconds(), 5000u);
  tick_.Advance(10);
  EXPECT_EQ(GetMilliseconds(), 5010u);
  EXPECT_EQ(ResumeClock(), 0u);
}

TEST_F(EngineClockTest, PauseWhenInactiveAndMinimisedWindow) {
  EXPECT_EQ(SetPauseClockWhenInactive(1), 0u);
  EXPECT_EQ(GetPauseClockWhenInactive(), 1u);
  bool restored = false;
  SetMainWindowRestoredSource([&restored] { return restored; });
  // The option is on but the window is not restored. Unlike the call with the option off, this
  // leaves no pause in effect, since the next one can still freeze the clock.
  EXPECT_EQ(PauseClock(false), 0u);
  restored = true;
  EXPECT_EQ(PauseClock(false), 1u);
  restored = false;
  EXPECT_EQ(ResumeClock(), 0u);  // nothing while minimised
  restored = true;
  EXPECT_EQ(ResumeClock(), 1u);
  // The setter answers with the previous setting, here 1.
  EXPECT_EQ(SetPauseClockWhenInactive(0), 1u);
}

TEST_F(EngineClockTest, PerformanceCounterInNanoseconds) {
  EXPECT_EQ(GetPerformanceFrequency(), 1000000000u);
  const std::uint64_t first = GetPerformanceNanoseconds();
  const std::uint64_t second = GetPerformanceCounter();
  EXPECT_LE(first, second);
}

}  // namespace
}  // namespace kve

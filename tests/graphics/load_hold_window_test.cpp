// The synchronous-load window over the injected engine clock, with skipping on and off.
#include "graphics/pictures/load_hold_window.h"

#include <gtest/gtest.h>

#include "foundation/engine/engine_clock.h"
#include "platform/system/time.h"
#include "shell/virtual_buttons.h"

namespace kve {
namespace {

class LoadHoldWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetTickSourceForTesting(&tick_);
    ResetEngineClockForTesting();
    GetMilliseconds();  // the clock starts at 0 here
    SetSkipEnabled(1);
    SetSkipForced(0);
  }
  void TearDown() override {
    SetLoadHoldTime(0);
    SetSkipForced(0);
    platform::SetTickSourceForTesting(nullptr);
    ResetEngineClockForTesting();
  }
  platform::ManualTickSource tick_{5000};
};

TEST_F(LoadHoldWindowTest, BurstWithinTheHoldTimeLoadsAtOnce) {
  SetLoadHoldTime(500);
  EXPECT_EQ(ShouldLoadBitmapNow(), 1u);  // arms the window until 500
  tick_.Advance(300);
  EXPECT_EQ(ShouldLoadBitmapNow(), 1u);
  tick_.Advance(199);
  EXPECT_EQ(ShouldLoadBitmapNow(), 1u);
  tick_.Advance(1);
  EXPECT_EQ(ShouldLoadBitmapNow(), 0u);  // at the deadline: through a procedure, disarmed
  EXPECT_EQ(ShouldLoadBitmapNow(), 1u);  // arms a new window
  tick_.Advance(499);
  EXPECT_EQ(ShouldLoadBitmapNow(), 1u);
  // Setting the hold time disarms the window. (The clock leaves out gaps above 500 ms, so it
  // is read at least that often.)
  tick_.Advance(400);
  SetLoadHoldTime(500);
  EXPECT_EQ(ShouldLoadBitmapNow(), 1u);
  tick_.Advance(450);
  EXPECT_EQ(ShouldLoadBitmapNow(), 1u);
}

TEST_F(LoadHoldWindowTest, SkippingLoadsAtOnce) {
  SetLoadHoldTime(500);
  EXPECT_EQ(ShouldLoadBitmapNow(), 1u);
  tick_.Advance(450);
  EXPECT_EQ(ShouldLoadBitmapNow(), 1u);
  SetSkipForced(1);
  tick_.Advance(100);
  EXPECT_EQ(ShouldLoadBitmapNow(), 1u);  // past the deadline, but skipping
  SetSkipForced(0);
  EXPECT_EQ(ShouldLoadBitmapNow(), 0u);
}

TEST_F(LoadHoldWindowTest, WithoutHoldTimeTheAnswerIsTheSkipState) {
  SetLoadHoldTime(0);
  EXPECT_EQ(ShouldLoadBitmapNow(), 0u);
  SetSkipForced(1);
  EXPECT_EQ(ShouldLoadBitmapNow(), 1u);
  SetSkipEnabled(0);
  EXPECT_EQ(ShouldLoadBitmapNow(), 0u);
}

}  // namespace
}  // namespace kve

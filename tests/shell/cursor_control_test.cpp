/*
 * Checks which object the pointer picks, how a software cursor object trails the pointer, and what
 * the shown flag returns. Two fakes surround the code under test: one supplies the pointer, window
 * activity and an 800 by 600 screen, the other answers object queries and logs the calls made on
 * it. The fixture installs both after clearing the module state and unhooks them before they are
 * destroyed.
 */
#include "shell/cursor_control.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "shell/pointer_input.h"

namespace kve {
namespace {

class TestEnvironment final : public InputEnvironment {
 public:
  std::uint32_t Now() override { return 0; }
  bool WindowActive() override { return active; }
  void PointerPosition(std::int32_t& x, std::int32_t& y) override {
    x = pointer_x;
    y = pointer_y;
  }
  void ScreenSize(std::int32_t& width, std::int32_t& height) override {
    width = 800;
    height = 600;
  }
  bool active = true;
  std::int32_t pointer_x = 50;
  std::int32_t pointer_y = 60;
};

// Objects 1..3 stacked at every point, topmost first; 3 is hidden, 2 is missed by its own test.
class TestObjects final : public CursorObjects {
 public:
  bool SetDisplayState(DisplayObjectHandle object, std::uint32_t state) override {
    calls.push_back("state " + std::to_string(object) + " " + std::to_string(state));
    // Handle 99 plays the object that cannot be shown. The call is logged before the refusal, so
    // "state 99 1" still appears in the expected list.
    return object != 99;
  }
  void SetVisibility(DisplayObjectHandle object, bool visible) override {
    // Kept apart from the call log, so visibility changes do not disturb the expected order of
    // state and move calls.
    visibility[object] = visible;
  }
  bool MoveTo(DisplayObjectHandle object, std::int32_t x, std::int32_t y) override {
    calls.push_back("move " + std::to_string(object) + " " + std::to_string(x) + "," +
                    std::to_string(y));
    return true;
  }
  TargetRect ScreenRect() override { return {0, 0, 800, 600}; }
  void RequestRedraw() override { ++redraws; }
  std::vector<DisplayObjectHandle> ObjectsAt(std::int32_t, std::int32_t) override {
    return {3, 2, 1};
  }
  bool IsShown(DisplayObjectHandle object) override { return object != 3; }
  std::int32_t HitTest(DisplayObjectHandle object, std::int32_t, std::int32_t) override {
    return object == 1 ? 7 : 0;
  }
  std::vector<std::string> calls;
  std::map<DisplayObjectHandle, bool> visibility;
  int redraws = 0;
};

class CursorControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetCursorState();
    ResetPointerState();
    SetInputEnvironment(&env_);
    SetCursorObjects(&objects_);
  }
  void TearDown() override {
    // The module holds plain pointers to the fixture's members, which would dangle in the next
    // test if they stayed installed.
    SetInputEnvironment(nullptr);
    SetCursorObjects(nullptr);
    ResetCursorState();
    ResetPointerState();
  }
  TestEnvironment env_;
  TestObjects objects_;
};

TEST_F(CursorControlTest, ObjectUnderThePointerIsTheTopmostShownHit) {
  DisplayObjectHandle found = 0;
  // Object 3 is skipped as hidden and 2 because its hit test gives 0, so 1 is found. The return
  // value is the hit test's own 7, while the handle comes back through the parameter.
  EXPECT_EQ(FindObjectUnderPointer(found), 7);
  EXPECT_EQ(found, 1u);

  // The screen covers 0 to 799, so 800 is the first column outside it.
  env_.pointer_x = 800;  // off the screen
  EXPECT_EQ(FindObjectUnderPointer(found), -1);
  env_.pointer_x = 10;
  env_.active = false;
  EXPECT_EQ(FindObjectUnderPointer(found), -1);
  env_.active = true;
  // A hidden cursor stops the search, but available touch input lifts that condition.
  ShowCursorEx(0);
  EXPECT_EQ(FindObjectUnderPointer(found), -1);
  SetTouchAvailable(true);
  EXPECT_EQ(FindObjectUnderPointer(found), 7);
}

TEST_F(CursorControlTest, SoftwareCursorFollowsThePointerWithItsHotSpot) {
  EXPECT_EQ(SetSoftwareCursor(99, 0, 0), -1);
  EXPECT_EQ(SetSoftwareCursor(5, -2, -3), 0);
  EXPECT_TRUE(objects_.visibility[5]);
  FollowSoftwareCursor();  // the pointer did not move: nothing to do
  env_.pointer_x = 70;
  FollowSoftwareCursor();
  // The offsets are added to the pointer: 50 - 2 = 48 and 60 - 3 = 57, then 70 - 2 = 68. The
  // follow call without pointer movement adds no entry.
  const std::vector<std::string> expected = {"state 99 1", "state 5 1", "move 5 48,57",
                                             "move 5 68,57"};
  EXPECT_EQ(objects_.calls, expected);
  // With a software cursor the visibility flag is the object's.
  ShowCursorEx(0);
  EXPECT_FALSE(objects_.visibility[5]);
  EXPECT_EQ(IsCursorVisible(), 0u);
  ShowCursorEx(1);
  EXPECT_EQ(IsCursorVisible(), 1u);
  // Handle 0 takes the software cursor away, which puts the former object back into state 0.
  EXPECT_EQ(SetSoftwareCursor(0, 0, 0), 0);
  EXPECT_EQ(objects_.calls.back(), "state 5 0");
}

TEST_F(CursorControlTest, CursorShownReturnsThePreviousFlag) {
  EXPECT_EQ(SetCursorShown(0), 1u);
  EXPECT_EQ(SetCursorShown(0), 0u);
  EXPECT_EQ(SetCursorShown(1), 0u);
}

}  // namespace
}  // namespace kve

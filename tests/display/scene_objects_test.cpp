// The display objects as the shell's input code sees them: the objects under the pointer and
// their hit tests, the software cursor's object, and click targets on objects, which go with
// their objects.
#include "display/engine/scene_objects.h"

#include <gtest/gtest.h>

#include "display/scene/object_manager.h"
#include "shell/cursor_control.h"
#include "shell/virtual_buttons.h"
#include "tests/display/scene_test_support.h"

namespace kve {
namespace {

using testing::InstallTestClass;

// Answers the input code's questions with fixed values: an active window, no key held and a clock
// standing at 0. Only the pointer moves, when a test sets x and y.
class PointerAt : public InputEnvironment {
 public:
  std::uint32_t Now() override { return 0; }
  bool WindowActive() override { return true; }
  bool WindowRestored() override { return true; }
  bool SystemKeyDown(std::uint32_t) override { return false; }
  void PointerPosition(std::int32_t& px, std::int32_t& py) override { px = x, py = y; }
  void ScreenSize(std::int32_t& width, std::int32_t& height) override {
    width = testing::kScreenWidth, height = testing::kScreenHeight;
  }
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// Connects the shell's input code to a test scene through the pointers and listeners registered in
// SetUp. They refer to members of this fixture.
class SceneObjectsTest : public testing::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    ResetInputState();
    ResetCursorState();
    SetInputEnvironment(&pointer_);
    SetCursorObjects(&cursor_);
    SetClickableObjects(&clickable_);
    SetTouchAvailable(true);  // the pointer counts as seen without a system cursor
    // Lets the click targets learn that an object is deleted; without it a target would outlast
    // its object.
    manager().AddDeletionListener(&clickable_);
    // Filters are made as sprite-typed test objects and maps as window-typed ones. That gives two
    // kinds with different places in the drawing order, which Make picks from by its flag.
    InstallTestClass(manager(), PoolKind::kFilter, kObjectSprite);
    InstallTestClass(manager(), PoolKind::kMap, kObjectWindow);
  }
  void TearDown() override {
    SetCursorObjects(nullptr);
    SetClickableObjects(nullptr);
    SetInputEnvironment(nullptr);
    ResetInputState();
    ResetCursorState();
    // Runs last: the manager goes here, while clickable_, which it knows as a listener, is still
    // alive.
    SceneTest::TearDown();
  }
  // An 8 x 8 object at (x, y), shown.
  std::uint32_t Make(bool window, std::int32_t x, std::int32_t y) {
    // Created without a size, so the installed test class falls back to 8 x 8.
    const std::uint32_t h = window ? manager().CreateMap() : manager().CreateFilter();
    manager().MoveObject(h, x, y);
    manager().SetObjectDisplayState(h, 1);
    return h;
  }

  PointerAt pointer_;
  SceneCursorObjects cursor_;
  SceneClickableObjects clickable_;
};

// The objects cover 0 to 7 and 4 to 11 in both directions, so (5, 5) lies in both. The test then
// takes the topmost candidate away step by step and expects the next one: high, low, the
// background with handle 0, and finally nothing.
TEST_F(SceneObjectsTest, TopmostShownPickableObjectUnderThePointer) {
  const std::uint32_t low = Make(false, 0, 0);
  const std::uint32_t high = Make(true, 4, 4);  // a window: above the sprite-typed object
  pointer_.x = 5, pointer_.y = 5;
  DisplayObjectHandle found = 0;
  EXPECT_EQ(FindObjectUnderPointer(found), 1);
  EXPECT_EQ(found, high);
  EXPECT_EQ(cursor_.ObjectsAt(5, 5), (std::vector<DisplayObjectHandle>{high, low, 0}));

  manager().SetObjectProperty(high, 197, 0, 0);  // not pickable
  EXPECT_EQ(FindObjectUnderPointer(found), 1);
  EXPECT_EQ(found, low);
  manager().SetObjectHitMask(low, 0xFFFFFFFE);  // never hit: the background is next
  EXPECT_EQ(FindObjectUnderPointer(found), 1);
  EXPECT_EQ(found, 0u);
  // Handle 0 is the background. With it hidden nothing is left to find: the answer is 0, and found
  // keeps the 99 it held.
  manager().SetObjectDisplayState(0, 0);
  found = 99;
  EXPECT_EQ(FindObjectUnderPointer(found), 0);
  EXPECT_EQ(found, 99u);

  pointer_.x = 70;  // off the screen
  EXPECT_EQ(FindObjectUnderPointer(found), -1);
}

TEST_F(SceneObjectsTest, SoftwareCursorFollowsThePointer) {
  const std::uint32_t h = Make(false, 0, 0);
  // Hidden first, so the check below proves that SetSoftwareCursor shows the object itself.
  manager().SetObjectDisplayState(h, 0);
  pointer_.x = 20, pointer_.y = 10;
  // The offsets are added to the pointer: 20 - 2 = 18 and 10 - 3 = 7.
  ASSERT_EQ(SetSoftwareCursor(h, -2, -3), 0);
  EXPECT_EQ(manager().FindObject(h)->GetDisplayState(), 1u);
  EXPECT_EQ(manager().FindObject(h)->GetPosition().x, 18);
  EXPECT_EQ(manager().FindObject(h)->GetPosition().y, 7);
  pointer_.x = 30;
  FollowSoftwareCursor();
  EXPECT_EQ(manager().FindObject(h)->GetPosition().x, 28);

  manager().DeleteFilter(h);  // gone: the cursor lets go of it
  pointer_.x = 31;
  // Must cope with the object being gone: a cursor still holding it would move a deleted object.
  FollowSoftwareCursor();
  EXPECT_EQ(SetSoftwareCursor(0x80000100, 0, 0), -1);
  // The right edge is exclusive here: the width itself, not the last column.
  EXPECT_EQ(cursor_.ScreenRect().right, static_cast<std::int32_t>(testing::kScreenWidth));
}

TEST_F(SceneObjectsTest, ObjectClickTargetsHitTestAndLeaveWithTheirObject) {
  const std::uint32_t h = Make(true, 10, 10);
  CDspObj* object = manager().FindObject(h);
  AddObjectClickTarget(ClickTargetHandle(object));
  // Hit tests name the target by its object's sort key and not by the handle.
  const std::uint32_t key = object->GetSortKey();
  pointer_.x = 12, pointer_.y = 12;
  EXPECT_EQ(HitTestClickTarget(key), 1u);
  pointer_.x = 30;
  EXPECT_EQ(HitTestClickTarget(key), 0u);

  std::vector<ClickTargetView> targets = DescribeClickTargets();
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets[0].object_type, std::optional<std::uint32_t>(kObjectWindow));
  EXPECT_EQ(targets[0].rect.left, 10);
  // Exclusive as well: 10 + 8 = 18, though 17 is the last column covered.
  EXPECT_EQ(targets[0].rect.right, 18);
  EXPECT_TRUE(targets[0].shown);

  // Nobody removes the target by hand; the deletion listener registered in SetUp does it.
  EXPECT_EQ(manager().DeleteMap(h), 1u);
  EXPECT_TRUE(DescribeClickTargets().empty());
}

}  // namespace
}  // namespace kve

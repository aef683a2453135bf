// Knobs and groups through the display-object manager: a knob's steps, ranges, values, grabbing,
// dragging and wheel steps on a sprite it steers, in 64 bits for any track; the knob and group
// rows' codes; a group moving and fading its members, and the cycles it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "display/manager/dsp_obj_mngr.h"
#include "display/objects/dsp_obj_knob.h"
#include "display/scene/object_manager.h"
#include "tests/display/scene_test_support.h"

namespace kve {
namespace {

constexpr std::int32_t kSmall = 1;  // 20 x 10
constexpr std::int32_t kLarge = 2;  // 200 x 10

class KnobGroupTest : public testing::BitmapSceneTest {
 protected:
  void SetUp() override {
    BitmapSceneTest::SetUp();
    MakeBitmap(kSmall, 20, 10, kPixel24, [](int, int) { return 0x808080; });
    MakeBitmap(kLarge, 200, 10, kPixel24, [](int, int) { return 0x404040; });
  }
  // A sprite of the bitmap at (x, y).
  std::uint32_t Sprite(std::int32_t bitmap, std::int32_t x, std::int32_t y) {
    const std::uint32_t h = manager().CreateSprite();
    EXPECT_EQ(manager().SetSpriteBitmap(h, bitmap, x, y, 0, 0, 4), 0);
    return h;
  }
  // A knob at (10, 30) over a 20 x 10 sprite, with a 120 x 10 track (100 pixels of travel).
  CDspObjKnob& Knob(std::uint32_t* handle = nullptr, std::uint32_t* target = nullptr) {
    const std::uint32_t sprite = Sprite(kSmall, 10, 30);
    std::uint32_t h = 0;
    EXPECT_EQ(manager().CreateKnob(&h, sprite), 0u);
    EXPECT_EQ(manager().SetKnobRange(h, 120, 10), 0);
    if (handle != nullptr) *handle = h;
    if (target != nullptr) *target = sprite;
    return *static_cast<CDspObjKnob*>(manager().FindKnob(h));
  }
};

TEST_F(KnobGroupTest, ANewKnobStandsOnItsTargetAndHoldsIt) {
  const std::uint32_t sprite = Sprite(kSmall, 15, 25);
  manager().SetObjectPriority(sprite, 7);
  std::uint32_t h = 0;
  ASSERT_EQ(manager().CreateKnob(&h, sprite), 0u);
  auto& knob = *static_cast<CDspObjKnob*>(manager().FindKnob(h));
  EXPECT_TRUE(knob.OwnsTarget());
  EXPECT_EQ(knob.GetPosition().x, 15);
  EXPECT_EQ(knob.GetPosition().y, 25);
  EXPECT_EQ(knob.GetPriority(), 7u);
  EXPECT_EQ(knob.GetSortKey(), manager().FindSprite(sprite)->GetSortKey());
  EXPECT_EQ(knob.GetRange().x, 0);  // the track is the target: no travel
  EXPECT_EQ(knob.GetTrack().right, 19);
  // Nothing deletes or attaches the target meanwhile; the knob's deletion lets it go.
  EXPECT_EQ(manager().DeleteSprite(sprite), 0u);
  EXPECT_EQ(manager().AttachSlave(0, sprite, 0, 0), 8);
  std::uint32_t second = 0;
  EXPECT_EQ(manager().CreateKnob(&second, sprite), 2u);
  EXPECT_EQ(manager().DeleteKnob(h), 1u);
  EXPECT_EQ(manager().FindSprite(sprite)->GetOwner(), nullptr);
  EXPECT_EQ(manager().DeleteSprite(sprite), 1u);
}

TEST_F(KnobGroupTest, StepsRangesAndDragging) {
  struct Case {
    std::int32_t steps;
    std::int64_t step_pixels;
    std::int32_t range;
    std::int32_t drag_to;  // pixels from the track's start
    std::int32_t value;    // after the drag
    std::int32_t target_x;
    std::uint32_t moved;  // DragTo's answer: the value under the pointer differs
  } cases[] = {
      {0, 100 << 16, 100, 60, 60, 70, 1},
      {1, 100 << 16, 0, 100, 0, 10, 1},  // value 1 under the pointer, refused: range 0
      {2, 100 << 16, 1, 60, 1, 110, 1},
      {5, 25 << 16, 4, 60, 2, 60, 1},  // half step 12: (60 + 12) / 25
      {5, 25 << 16, 4, 500, 4, 110, 1},
      {5, 25 << 16, 4, -50, 0, 10, 0},
  };
  for (const Case& c : cases) {
    std::uint32_t target = 0;
    CDspObjKnob& knob = Knob(nullptr, &target);
    ASSERT_EQ(knob.SetSteps(c.steps, 0), 1u);
    EXPECT_EQ(knob.GetStepPixelsX(), c.step_pixels) << c.steps;
    EXPECT_EQ(knob.GetRange().x, c.range) << c.steps;
    knob.Grab(10 + 3, 30 + 2);  // 3, 2 into the target
    EXPECT_EQ(knob.GetGrabOffset().x, 3);
    EXPECT_EQ(knob.DragTo(10 + 3 + c.drag_to, 32), c.moved) << c.steps;
    EXPECT_EQ(knob.GetValue().x, c.value) << c.steps;
    EXPECT_EQ(manager().FindSprite(target)->GetPosition().x, c.target_x) << c.steps;
    if (c.range != 0) {
      EXPECT_EQ(knob.DragTo(10 + 3 + c.drag_to, 32), 0u);  // unchanged
    }
    manager().Reset();
  }
}

TEST_F(KnobGroupTest, RefusalsGrabOffsetAndValues) {
  CDspObjKnob& knob = Knob();
  EXPECT_EQ(knob.SetTrackSize(19, 10), 0u);
  EXPECT_EQ(knob.SetTrackSize(20, 9), 0u);
  EXPECT_EQ(knob.GetTrack().right, 119);
  EXPECT_EQ(knob.SetSteps(-1, 0), 0u);
  EXPECT_EQ(knob.SetSteps(0, -1), 0u);
  // An x out of range is refused while the y is kept.
  ASSERT_EQ(knob.SetTrackSize(120, 50), 1u);
  EXPECT_EQ(knob.SetValue(101, 7), 0u);
  EXPECT_EQ(knob.GetValue().x, 0);
  EXPECT_EQ(knob.GetValue().y, 7);
  EXPECT_EQ(knob.SetValue(5, 41), 0u);
  EXPECT_EQ(knob.GetValue().x, 5);
  EXPECT_EQ(knob.GetValue().y, 7);
  EXPECT_EQ(knob.SetValue(100, 40), 1u);
  EXPECT_EQ(knob.GetTarget().GetPosition().x, 110);
  EXPECT_EQ(knob.GetTarget().GetPosition().y, 70);
  // Without the draggable flag the grab has no offset.
  knob.SetDraggable(0);
  knob.Grab(115, 75);
  EXPECT_EQ(knob.GetGrabOffset().x, 0);
  EXPECT_EQ(knob.GetGrabOffset().y, 0);
  knob.SetDraggable(1);
  knob.Grab(115, 75);
  EXPECT_EQ(knob.GetGrabOffset().x, 5);
  EXPECT_EQ(knob.GetGrabOffset().y, 5);
  // Moving the knob carries the target at its value's offset.
  knob.MoveTo(0, 0);
  EXPECT_EQ(knob.GetTarget().GetPosition().x, 100);
  EXPECT_EQ(knob.GetTarget().GetPosition().y, 40);
}

TEST_F(KnobGroupTest, WheelStepsAndTheBlockedEnd) {
  std::uint32_t h = 0;
  CDspObjKnob& knob = Knob(&h);
  ASSERT_EQ(manager().SetKnobRange(h, 20, 40), 0);  // 30 pixels down
  ASSERT_EQ(manager().SetKnobSteps(h, 0, 4), 0);    // 3 steps of 10
  std::int32_t overrun = -5;
  EXPECT_EQ(manager().TakeKnobWheelOverrun(h, &overrun), 1u);
  EXPECT_EQ(overrun, 0);  // no event
  knob.ScrollBy(0, 1);
  EXPECT_EQ(knob.GetValue().y, 1);
  EXPECT_EQ(manager().TakeKnobWheelOverrun(h, &overrun), 1u);
  EXPECT_EQ(overrun, 0);  // stepped
  knob.ScrollBy(0, 2);
  knob.ScrollBy(0, 1);  // past the end
  EXPECT_EQ(knob.GetValue().y, 3);
  ScreenPoint delta;
  std::uint32_t blocked = 0;
  EXPECT_EQ(knob.TakeWheelEvent(&delta, &blocked), 1u);
  EXPECT_EQ(delta.y, 1);
  EXPECT_EQ(blocked, 1u);
  EXPECT_EQ(knob.TakeWheelEvent(&delta, &blocked), 0u);
  knob.ScrollBy(0, -7);
  EXPECT_EQ(manager().TakeKnobWheelOverrun(h, &overrun), 1u);
  EXPECT_EQ(overrun, -7);
}

TEST_F(KnobGroupTest, HugeTracksAndTargetsGrownPastTheirTrack) {
  std::uint32_t h = 0, target = 0;
  CDspObjKnob& knob = Knob(&h, &target);
  ASSERT_EQ(knob.SetTrackSize(0x7FFFFFFF, 10), 1u);
  const std::int64_t travel = 0x7FFFFFFF - 20;
  ASSERT_EQ(knob.SetSteps(3, 0), 1u);
  EXPECT_EQ(knob.GetStepPixelsX(), (travel << 16) / 2);
  EXPECT_EQ(knob.GetRange().x, 2);
  EXPECT_EQ(knob.SetValue(2, 0), 1u);
  EXPECT_EQ(knob.GetTarget().GetPosition().x,
            static_cast<std::int32_t>(10 + ((2 * ((travel << 16) / 2 + 1)) >> 16)));
  ASSERT_EQ(knob.SetSteps(0, 0), 1u);
  EXPECT_EQ(knob.GetRange().x, static_cast<std::int32_t>(travel));
  // The target grows past its track: no travel, and a drag keeps it at the start.
  ASSERT_EQ(knob.SetTrackSize(120, 10), 1u);
  ASSERT_EQ(knob.SetValue(50, 0), 1u);
  ASSERT_EQ(manager().ChangeSpriteBitmap(target, kLarge), 0);
  EXPECT_EQ(knob.GetRange().x, 0);
  knob.Grab(10, 30);
  EXPECT_EQ(knob.DragTo(200, 30), 1u);
  EXPECT_EQ(knob.GetValue().x, 0);
  EXPECT_EQ(knob.GetTarget().GetPosition().x, 10);
}

TEST_F(KnobGroupTest, KnobAndGroupRowCodes) {
  std::uint32_t knob = 0;
  Knob(&knob);
  const std::uint32_t group = manager().CreateGroup();
  const std::uint32_t filter = manager().CreateFilter();
  std::uint32_t h = 0;
  struct Create {
    std::uint32_t target;
    std::uint32_t code;
  } creates[] = {{0, 2}, {0x80000555, 2}, {group, 3}, {knob, 3}};
  for (const Create& c : creates) EXPECT_EQ(manager().CreateKnob(&h, c.target), c.code);
  ScreenPoint value;
  std::int32_t overrun = 0;
  // A handle of another pool is invalid in every knob row.
  for (std::uint32_t other : {filter, group, 0u}) {
    EXPECT_EQ(manager().SetKnobDisplayState(other, 1), 0u);
    EXPECT_EQ(manager().MoveKnob(other, 1, 1), 0u);
    EXPECT_EQ(manager().SetKnobValue(other, 1, 1), 0u);
    EXPECT_EQ(manager().GetKnobValue(other, &value), 0u);
    EXPECT_EQ(manager().SetKnobSteps(other, 1, 1), -1);
    EXPECT_EQ(manager().SetKnobRange(other, 100, 100), -1);
    EXPECT_EQ(manager().TakeKnobWheelOverrun(other, &overrun), 0u);
    EXPECT_EQ(manager().SetKnobKeepGrabOffset(other, 1), 0u);
  }
  EXPECT_EQ(manager().SetKnobSteps(knob, -1, 0), 4);
  EXPECT_EQ(manager().SetKnobRange(knob, 10, 100), 5);
  EXPECT_EQ(manager().SetKnobValue(knob, 30, 0), 1u);
  EXPECT_EQ(manager().GetKnobValue(knob, &value), 1u);
  EXPECT_EQ(value.x, 30);
  EXPECT_EQ(manager().SetKnobKeepGrabOffset(knob, 0), 1u);
  EXPECT_EQ(static_cast<CDspObjKnob*>(manager().FindKnob(knob))->GetDraggable(), 0u);
  EXPECT_EQ(manager().MoveKnob(knob, 0, 0), 1u);
  EXPECT_EQ(manager().FindKnob(knob)->GetPosition().x, 0);
  for (std::uint32_t other : {filter, knob}) {
    EXPECT_EQ(manager().SetGroupDisplayState(other, 1), 0u);
    EXPECT_EQ(manager().PlaceGroup(other, 1, 1, 1), 0u);
    EXPECT_EQ(manager().AddGroupMember(other, filter, 0, 0), -1);
    EXPECT_EQ(manager().RemoveGroupMember(other, filter), -1);
  }
}

TEST_F(KnobGroupTest, GroupsMoveAndFadeTheirMembersAndRefuseCycles) {
  const std::uint32_t group = manager().CreateGroup();
  const std::uint32_t outer = manager().CreateGroup();
  const std::uint32_t a = Sprite(kSmall, 0, 0);
  const std::uint32_t b = Sprite(kSmall, 0, 0);
  EXPECT_EQ(manager().AddGroupMember(group, a, 5, 6), 0);
  EXPECT_EQ(manager().AddGroupMember(group, b, -5, 0), 0);
  EXPECT_EQ(manager().AddGroupMember(group, 0x80000777, 0, 0), 1);
  EXPECT_EQ(manager().AddGroupMember(group, group, 0, 0), 3);
  EXPECT_EQ(manager().AddGroupMember(outer, a, 0, 0), 4);  // owned by the group
  EXPECT_EQ(manager().AddGroupMember(outer, group, 0, 0), 0);
  EXPECT_EQ(manager().AddGroupMember(group, outer, 0, 0), 3);  // its own owner: a cycle
  EXPECT_EQ(manager().SetGroupDisplayState(outer, 1), 1u);
  EXPECT_EQ(manager().FindSprite(a)->GetDisplayState(), 1u);
  EXPECT_EQ(manager().PlaceGroup(outer, 100, 50, 77), 1u);
  for (const auto& [h, x, y] :
       {std::array<std::int32_t, 3>{static_cast<std::int32_t>(a), 105, 56},
        std::array<std::int32_t, 3>{static_cast<std::int32_t>(b), 95, 50}}) {
    const CDspObj* member = manager().FindSprite(static_cast<std::uint32_t>(h));
    EXPECT_EQ(member->GetPosition().x, x);
    EXPECT_EQ(member->GetPosition().y, y);
    EXPECT_EQ(member->GetEffectLevel(), 77u);
  }
  EXPECT_EQ(manager().RemoveGroupMember(outer, a), 2);
  EXPECT_EQ(manager().RemoveGroupMember(group, 0x80000777), 1);
  EXPECT_EQ(manager().RemoveGroupMember(group, a), 0);
  EXPECT_EQ(manager().FindSprite(a)->GetOwner(), nullptr);
  // Deleting a group lets its members go.
  EXPECT_EQ(manager().RemoveGroupMember(outer, group), 0);
  EXPECT_EQ(manager().DeleteGroup(group), 1u);
  EXPECT_EQ(manager().FindSprite(b)->GetOwner(), nullptr);
  EXPECT_EQ(manager().DeleteSprite(b), 1u);
}

// The redraw rules of the effector, knob and group rows: the effector's set-ups and display state
// ask for the whole screen (only while it is or becomes shown), knob and group moves redraw the
// old and new places of what they steer.
TEST_F(KnobGroupTest, RedrawRulesOfTheEffectorKnobAndGroupRows) {
  CObjectManager& scene = manager().GetObjectManager();
  const auto whole_after = [&](const std::function<void()>& apply) {
    Compose();
    EXPECT_FALSE(scene.IsWholeScreenRequested());
    apply();
    return scene.IsWholeScreenRequested();
  };
  const std::uint32_t effector = manager().CreateEffector();
  EXPECT_FALSE(whole_after([&] { manager().SetEffectorPlain(effector, 10, 0); }));  // hidden
  EXPECT_TRUE(whole_after([&] { manager().SetEffectorDisplayState(effector, 1); }));
  EXPECT_FALSE(whole_after([&] { manager().SetEffectorDisplayState(effector, 1); }));  // no change
  EXPECT_TRUE(whole_after([&] { manager().SetEffectorGradation(effector, {0, 3, 0}); }));
  EXPECT_TRUE(whole_after([&] { manager().SetEffectorGradation(effector, {9, 3, 0}); }));
  EXPECT_TRUE(whole_after([&] { manager().SetEffectorDisplayState(effector, 0); }));
  EXPECT_FALSE(whole_after([&] { manager().DeleteEffector(effector); }));  // hidden

  // A knob move redraws its target's old and new rectangles.
  std::uint32_t knob = 0;
  Knob(&knob);
  manager().SetKnobDisplayState(knob, 1);
  Compose();
  std::vector<PixelRect> rects;
  ASSERT_EQ(manager().MoveKnob(knob, 40, 5), 1u);
  ASSERT_EQ(Compose(&rects), 2);
  std::vector<std::pair<std::int32_t, std::int32_t>> corners;
  for (const PixelRect& r : rects) corners.emplace_back(r.left, r.top);
  std::sort(corners.begin(), corners.end());
  EXPECT_EQ(corners, (std::vector<std::pair<std::int32_t, std::int32_t>>{{10, 30}, {40, 5}}));
  // A shown group redraws its members where they were and where they go.
  const std::uint32_t group = manager().CreateGroup();
  const std::uint32_t member = Sprite(kSmall, 0, 0);
  ASSERT_EQ(manager().AddGroupMember(group, member, 0, 0), 0);
  manager().SetGroupDisplayState(group, 1);
  Compose();
  ASSERT_EQ(manager().PlaceGroup(group, 20, 0, 256), 1u);
  rects.clear();
  ASSERT_EQ(Compose(&rects), 1);  // the two areas touch: one rectangle
  EXPECT_EQ(rects[0].left, 0);
  EXPECT_EQ(rects[0].right, 39);
}

}  // namespace
}  // namespace kve

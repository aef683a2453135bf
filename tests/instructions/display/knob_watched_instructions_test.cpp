// The knob, group and watched-sprite rows run by the interpreter against the real display-object
// manager, the real knob lists and the real click targets: the watched list's numbering, hit test
// and per-frame pressed state, every way a watched sprite can be freed, and the knob and group
// rows' codes. The pointer and the mouse buttons come from a scripted input environment.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "display/engine/display_startup.h"
#include "display/engine/knob_lists.h"
#include "display/engine/scene_objects.h"
#include "display/engine/watched_sprites.h"
#include "display/objects/dsp_obj_knob.h"
#include "instructions/display/display_instruction_rows.h"
#include "instructions/display/display_messages.h"
#include "shell/virtual_buttons.h"
#include "tests/instructions/display/display_script.h"
#include "tests/instructions/display/scoped_display_manager.h"

namespace kve {
namespace {

constexpr std::uint32_t kWidth = 64;
constexpr std::uint32_t kHeight = 48;
constexpr std::int32_t kBitmap = 3;  // 10 x 8
constexpr std::uint32_t kEnterKey = 13;

class ScriptedInput : public InputEnvironment {
 public:
  bool WindowActive() override { return true; }
  bool WindowRestored() override { return true; }
  bool SystemKeyDown(std::uint32_t key) override { return held.count(key) != 0; }
  void PointerPosition(std::int32_t& px, std::int32_t& py) override { px = x, py = y; }
  void ScreenSize(std::int32_t& width, std::int32_t& height) override {
    width = kWidth, height = kHeight;
  }
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::set<std::uint32_t> held;
};

struct Step {
  std::uint8_t sub;
  std::vector<std::int64_t> pushed;
};

class KnobWatchedInstructionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterDisplayInstructions();
    ResetInputState();
    SetInputEnvironment(&input_);
    SetClickableObjects(&clickable_);
    manager_->AddDeletionListener(&clickable_);
    manager_->AddDeletionListener(&GetKnobLists());
    manager_->AddDeletionListener(&GetWatchedSprites());
    ASSERT_EQ(display_.graphics.CreateBitmap(kBitmap, 10, 8, kPixel24), 1u);
    head_ = std::make_unique<CThread>(nullptr, 0, 0, 0, false, 0);
  }
  void TearDown() override {
    head_->DeleteFollowingThreads();
    ClearWatchedHandles();
    ClearKnobLists();
    GetKnobLists().SetWheelKnobMode(1);
    SetClickableObjects(nullptr);
    SetInputEnvironment(nullptr);
    ResetInputState();
  }

  testing::DisplayOutcome Run(const std::vector<Step>& steps) {
    std::vector<testing::DisplayStep> display_steps;
    for (const Step& step : steps) display_steps.push_back({0x90, step.sub, step.pushed});
    return testing::ContinueDisplayScript(testing::LoadDisplaySteps(head_.get(), display_steps));
  }
  // A shown 10 x 8 sprite at (x, y) of the priority.
  std::uint32_t Sprite(std::int32_t x, std::int32_t y, std::uint32_t priority = 5) {
    const std::uint32_t sprite = manager_->CreateSprite();
    EXPECT_EQ(manager_->SetSpriteBitmap(sprite, kBitmap, x, y, 0, 0, priority), 0);
    EXPECT_EQ(manager_->SetObjectDisplayState(sprite, 1), 1u);
    return sprite;
  }
  static std::size_t ObjectTargets() {
    std::size_t count = 0;
    for (const ClickTargetView& view : DescribeClickTargets())
      count += view.object_type.has_value() ? 1 : 0;
    return count;
  }
  // The pressed state of the target number, as $90FD reads it.
  std::uint32_t State(std::uint32_t target) {
    const testing::DisplayOutcome outcome = Run({{0xFD, {target}}});
    EXPECT_EQ(outcome.fatal, "");
    return outcome.stack.empty() ? 0xDEAD : outcome.stack.back();
  }
  std::uint32_t HitTest() {
    const testing::DisplayOutcome outcome = Run({{0xFC, {}}});
    return outcome.stack.empty() ? 0xDEAD : outcome.stack.back();
  }

  // The manager tells the clickable objects of its deletions to the last: they outlive it.
  ScriptedInput input_;
  SceneClickableObjects clickable_;
  testing::ScopedDisplayManager display_{kWidth, kHeight};
  std::unique_ptr<DCDspObjMngr>& manager_ = display_.manager;
  std::unique_ptr<CThread> head_;
};

// One script of watches, unwatches and clears; each step's expected target numbers.
TEST_F(KnobWatchedInstructionsTest, TargetNumbersFollowTheCounter) {
  const std::uint32_t a = Sprite(0, 0), b = Sprite(20, 0), c = Sprite(40, 0), d = Sprite(0, 20);
  struct Case {
    std::vector<Step> steps;
    std::int32_t x, y;  // a point inside the sprite whose number is expected
    std::uint32_t expected;
  };
  const Case cases[] = {
      {{{0xFA, {a}}, {0xFA, {b}}, {0xFA, {c}}}, 41, 1, 2},
      {{}, 1, 1, 0},
      {{}, 21, 1, 1},
      {{{0xFB, {b}}, {0xFA, {d}}}, 1, 21, 3},  // removing does not lower the counter
      {{}, 21, 1, kNoWatchedSprite},
      {{{0xF8, {}}, {0xFA, {d}}}, 1, 21, 0},  // a clear starts again at 0
      {{{0xFA, {d}}}, 1, 21, 1},              // watched twice: the newer entry
  };
  for (const Case& test : cases) {
    if (!test.steps.empty()) {
      EXPECT_EQ(Run(test.steps).fatal, "");
    }
    input_.x = test.x, input_.y = test.y;
    EXPECT_EQ(HitTest(), test.expected) << test.x << ", " << test.y;
  }
  EXPECT_EQ(ObjectTargets(), 2u);  // one per entry
  EXPECT_EQ(Run({{0xFB, {d}}}).fatal, "");
  EXPECT_EQ(ObjectTargets(), 1u);
}

TEST_F(KnobWatchedInstructionsTest, RefusalsEndTheScriptWithTheirMessages) {
  const std::uint32_t sprite = Sprite(0, 0);
  const std::uint32_t window_like = manager_->CreateGroup();
  const struct {
    Step step;
    const char* message;
  } cases[] = {
      {{0xFA, {0x7777}}, "指定されたハンドルは無効、若しくはスプライトハンドルではありません"},
      {{0xFA, {window_like}}, "指定されたハンドルは無効、若しくはスプライトハンドルではありません"},
      {{0xFB, {sprite}}, "指定されたハンドルが示すオブジェクトは登録されていません"},
      {{0xFD, {0}}, "無効なターゲット番号が指定されました"},
  };
  for (const auto& test : cases) EXPECT_EQ(Run({test.step}).Message(), test.message);
}

TEST_F(KnobWatchedInstructionsTest, HitTestTakesTheLastAddedAndEveryEdge) {
  input_.x = 5, input_.y = 5;
  EXPECT_EQ(HitTest(), kNoWatchedSprite);  // empty list
  const std::uint32_t under = Sprite(10, 10), over = Sprite(14, 12);
  ASSERT_EQ(Run({{0xFA, {under}}, {0xFA, {over}}}).fatal, "");
  // The second sprite covers x 14..23, y 12..19; the first 10..19, 10..17.
  const struct {
    std::int32_t x, y;
    std::uint32_t expected;
  } points[] = {{15, 13, 1},
                {14, 12, 1},
                {23, 19, 1},
                {23, 12, 1},
                {14, 19, 1},
                {24, 15, kNoWatchedSprite},
                {20, 20, kNoWatchedSprite},
                {10, 10, 0},
                {19, 17, 1},
                {9, 10, kNoWatchedSprite},
                {12, 9, kNoWatchedSprite},
                {13, 17, 0}};
  for (const auto& point : points) {
    input_.x = point.x, input_.y = point.y;
    EXPECT_EQ(HitTest(), point.expected) << point.x << ", " << point.y;
  }
}

// The refresh reads the click half only: the press shows in the frame it came in, and an Enter
// of the same frame is left for whoever reads the keys.
TEST_F(KnobWatchedInstructionsTest, APressShowsForOneFrameAndLeavesTheKeys) {
  const std::uint32_t sprite = Sprite(10, 10);
  ASSERT_EQ(Run({{0xFA, {sprite}}}).fatal, "");
  input_.x = 12, input_.y = 12;
  input_.held = {kKeyMouseLeft, kEnterKey};
  OnVirtualButtonDown(kKeyMouseLeft);
  OnVirtualButtonDown(kEnterKey);
  GetWatchedSprites().RefreshWatchedSprites();
  EXPECT_EQ(State(0), 1u);
  EXPECT_NE(ReadVirtualButton(kEnterKey), 0u);
  input_.held.clear();
  OnVirtualButtonUp(kKeyMouseLeft);
  GetWatchedSprites().RefreshWatchedSprites();
  EXPECT_EQ(State(0), 0u);
  // A press beside the sprite is not its press.
  input_.x = 40;
  input_.held = {kKeyMouseLeft};
  OnVirtualButtonDown(kKeyMouseLeft);
  GetWatchedSprites().RefreshWatchedSprites();
  EXPECT_EQ(State(0), 0u);
}

// A sprite whose key changed after it was watched still reports presses at the key it had.
TEST_F(KnobWatchedInstructionsTest, APressCountsAtTheRegisteredPriority) {
  const std::uint32_t sprite = Sprite(10, 10, 5);
  ASSERT_EQ(Run({{0xFA, {sprite}}}).fatal, "");
  ASSERT_EQ(manager_->SetSpriteBitmap(sprite, kBitmap, 10, 10, 0, 0, 9), 0);
  input_.x = 12, input_.y = 12;
  input_.held = {kKeyMouseLeft};
  OnVirtualButtonDown(kKeyMouseLeft);
  GetWatchedSprites().RefreshWatchedSprites();
  EXPECT_EQ(State(0), 1u);
}

// $9051 (also when it then refuses), the manager's deletion and a reset each leave neither an
// entry nor a click target; a sprite watched twice goes with both entries.
TEST_F(KnobWatchedInstructionsTest, AFreedSpriteLeavesNoEntryNorTarget) {
  const auto watch_twice = [this](std::uint32_t sprite) {
    ASSERT_EQ(Run({{0xFA, {sprite}}, {0xFA, {sprite}}}).fatal, "");
    ASSERT_EQ(ObjectTargets(), 2u);
  };
  const auto expect_gone = [this]() {
    EXPECT_EQ(ObjectTargets(), 0u);
    input_.x = 12, input_.y = 12;
    EXPECT_EQ(HitTest(), kNoWatchedSprite);
    GetWatchedSprites().RefreshWatchedSprites();
    ClearWatchedHandles();
  };
  std::uint32_t sprite = Sprite(10, 10);
  watch_twice(sprite);
  EXPECT_EQ(Run({{0x51, {sprite}}}).fatal, "");
  EXPECT_EQ(manager_->FindSprite(sprite), nullptr);
  expect_gone();

  // Refused for its owner, but unwatched first.
  sprite = Sprite(10, 10);
  const std::uint32_t group = manager_->CreateGroup();
  ASSERT_EQ(manager_->AddGroupMember(group, sprite, 0, 0), 0);
  watch_twice(sprite);
  EXPECT_EQ(Run({{0x51, {sprite}}}).Message(), "指定されたスプライトにはオーナーが存在します");
  EXPECT_NE(manager_->FindSprite(sprite), nullptr);
  expect_gone();

  ASSERT_EQ(manager_->RemoveGroupMember(group, sprite), 0);
  watch_twice(sprite);
  ASSERT_EQ(manager_->DeleteObject(sprite), 0);
  expect_gone();

  watch_twice(Sprite(10, 10));
  manager_->Reset();
  expect_gone();
}

TEST_F(KnobWatchedInstructionsTest, KnobRowsReportTheirCodes) {
  const std::uint32_t target = Sprite(0, 0);
  const std::uint32_t owned = Sprite(20, 0);
  const std::uint32_t group = manager_->CreateGroup();
  ASSERT_EQ(manager_->AddGroupMember(group, owned, 0, 0), 0);
  const testing::DisplayOutcome made = Run({{0xD0, {target}}});
  ASSERT_EQ(made.fatal, "");
  ASSERT_EQ(made.stack.size(), 1u);
  const std::uint32_t knob = made.stack[0];
  const char* knob_handle = display_messages::kKnobHandle;
  const char* group_handle = display_messages::kGroupHandle;
  const struct {
    std::vector<Step> steps;
    std::string message;
  } cases[] = {
      {{{0xD0, {owned}}}, "指定されたオブジェクトにはオーナーが存在します"},
      {{{0xD0, {0x7777}}}, "無効なターゲットハンドルが指定されました"},
      {{{0xD0, {group}}}, "仮想オブジェクトはターゲットに指定できません"},
      {{{0xD1, {0x7777}}}, knob_handle},
      {{{0xD4, {0x7777, 1}}}, knob_handle},
      {{{0xD5, {0x7777, 1, 2}}}, knob_handle},
      {{{0xD6, {0x7777, 1, 2}}}, knob_handle},
      {{{0xD7, {0x7777}}}, knob_handle},
      {{{0xD8, {knob, -1, 2}}}, "無効な移動精度 [ -1 , 2 ] が指定されました"},
      {{{0xD8, {0x7777, 1, 2}}}, knob_handle},
      {{{0xD9, {knob, 2, 3}}}, "無効な可動範囲 [ 2 , 3 ] が指定されました"},
      {{{0xD9, {0x7777, 40, 30}}}, knob_handle},
      {{{0xDA, {0x7777}}}, knob_handle},
      {{{0xDC, {0x7777, 1}}}, knob_handle},
      {{{0xDE, {0x7777}}}, knob_handle},
      {{{0xDF, {knob}}}, knob_handle},  // not on the wheel stack
      {{{0xE1, {0x7777}}}, group_handle},
      {{{0xE4, {0x7777, 1}}}, group_handle},
      {{{0xE5, {group, 0, 0, 257}}}, ""},  // checked by the effect-level validator
      {{{0xE5, {0x7777, 0, 0, 0}}}, group_handle},
      {{{0xE8, {group, 0x7777, 0, 0}}}, display_messages::kObjectHandle},
      {{{0xE8, {group, group, 0, 0}}}, "自分自身をグループに登録することはできません"},
      {{{0xE8, {group, owned, 0, 0}}}, "指定されたオブジェクトにはオーナーが存在します"},
      {{{0xE8, {0x7777, target, 0, 0}}}, group_handle},
      {{{0xE9, {group, 0x7777}}}, display_messages::kObjectHandle},
      {{{0xE9, {group, target}}}, "指定されたオブジェクトはグループに登録されていません"},
      {{{0xE9, {0x7777, target}}}, group_handle},
  };
  for (const auto& test : cases) {
    const testing::DisplayOutcome outcome = Run(test.steps);
    if (test.message.empty()) {
      EXPECT_NE(outcome.fatal, "");
    } else {
      EXPECT_EQ(outcome.Message(), test.message) << std::hex << int(test.steps[0].sub);
    }
  }
}

TEST_F(KnobWatchedInstructionsTest, KnobValuesAndListsThroughTheRows) {
  const std::uint32_t target = Sprite(0, 0);
  testing::DisplayOutcome outcome = Run({{0xD0, {target}}});
  const std::uint32_t knob = outcome.stack.at(0);
  // A 50 x 8 track for a 10-pixel target in 10 steps along x, 4 pixels each: value (2, 0) puts
  // the target at x 8.
  outcome = Run({{0xD9, {knob, 50, 8}},
                 {0xD8, {knob, 10, 0}},
                 {0xD4, {knob, 1}},
                 {0xD6, {knob, 2, 0}},
                 {0xD7, {knob}},
                 {0xDD, {0}},
                 {0xDD, {1}},
                 {0xDB, {}}});
  ASSERT_EQ(outcome.fatal, "");
  EXPECT_EQ(outcome.stack, (std::vector<std::uint32_t>{2, 0, 1, 0, 0}));
  EXPECT_EQ(manager_->FindSprite(target)->GetPosition().x, 8);
}

// A stacked, listed knob deleted by $90D1: a wheel step and a press where it was touch nothing.
TEST_F(KnobWatchedInstructionsTest, ADeletedKnobLeavesNeitherList) {
  const std::uint32_t target = Sprite(10, 10);
  testing::DisplayOutcome outcome = Run({{0xD0, {target}}});
  const std::uint32_t knob = outcome.stack.at(0);
  ASSERT_EQ(Run({{0xD9, {knob, 40, 8}}, {0xD4, {knob, 1}}, {0xDE, {knob}}, {0xD1, {knob}}}).fatal,
            "");
  EXPECT_EQ(manager_->FindKnob(knob), nullptr);
  EXPECT_EQ(GetKnobLists().GetTopWheelKnob(), nullptr);
  EXPECT_EQ(GetKnobLists().StepWheelKnob(true), 0u);
  input_.x = 12, input_.y = 12;
  EXPECT_EQ(GetKnobLists().FindDraggableKnobUnderPointer(), nullptr);
  EXPECT_EQ(ObjectTargets(), 0u);
}

}  // namespace
}  // namespace kve

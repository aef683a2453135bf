/*
 * Checks how key and mouse messages become counted presses, action bits, focus decisions, repeats
 * and timed pointer tasks. Two sources feed a button: the message that reports it and the
 * platform's key state, which a read consults to see whether it is still held. Press and Release
 * change both, and tests that need the two to disagree change just one. Reading a button uses up
 * its unread presses, so the order of the reads within a test matters. Time passes only when a
 * test moves the fake clock, which makes the delay limits exact to the millisecond.
 */
#include "shell/virtual_buttons.h"

#include <gtest/gtest.h>

#include <vector>

#include "interpreter/run/script_exit.h"
#include "platform/window/key_state.h"
#include "shell/pointer_input.h"

namespace kve {
namespace {

// The engine side of the input: a clock, window activity and a pointer the test sets; held keys
// come from the platform's key state, which the test drives.
class TestEnvironment final : public InputEnvironment {
 public:
  std::uint32_t Now() override { return now; }
  bool WindowActive() override { return active; }
  bool WindowRestored() override { return restored; }
  void PointerPosition(std::int32_t& x, std::int32_t& y) override {
    x = pointer_x;
    y = pointer_y;
  }
  // A fixed screen, so that the auto-hide test can place the pointer outside it with a negative x.
  void ScreenSize(std::int32_t& width, std::int32_t& height) override {
    width = 800;
    height = 600;
  }
  std::uint32_t now = 1000;
  bool active = true;
  bool restored = true;
  std::int32_t pointer_x = 100;
  std::int32_t pointer_y = 100;
};

class VirtualButtonsTest : public ::testing::Test {
 protected:
  // Buttons, pointer and key state outlive a test, so they are cleared before the environment goes
  // in, and again afterwards.
  void SetUp() override {
    ResetInputState();
    ResetPointerState();
    platform::ReleaseAllVirtualKeys();
    SetInputEnvironment(&env_);
  }
  void TearDown() override {
    // The environment is unhooked first because `env_` is destroyed with the fixture.
    SetInputEnvironment(nullptr);
    platform::ReleaseAllVirtualKeys();
    ResetInputState();
    ResetPointerState();
  }
  // A key goes down in the system and its message reaches the buttons.
  std::uint32_t Press(std::uint32_t key) {
    // The key state is set before the message. A read that found the key up in the system would
    // treat it as already released.
    platform::SetVirtualKeyDown(key, true);
    return OnVirtualButtonDown(key);
  }
  void Release(std::uint32_t key) {
    platform::SetVirtualKeyDown(key, false);
    OnVirtualButtonUp(key);
  }

  TestEnvironment env_;
};

TEST_F(VirtualButtonsTest, HeldKeyIsOnePressHeldMouseButtonCountsEveryDown) {
  EXPECT_EQ(Press(38), 1u);
  EXPECT_EQ(OnVirtualButtonDown(38), 0u);  // the system's auto-repeat
  EXPECT_EQ(OnVirtualButtonDown(38), 0u);
  // The low part is the number of unread presses. The flag is added on the first read that finds
  // the press still held, and the next read gives 0.
  EXPECT_EQ(ReadVirtualButton(38), 1u | kFirstReadOfHeldPress);
  EXPECT_EQ(ReadVirtualButton(38), 0u);
  EXPECT_EQ(GetButtonTotalPresses(38), 1u);

  EXPECT_EQ(Press(kKeyMouseLeft), 1u);
  EXPECT_EQ(OnVirtualButtonDown(kKeyMouseLeft), 0u);
  // The second down returned 0 like a key's auto-repeat, yet for a mouse button it was counted, so
  // two presses are waiting.
  EXPECT_EQ(ReadVirtualButton(kKeyMouseLeft), 2u | kFirstReadOfHeldPress);
  // A new down clears the reported mark: the next read flags the held press again.
  OnVirtualButtonDown(kKeyMouseLeft);
  EXPECT_EQ(ReadVirtualButton(kKeyMouseLeft), 1u | kFirstReadOfHeldPress);

  Release(38);
  EXPECT_EQ(Press(38), 1u);
  EXPECT_EQ(ReadVirtualButton(38), 1u | kFirstReadOfHeldPress);
}

TEST_F(VirtualButtonsTest, KeyReleasedElsewhereIsReleasedAtTheNextRead) {
  Press(13);
  // The key-up went to another window: only the system knows.
  platform::SetVirtualKeyDown(13, false);
  // The press isn't lost, but the held flag is missing, and the read itself puts the button up.
  EXPECT_EQ(ReadVirtualButton(13), 1u);
  EXPECT_EQ(GetVirtualButton(13).down, 0u);

  // While the window is inactive the system state reads as up, unless reading is allowed.
  Press(32);
  env_.active = false;
  // With the switch on, the inactive window still sees the key as held.
  SetReadKeysWhileInactive(1);
  EXPECT_EQ(ReadVirtualButton(32), 1u | kFirstReadOfHeldPress);
  EXPECT_EQ(GetVirtualButton(32).down, 1u);
  SetReadKeysWhileInactive(0);
  // The press was used up by the read above, so nothing is left to count; this read only finds the
  // key up and releases the button.
  EXPECT_EQ(ReadVirtualButton(32), 0u);
  EXPECT_EQ(GetVirtualButton(32).down, 0u);
}

TEST_F(VirtualButtonsTest, ActionBitsInTableOrderStoppingAtTheFirstKeyHit) {
  ASSERT_EQ(SetKeyAssignment(0x100, {13, 65}), 0u);
  Press(13);
  Press(65);
  Press(38);
  Press(50);   // digit 2
  Press(100);  // numeric pad 4
  // 13 gives 0x100, 38 gives 0x1000, digit 2 gives 0x20000 and numeric pad 4 gives 0x80000.
  EXPECT_EQ(GetActionBits(), 0x100u | 0x1000u | 0x20000u | 0x80000u);
  // The list of 0x100 stopped at 13: the press of 65 is still unread.
  EXPECT_EQ(ReadVirtualButton(65), 1u | kFirstReadOfHeldPress);
  // Nothing is left: the first call used up the presses it reported, and the read above took that
  // of 65.
  EXPECT_EQ(GetActionBits(), 0u);
  // Ctrl is the skip key and never an action bit here.
  Press(17);
  EXPECT_EQ(GetActionBits(), 0u);
}

TEST_F(VirtualButtonsTest, KeyAssignmentCodes) {
  const std::vector<std::uint32_t> fifteen(15, 65);
  const std::vector<std::uint32_t> sixteen(16, 65);
  struct Case {
    std::uint32_t bit;
    std::vector<std::uint32_t> keys;
    ResultCode result;
  };
  // Fifteen keys are the most a list can hold. The actions that take no list are refused by code,
  // without ending the script.
  const Case cases[] = {
      {0x100, fifteen, 0},
      {0x100, sixteen, kTooManyKeys},
      {kActionSkip, {16}, 0},
      {0x40000000, {9, 32}, 0},
      {0x10000, {65}, kActionNotSettable},  // digits are fixed
      {0x2000000, {65}, kActionNotSettable},
      {kActionMouseLeft, {65}, kActionNotSettable},
      {0x400, {65}, kActionNotSettable},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SetKeyAssignment(c.bit, c.keys), c.result) << std::hex << c.bit;
  EXPECT_EQ(GetKeyAssignment(kActionSkip), std::vector<std::uint32_t>{16});
  // The list ends at its first 0.
  ASSERT_EQ(SetKeyAssignment(0x200, {66, 0, 67}), 0u);
  EXPECT_EQ(GetKeyAssignment(0x200), std::vector<std::uint32_t>{66});
  // The refused assignment above changed nothing: the action still has digit 1 and numeric pad 1.
  EXPECT_EQ(GetKeyAssignment(0x10000), (std::vector<std::uint32_t>{49, 97}));
  // A key code past 255 isn't answered with a result code but ends the script.
  EXPECT_THROW(SetKeyAssignment(0x100, {256}), FatalScriptExit);
}

TEST_F(VirtualButtonsTest, TestInputBitMapsKeysToTheirBits) {
  struct Case {
    std::uint32_t key;
    std::uint32_t bit;  // 32: none
  };
  const Case cases[] = {{1, 0},    {2, 1},   {3, 32},  {4, 2},    {5, 4},   {6, 5},
                        {9, 30},   {14, 6},  {15, 7},  {37, 14},  {38, 12}, {39, 15},
                        {40, 13},  {48, 25}, {96, 25}, {49, 16},  {57, 24}, {97, 16},
                        {105, 24}, {193, 8}, {194, 9}, {195, 32}, {13, 32}, {0, 32}};
  for (const Case& c : cases) {
    // With every bit set in the mask, the answer shows only whether the key has a bit at all.
    EXPECT_EQ(TestInputBit(0xFFFFFFFF, c.key), c.bit == 32 ? 0u : 1u) << c.key;
    // The guard also keeps the shift below 32, where it would be undefined.
    if (c.bit < 32) {
      // Clearing just the expected bit must turn the answer to 0, which proves that the key maps
      // to that bit and to no other.
      EXPECT_EQ(TestInputBit(~(1u << c.bit), c.key), 0u) << c.key;
    }
  }
  EXPECT_THROW(TestInputBit(1, 256), FatalScriptExit);
}

TEST_F(VirtualButtonsTest, CombinedButtonsSumTheirMembers) {
  Press(38);
  OnVirtualButtonDown(kKeyWheelUp);
  // The wheel goes down and up at once, so its press counts but it is never held.
  OnVirtualButtonUp(kKeyWheelUp);
  // One press of 38 and one of the wheel make 2; the flag comes from 38, which is still down.
  EXPECT_EQ(ReadVirtualButton(195), 2u | kFirstReadOfHeldPress);
  Press(13);
  EXPECT_EQ(ReadVirtualButton(193), 1u | kFirstReadOfHeldPress);
  EXPECT_EQ(ReadVirtualButton(200), 0u);
}

TEST_F(VirtualButtonsTest, ClickTargetsKeyFocusAndInputLevels) {
  // The base target of priority 1 stays below the ones added here, so removing them never leaves
  // the list empty.
  ResetInputTargets();  // priority 1 each
  AddClickTarget(5);
  AddClickTarget(3);
  // Only the highest target is hit; 3 gets its turn once 5 is removed.
  EXPECT_EQ(HitTestClickTarget(3), 0u);
  EXPECT_EQ(HitTestClickTarget(5), 1u);
  RemoveClickTarget(5);
  EXPECT_EQ(HitTestClickTarget(3), 1u);
  SetInputEnabled(0);
  // Switching input off denies even the top target.
  EXPECT_EQ(HitTestClickTarget(3), 0u);
  EXPECT_EQ(HasKeyFocus(5), 0u);
  SetInputEnabled(1);

  AddKeyTarget(4);
  EXPECT_EQ(HasKeyFocus(3), 0u);
  EXPECT_EQ(HasKeyFocus(4), 1u);
  RemoveKeyTarget(4);
  EXPECT_EQ(HasKeyFocus(1), 1u);

  // With no level added, level 0 counts as the top.
  EXPECT_EQ(IsTopInputLevel(0), 1u);
  // The first argument names the holder and the second its level, so two holders can share level
  // 7.
  AddInputLevel(10, 2);
  AddInputLevel(11, 7);
  AddInputLevel(12, 7);
  EXPECT_EQ(IsTopInputLevel(2), 0u);
  RemoveInputLevel(11);
  EXPECT_EQ(IsTopInputLevel(6), 0u);  // 12 still holds level 7
  RemoveInputLevel(12);
  EXPECT_EQ(IsTopInputLevel(2), 1u);
}

TEST_F(VirtualButtonsTest, PollInputGivesKeysWithFocusAndButtonsOnTheTarget) {
  ResetInputTargets();
  AddClickTarget(5);
  AddKeyTarget(5);
  Press(32);
  Press(kKeyMouseRight);
  // A refused poll must leave the presses unread, since the next poll still has to find them.
  EXPECT_EQ(PollInput(1, 1), 0u);  // a higher procedure has both
  // Space gives 0x200 and the right button its own bit. Both presses are used up here, which is
  // why the next poll returns the skip bit alone.
  EXPECT_EQ(PollInput(5, 5), 0x200u | kActionMouseRight);
  Press(17);
  EXPECT_EQ(PollInput(5, 5), kActionSkip);
}

TEST_F(VirtualButtonsTest, LatchedSkipWaitsForTheKeyToBeReleasedAndPressedAgain) {
  Press(17);
  EXPECT_EQ(IsSkipActive(), 1u);
  // The latch ignores the press that is held now. Neither asking again nor the release alone lifts
  // it; only a new press does.
  LatchSkipKeys();
  EXPECT_EQ(IsSkipActive(), 0u);
  EXPECT_EQ(IsSkipActive(), 0u);
  Release(17);
  EXPECT_EQ(IsSkipActive(), 0u);
  Press(17);
  EXPECT_EQ(IsSkipActive(), 1u);
  // The switch wins over a key that is held.
  SetSkipEnabled(0);
  EXPECT_EQ(IsSkipActive(), 0u);
  Release(17);
  SetSkipEnabled(1);
  // No key is down any more, so this skip comes from the forced setting alone.
  SetSkipForced(1);
  EXPECT_EQ(IsSkipActive(), 1u);
}

TEST_F(VirtualButtonsTest, RightButtonAsLeftInTheRawState) {
  platform::SetVirtualKeyDown(kKeyMouseRight, true);
  EXPECT_EQ(GetRawKeyState(kKeyMouseRight), 0x8000u);
  EXPECT_EQ(SetRightButtonAsLeft(1), 1u);
  // The held right button is reported as the left one and no longer as itself.
  EXPECT_EQ(GetRawKeyState(kKeyMouseLeft), 0x8000u);
  EXPECT_EQ(GetRawKeyState(kKeyMouseRight), 0u);
  // A value other than 0 or 1 is refused with 0 and leaves the setting as it was.
  EXPECT_EQ(SetRightButtonAsLeft(2), 0u);
  EXPECT_EQ(IsRightButtonAsLeft(), 1u);
}

TEST_F(VirtualButtonsTest, ResetsAndClears) {
  SetButtonUserValue(65, 9);
  Press(65);
  // Clearing releases the button but keeps its running total and the user value; the full reset
  // further down wipes the total too.
  ClearVirtualButtons();
  EXPECT_EQ(GetVirtualButton(65).down, 0u);
  EXPECT_EQ(GetVirtualButton(65).total, 1u);
  // The setter returns the value it replaces, which shows that the 9 survived the clearing.
  EXPECT_EQ(SetButtonUserValue(65, 0), 9u);
  Press(65);
  ResetVirtualButtons();
  EXPECT_EQ(GetVirtualButton(65).total, 0u);
}

TEST_F(VirtualButtonsTest, RestartLeavesOneTargetOfPriorityOneAndTheRightButtonItself) {
  AddClickTarget(9);
  AddKeyTarget(9);
  SetRightButtonAsLeft(1);
  Press(65);
  RestartInput();
  // Had the targets of priority 9 survived the restart, priority 1 would be denied here and in the
  // next check.
  EXPECT_EQ(HitTestClickTarget(1), 1u);
  EXPECT_EQ(HasKeyFocus(1), 1u);
  EXPECT_EQ(HasKeyFocus(0), 0u);
  EXPECT_EQ(IsRightButtonAsLeft(), 0u);
  EXPECT_EQ(GetVirtualButton(65).total, 0u);
}

TEST_F(VirtualButtonsTest, ActionPressTotalsAndRepeatingMouseButtons) {
  Press(13);
  Release(13);
  Press(13);
  Press(kKeyMouseMiddle);
  Press(49);
  Press(97);
  // Totals are summed over all keys of an action: 13 was pressed twice, the middle button once,
  // and 49 and 97 once each for 0x10000. Counting doesn't use up the unread presses, so the middle
  // button's is still there below.
  EXPECT_EQ(CountActionPresses(0x100 | kActionMouseMiddle | 0x10000), 2u + 1u + 2u);
  EXPECT_EQ(CountActionPresses(0x200), 0u);

  ResetInputTargets();
  // The unread press counts once; afterwards only a due repeat of the held button does.
  EXPECT_EQ(GetRepeatingMouseButtons(1), kActionMouseMiddle);
  // The press has been read and the clock hasn't moved, so no repeat is due.
  EXPECT_EQ(GetRepeatingMouseButtons(1), 0u);
  env_.now += kFirstRepeatDelayMs;
  EXPECT_EQ(GetRepeatingMouseButtons(1), kActionMouseMiddle);
  EXPECT_EQ(GetRepeatingMouseButtons(1), 0u);
  // A higher target takes the buttons away from priority 1, however long the button is held.
  AddClickTarget(2);
  env_.now += kFirstRepeatDelayMs;
  EXPECT_EQ(GetRepeatingMouseButtons(1), 0u);
}

TEST_F(VirtualButtonsTest, RepeatIsDueAfterTheFirstDelayThenAtTheInterval) {
  Press(40);
  env_.now += kFirstRepeatDelayMs - 1;
  // One millisecond short of the first delay.
  EXPECT_EQ(IsButtonRepeatDue(40), 0u);
  env_.now += 1;
  EXPECT_EQ(IsButtonRepeatDue(40), 1u);
  // Asking uses up the repeat: the next one is due a full interval later.
  EXPECT_EQ(IsButtonRepeatDue(40), 0u);
  env_.now += kRepeatIntervalMs;
  EXPECT_EQ(IsButtonRepeatDue(40), 1u);
}

TEST_F(VirtualButtonsTest, EasedMoveSteps) {
  EXPECT_EQ(StartPointerMove(300, 200, kEaseLinear, 500, 60, 0), 1u);
  // 500 ms at 60 steps a second make 30 steps.
  EXPECT_EQ(GetPointerMoveSteps(), 30u);
  // The move ends by the clock: at 499 ms it is still active, at 500 ms it is over.
  env_.now += 499;
  UpdateMouseTasks();
  EXPECT_TRUE(IsPointerMoveActive());
  env_.now += 1;
  UpdateMouseTasks();
  EXPECT_FALSE(IsPointerMoveActive());

  struct Case {
    std::uint32_t easing, step;
    std::int32_t result;
  };
  // Results are cut off, not rounded: a linear 10 of 30 gives 33. The cosine curve at 5 of 30 is
  // (1 - cos 30°) / 2 of 100, about 6.7, and gives 6.
  const Case cases[] = {{kEaseLinear, 0, 0},    {kEaseLinear, 10, 33}, {kEaseLinear, 15, 50},
                        {kEaseLinear, 30, 100}, {kEaseCosine, 0, 0},   {kEaseCosine, 15, 50},
                        {kEaseCosine, 5, 6},    {kEaseCosine, 30, 100}};
  for (const Case& c : cases)
    EXPECT_EQ(EaseStep(100, c.easing, c.step, 30), c.result) << c.easing << " " << c.step;
}

TEST_F(VirtualButtonsTest, AutoHideHidesAStillPointerAfterTheDelay) {
  SetCursorAutoHide(1000);
  // This update sees the pointer at its starting place, and the delay is measured from here.
  UpdateMouseTasks();
  env_.now += 999;
  UpdateMouseTasks();
  EXPECT_TRUE(IsAutoHideShowing());
  env_.now += 1;
  UpdateMouseTasks();
  EXPECT_FALSE(IsAutoHideShowing());
  // A move of a single pixel is enough to bring the cursor back.
  env_.pointer_x += 1;
  UpdateMouseTasks();
  EXPECT_TRUE(IsAutoHideShowing());
  // Off the screen the cursor stays.
  env_.pointer_x = -5;
  env_.now += 5000;
  UpdateMouseTasks();
  UpdateMouseTasks();
  EXPECT_TRUE(IsAutoHideShowing());
  // A delay of 0 switches the hiding off. The pointer is put back on the screen, so its position
  // no longer explains why the cursor stays.
  SetCursorAutoHide(0);
  env_.pointer_x = 10;
  env_.now += 5000;
  UpdateMouseTasks();
  UpdateMouseTasks();
  EXPECT_TRUE(IsAutoHideShowing());
}

}  // namespace
}  // namespace kve

// The engine's modal dialogs and message boxes: the digit filter, the list, comment and data
// dialogs played by the responder and driven by keys in real (offscreen) windows, the text of a
// box, and the modal bracket that freezes the engine clock around all of them.
#include "shell/dialogs/input_dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "foundation/engine/engine_clock.h"
#include "interpreter/services/service_hooks.h"
#include "platform/dialogs/dialogs.h"
#include "platform/dialogs/message_box.h"
#include "platform/system/text.h"
#include "platform/system/time.h"
#include "shell/dialogs/modal_bracket.h"
#include "shell/main_window.h"
#include "shell/message_boxes.h"
#include "shell/startup_state.h"
#include "shell/virtual_buttons.h"
#include "tests/shell/shell_test_support.h"
#include "tests/support/pushed_input.h"

namespace kve {
namespace {

constexpr int kList = 1044;
constexpr int kCommentEdit = 1017;

class InputDialogsTest : public testing::ShellTest {
 protected:
  void TearDown() override {
    platform::SetDialogResponder(nullptr);
    platform::SetDialogFrameHook(nullptr);
    platform::SetDialogDriving(platform::DialogDriving::kAutomatic);
    ShellTest::TearDown();
  }
};

std::string Typed(const std::string& initial, const std::string& typed) {
  platform::EditState state;
  state.text = platform::DecodeUtf8(initial);
  state.caret = state.selection_start = state.selection_end = state.text.size();
  platform::TypeIntoEdit(state, platform::DecodeUtf8(typed), FilterDigits, 0);
  return platform::EncodeUtf8(state.text);
}

TEST(DigitFilterTest, MinusOnlyIntoAnEmptyEditThenDigitsAndPastesAreFilteredToo) {
  EXPECT_EQ(Typed("", "-12"), "-12");
  EXPECT_EQ(Typed("1", "-2"), "12");  // a minus after a digit is refused
  EXPECT_EQ(Typed("", "12a3"), "123");
  EXPECT_EQ(Typed("", "１x2"), "2");  // full-width digits are not digits
}

TEST_F(InputDialogsTest, TheListOffersTheNonEmptyLinesAndTheResponderChooses) {
  std::string title;
  std::vector<std::string> labels;
  platform::SetDialogResponder([&](platform::DialogUser& user) {
    title = user.Title();
    user.Select(kList, 1);
    user.PressEnter();
  });
  std::string chosen;
  int index = -1;
  EXPECT_EQ(ShowListSelectionDialog(&chosen, nullptr, nullptr, "one\n\ntwo\nthree", &index), 1u);
  EXPECT_EQ(title, "一覧からの選択");
  EXPECT_EQ(chosen, "two");
  EXPECT_EQ(index, 1);

  // By default OK with the first item; Escape cancels.
  platform::SetDialogResponder(nullptr);
  EXPECT_EQ(ShowListSelectionDialog(&chosen, "Pick", "Which?", "alpha\nbeta"), 1u);
  EXPECT_EQ(chosen, "alpha");
  platform::SetDialogResponder([](platform::DialogUser& user) { user.PressEscape(); });
  chosen = "unchanged";
  EXPECT_EQ(ShowListSelectionDialog(&chosen, "Pick", "Which?", "alpha\nbeta"), 0u);
  EXPECT_EQ(chosen, "unchanged");
}

TEST_F(InputDialogsTest, CommentAndDataDialogsKeepTheirLimitsAndCutTheirTexts) {
  // Digits only, at most four: the typed text goes through the filter and the limit.
  platform::SetDialogResponder([](platform::DialogUser& user) {
    user.Type(kCommentEdit, "12a345");
    user.PressEnter();
  });
  std::string comment;
  EXPECT_EQ(ShowCommentDialog(&comment, nullptr, "", -4), 1u);
  EXPECT_EQ(comment, "1234");

  // The initial text is cut to the maximum; OK hands back at most 255 bytes.
  platform::SetDialogResponder(nullptr);
  EXPECT_EQ(ShowCommentDialog(&comment, "t", "abcdef", 3), 1u);
  EXPECT_EQ(comment, "abc");
  EXPECT_EQ(ShowCommentDialog(&comment, "t", std::string(400, 'x').c_str(), 0), 1u);
  EXPECT_EQ(comment, std::string(255, 'x'));

  std::string first;
  std::string second;
  EXPECT_EQ(
      ShowDataInputDialog(0, &first, &second, nullptr, nullptr, "名前", 0, 0, nullptr, "42", 8, 1),
      1u);
  EXPECT_EQ(first, "\x96\xBC\x91\x4F");  // handed back in the engine's code page 932
  EXPECT_EQ(second, "42");
  platform::SetDialogResponder([](platform::DialogUser& user) { user.Close(); });
  EXPECT_EQ(ShowDataInputDialog(1, &first, &second, nullptr, nullptr, "", 0, 0, nullptr, "", 0, 0),
            0u);
}

// Shown in a real window and driven by keys: typing lands in the edit that has the focus.
TEST_F(InputDialogsTest, TheDataDialogsFocusStartsInTheFirstEmptyEdit) {
  platform::SetMessageBoxesScripted(true);
  platform::SetDialogDriving(platform::DialogDriving::kShown);
  int frame = 0;
  platform::SetDialogFrameHook([&](platform::WindowId dialog) {
    ++frame;
    if (frame == 3) kve::testing::PushText(dialog, "7");
    if (frame == 6) kve::testing::PushKeyPress(dialog, SDL_SCANCODE_RETURN);
    if (frame > 300) kve::testing::PushKeyPress(dialog, SDL_SCANCODE_ESCAPE);
  });
  struct Case {
    const char* initial1;
    const char* initial2;
    std::string first;
    std::string second;
  };
  const Case cases[] = {
      {"", "", "7", ""},     // neither has a text: the first
      {"a", "", "a", "7"},   // the first has one, the second none: the second
      {"a", "b", "7", "b"},  // both have one: the first, whose text is selected
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.initial1 + std::string("|") + c.initial2);
    frame = 0;
    std::string first;
    std::string second;
    ASSERT_EQ(ShowDataInputDialog(0, &first, &second, "data", "one", c.initial1, 0, 0, "two",
                                  c.initial2, 0, 0),
              1u);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(second, c.second);
  }
}

TEST_F(InputDialogsTest, ARealListDialogTakesDownThenEnterAndEscape) {
  platform::SetDialogDriving(platform::DialogDriving::kShown);
  std::vector<SDL_Scancode> keys = {SDL_SCANCODE_DOWN, SDL_SCANCODE_RETURN};
  int frame = 0;
  platform::SetDialogFrameHook([&](platform::WindowId dialog) {
    ++frame;
    if (frame % 3 == 0 && static_cast<std::size_t>(frame / 3) <= keys.size()) {
      kve::testing::PushKeyPress(dialog, keys[frame / 3 - 1]);
    }
    if (frame > 300) kve::testing::PushKeyPress(dialog, SDL_SCANCODE_ESCAPE);
  });
  std::string chosen;
  EXPECT_EQ(ShowListSelectionDialog(&chosen, "一覧", nullptr, "first\nsecond\nthird"), 1u);
  EXPECT_EQ(chosen, "second");
  keys = {SDL_SCANCODE_ESCAPE};
  frame = 0;
  EXPECT_EQ(ShowListSelectionDialog(&chosen, "一覧", nullptr, "first\nsecond"), 0u);
}

TEST(MessageBoxTextTest, LineBreaksMixedEncodingsAndTheCaptionFallback) {
  ResetStartupState();
  EXPECT_EQ(FormatMessageBoxText("one\\ntwo"), "one\ntwo");
  EXPECT_EQ(FormatMessageBoxText("a\\\\nb"), "a\\\nb");
  // A Shift-JIS stretch ("表示" in code page 932) beside a UTF-8 one.
  EXPECT_EQ(FormatMessageBoxText("\x95\x5C\x8E\xA6 と表示"), "表示 と表示");
  EXPECT_EQ(ChooseMessageBoxCaption("確認"), "確認");
  SetWindowTitle("game title");
  EXPECT_EQ(ChooseMessageBoxCaption(""), "game title");
  SetMessageBoxCaption("box caption");
  EXPECT_EQ(ChooseMessageBoxCaption(""), "box caption");
  ResetStartupState();
}

// The clock stands still while a modal dialog is open, though the system's tick runs on, and
// again across a box opened from inside the dialog; the buttons are cleared after.
TEST_F(InputDialogsTest, TheEngineClockStandsStillAcrossModalDialogsAndNestedBoxes) {
  platform::ManualTickSource tick(5000);
  platform::SetTickSourceForTesting(&tick);
  SetMainWindowRestoredSource([] { return true; });
  ResetEngineClockForTesting();
  tick.Advance(100);
  const std::uint64_t before = GetMilliseconds();
  OnVirtualButtonDown(0x41);
  ASSERT_NE(GetVirtualButton(0x41).down, 0u);

  platform::SetDialogDriving(platform::DialogDriving::kShown);
  std::vector<std::uint64_t> seen;
  int frame = 0;
  platform::SetDialogFrameHook([&](platform::WindowId dialog) {
    ++frame;
    if (frame <= 100) {
      tick.Advance(100);  // 10 s in steps the clock would count
      seen.push_back(GetMilliseconds());
    } else if (frame == 101) {
      EXPECT_EQ(ShowEngineMessageBox("inside", "box", 0), kBoxAnswerOk);
      tick.Advance(100);
      seen.push_back(GetMilliseconds());
    } else if (frame == 102) {
      kve::testing::PushKeyPress(dialog, SDL_SCANCODE_RETURN);
    }
  });
  std::string chosen;
  EXPECT_EQ(ShowListSelectionDialog(&chosen, "clock", nullptr, "a\nb"), 1u);
  platform::SetDialogFrameHook(nullptr);
  ASSERT_EQ(seen.size(), 101u);
  for (std::uint64_t ms : seen) EXPECT_EQ(ms, before);
  EXPECT_EQ(GetMilliseconds(), before);
  EXPECT_EQ(GetVirtualButton(0x41).down, 0u);
  tick.Advance(100);
  EXPECT_EQ(GetMilliseconds(), before + 100);

  // A box of its own brackets the same way.
  platform::SetMessageBoxResponder([&](const platform::MessageBoxRequest& request) {
    tick.Advance(300);
    EXPECT_EQ(GetMilliseconds(), before + 100);
    return request.buttons.front().id;
  });
  EXPECT_EQ(ShowEngineMessageBox("alone", "box", 0), kBoxAnswerOk);
  tick.Advance(50);
  EXPECT_EQ(GetMilliseconds(), before + 150);

  platform::SetTickSourceForTesting(nullptr);
  SetMainWindowRestoredSource(nullptr);
  ResetEngineClockForTesting();
  ResetInputState();
}

// Off the main thread the bracket is skipped and the box has no owner.
TEST_F(InputDialogsTest, ABoxFromAnotherThreadHasNoOwnerAndLeavesTheClockAlone) {
  ASSERT_EQ(CreateMainWindow(), 1);
  platform::MessageBoxRequest seen;
  platform::SetMessageBoxResponder([&](const platform::MessageBoxRequest& request) {
    seen = request;
    return request.buttons.front().id;
  });
  std::thread other([] { ShowEngineMessageBox("copying", "", 0); });
  other.join();
  EXPECT_EQ(seen.owner, 0u);
  EXPECT_EQ(seen.text, "copying");
  EXPECT_EQ(GetDialogOwner(), 0u);  // the main window is not shown
}

}  // namespace
}  // namespace kve

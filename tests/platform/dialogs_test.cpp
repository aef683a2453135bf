#include "platform/dialogs/dialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/dialogs/message_box.h"
#include "tests/support/pushed_input.h"
#include "tests/support/scoped_environment.h"

namespace kve::platform {
namespace {

constexpr int kList = 10;
constexpr int kOk = 11;
constexpr int kCancel = 12;
constexpr int kEdit = 13;

DialogSpec ListSpec(const std::string& title) {
  DialogSpec spec;
  spec.title = title;
  spec.width = 300;
  spec.height = 220;
  spec.controls = {MakeControl(1, ControlKind::kLabel, 10, 10, 280, 20, "項目を一つ選択して下さい"),
                   MakeControl(kList, ControlKind::kList, 10, 36, 280, 120),
                   MakeButton(kOk, 110, 170, 80, 28, "OK", true, false),
                   MakeButton(kCancel, 200, 170, 80, 28, "キャンセル", false, true)};
  return spec;
}

// The list dialog's procedure: the chosen item's text, or nothing when cancelled.
struct ListProcedure {
  std::vector<std::string> items{"first", "second", "third"};
  std::string chosen;
  void operator()(WindowId dialog, const WindowMessage& m) {
    if (m.message == kMsgInitDialog) {
      SetControlItems(dialog, kList, items);
      SetControlSelection(dialog, kList, 0);
      SetControlFocus(dialog, kList);
    } else if (m.message == kMsgCommand && NotificationOf(m) == kClicked) {
      if (ControlOf(m) == kOk) {
        const int selected = GetControlSelection(dialog, kList);
        chosen = selected >= 0 ? items[selected] : "";
        EndDialog(dialog, 1);
      } else if (ControlOf(m) == kCancel) {
        EndDialog(dialog, 0);
      }
    } else if (m.message == kMsgClose) {
      EndDialog(dialog, 0);
    }
  }
};

// Pushes keys into a shown dialog from its frame hook, each at the frame given.
class KeyScript {
 public:
  void At(int frame, SDL_Scancode key, Uint16 mod = KMOD_NONE) {
    keys_[frame].push_back({key, mod});
  }
  void Text(int frame, std::string text) { texts_[frame] = std::move(text); }
  void Then(int frame, std::function<void(WindowId)> action) {
    actions_[frame] = std::move(action);
  }
  void Install() {
    SetDialogFrameHook([this](WindowId dialog) {
      ++frame_;
      for (const auto& [key, mod] : keys_[frame_]) testing::PushKeyPress(dialog, key, mod);
      if (auto it = texts_.find(frame_); it != texts_.end()) testing::PushText(dialog, it->second);
      if (auto it = actions_.find(frame_); it != actions_.end()) it->second(dialog);
      // A dialog that the script does not end is cancelled, so no test waits for ever.
      if (frame_ > 400) testing::PushKeyPress(dialog, SDL_SCANCODE_ESCAPE);
    });
  }
  int frames() const { return frame_; }

 private:
  std::map<int, std::vector<std::pair<SDL_Scancode, Uint16>>> keys_;
  std::map<int, std::string> texts_;
  std::map<int, std::function<void(WindowId)>> actions_;
  int frame_ = 0;
};

class ShownDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    environment_.Set("SDL_VIDEODRIVER", "offscreen");
    ASSERT_TRUE(InitVideo());
    SetDialogDriving(DialogDriving::kShown);
  }
  void TearDown() override {
    SetDialogFrameHook(nullptr);
    SetDialogDriving(DialogDriving::kAutomatic);
    QuitVideo();
  }

  testing::ScopedEnvironment environment_;
};

TEST_F(ShownDialogsTest, DownThenEnterInAListChoosesTheSecondItemAndEscapeCancels) {
  KeyScript keys;
  keys.At(3, SDL_SCANCODE_DOWN);
  keys.At(6, SDL_SCANCODE_RETURN);
  keys.Install();
  ListProcedure procedure;
  EXPECT_EQ(RunModalDialog(ListSpec("list"), std::ref(procedure)), 1);
  EXPECT_EQ(procedure.chosen, "second");

  KeyScript escape;
  escape.At(3, SDL_SCANCODE_ESCAPE);
  escape.Install();
  ListProcedure cancelled;
  EXPECT_EQ(RunModalDialog(ListSpec("list"), std::ref(cancelled)), 0);
  EXPECT_EQ(cancelled.chosen, "");
}

TEST_F(ShownDialogsTest, JapaneseTitleAndPromptHaveGlyphsWithInk) {
  const std::string title = "一覧からの選択";
  std::vector<DialogGlyph> glyphs;
  std::vector<std::uint8_t> frame;
  int width = 0;
  int height = 0;
  KeyScript keys;
  keys.Then(3, [&](WindowId dialog) {
    glyphs = InspectDialogGlyphs(dialog, title + "項目を一つ選択して下さい");
    ReadDialogFrame(dialog, frame, width, height);
  });
  keys.At(4, SDL_SCANCODE_ESCAPE);
  keys.Install();
  ListProcedure procedure;
  RunModalDialog(ListSpec(title), std::ref(procedure));
  ASSERT_EQ(glyphs.size(), 19u);
  for (const DialogGlyph& glyph : glyphs) {
    SCOPED_TRACE(static_cast<std::uint32_t>(glyph.character));
    EXPECT_TRUE(glyph.present);
    EXPECT_GT(glyph.inked_pixels, 4);
  }
  // The prompt's row has ink darker than the dialog's background.
  ASSERT_EQ(width, 300);
  int dark = 0;
  for (int y = 10; y < 30; ++y) {
    for (int x = 10; x < 200; ++x) dark += frame[(y * width + x) * 4 + 1] < 100 ? 1 : 0;
  }
  EXPECT_GT(dark, 50);
}

// A message box's text ends above its buttons, however its lines wrap: the last line, drawn at the
// left edge of the text, has all its ink above the row of buttons.
TEST_F(ShownDialogsTest, AMessageBoxLeavesRoomForItsLastLine) {
  std::string japanese;
  for (int i = 0; i < 20; ++i) japanese += "指定されたファイルは存在しません";
  // Words of which two never fit in a row: each row holds one, and lines need more rows than
  // their width alone suggests.
  std::string word = "W";
  for (int w = 0, h = 0; w <= 660; MeasureDialogText(word + " " + word, 100000, w, h)) word += 'W';
  const std::string wide_words = word + " " + word + " " + word + " " + word;
  const std::string cases[] = {
      // A script's debug box: a report whose first line is its widest.
      "Thread [ 1 ] , Program [ launcher._vk ] , SP [ $00000000 ]\n"
      "IP in program [ $00000005 ] , Instruction [ $7A ]\n\nError Code [ $00000000 ]\n\n"
      "LAST",
      // A line wider than a box grows, which wraps between words.
      std::string(40, 'W') + " " + std::string(40, 'W') + " " + std::string(40, 'W') + "\nLAST",
      // Japanese, which wraps between any two characters.
      japanese + "\nLAST",
      wide_words + "\n" + wide_words + "\n" + wide_words + "\nLAST",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 40));
    MessageBoxRequest request;
    request.caption = "数値の表示";
    request.text = text;
    request.buttons = {{1, "OK"}, {2, "Cancel"}};
    request.escape_id = 2;
    const DialogSpec spec = MessageBoxSpec(request);
    ASSERT_EQ(spec.controls.size(), 3u);
    std::vector<std::uint8_t> frame;
    int width = 0;
    int height = 0;
    KeyScript keys;
    keys.Then(3, [&](WindowId dialog) { ReadDialogFrame(dialog, frame, width, height); });
    keys.At(4, SDL_SCANCODE_ESCAPE);
    keys.Install();
    RunModalDialog(spec, [](WindowId dialog, const WindowMessage& m) {
      if (m.message == kMsgClose || m.message == kMsgCommand) EndDialog(dialog, 2);
    });
    ASSERT_EQ(width, spec.width);
    ASSERT_LT(56, spec.controls[1].x) << "the buttons reach the lines' start";
    ASSERT_EQ(frame.size(), static_cast<std::size_t>(width) * height * 4);
    // The first button's top as drawn: up its middle column from the bottom margin, over the
    // button, to the background again.
    const auto at = [&](int x, int y) { return frame[(y * width + x) * 4 + 1]; };
    const int column = spec.controls[1].x + spec.controls[1].width / 2;
    const std::uint8_t background = at(column, height - 2);
    int buttons_top = height - 2;
    while (buttons_top > 0 && at(column, buttons_top) == background) --buttons_top;
    while (buttons_top > 0 && at(column, buttons_top - 1) != background) --buttons_top;
    ASSERT_GT(buttons_top, 0);
    int last_ink_row = -1;
    for (int y = 0; y < height; ++y) {
      for (int x = 16; x < 56; ++x) {
        if (at(x, y) < 100) last_ink_row = y;
      }
    }
    EXPECT_GT(last_ink_row, 0);
    EXPECT_LT(last_ink_row, buttons_top) << "the last line runs into the buttons";
  }
}

TEST_F(ShownDialogsTest, TabMovesTheFocusAndTypingGoesThroughTheFilter) {
  DialogSpec spec;
  spec.title = "edit";
  spec.width = 300;
  spec.height = 120;
  spec.controls = {MakeControl(kEdit, ControlKind::kEdit, 10, 10, 200, 26),
                   MakeButton(kOk, 110, 70, 80, 28, "OK", true, false),
                   MakeButton(kCancel, 200, 70, 80, 28, "Cancel", false, true)};
  KeyScript keys;
  keys.Text(4, "12a3");
  keys.At(8, SDL_SCANCODE_TAB);
  keys.At(10, SDL_SCANCODE_TAB);  // to Cancel: Enter presses the focused button
  keys.At(12, SDL_SCANCODE_RETURN);
  keys.Install();
  std::string text;
  int pressed = 0;
  const int result = RunModalDialog(spec, [&](WindowId dialog, const WindowMessage& m) {
    if (m.message == kMsgInitDialog) {
      SetEditFilter(dialog, kEdit,
                    [](const EditState&, char32_t c) { return c >= U'0' && c <= U'9' ? c : 0; });
      SetControlFocus(dialog, kEdit);
    } else if (m.message == kMsgCommand && NotificationOf(m) == kClicked) {
      pressed = ControlOf(m);
      text = GetControlText(dialog, kEdit);
      EndDialog(dialog, 5);
    }
  });
  EXPECT_EQ(result, 5);
  EXPECT_EQ(pressed, kCancel);
  EXPECT_EQ(text, "123");
}

TEST(ScriptedDialogsTest, TheResponderPlaysTheUserAndTheDefaultIsEnter) {
  testing::ScopedEnvironment environment;
  environment.Set("SDL_VIDEODRIVER", "offscreen");
  SetDialogDriving(DialogDriving::kScripted);
  ListProcedure first;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RunModalDialog(ListSpec("一覧"), std::ref(first)), 1);
  EXPECT_EQ(first.chosen, "first");
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("[一覧] 項目を一つ選択して下さい (OK)"),
            std::string::npos);

  SetDialogResponder([](DialogUser& user) {
    EXPECT_EQ(user.Title(), "一覧");
    user.Select(kList, 2);
    user.Click(kOk);
  });
  ListProcedure third;
  EXPECT_EQ(RunModalDialog(ListSpec("一覧"), std::ref(third)), 1);
  EXPECT_EQ(third.chosen, "third");

  // A responder that leaves the dialog open cancels it.
  SetDialogResponder([](DialogUser&) {});
  ListProcedure left;
  EXPECT_EQ(RunModalDialog(ListSpec("一覧"), std::ref(left)), 0);
  SetDialogResponder(nullptr);
  SetDialogDriving(DialogDriving::kAutomatic);
}

TEST(EditTypingTest, FilterLimitAndSelection) {
  const EditFilter digits = [](const EditState& s, char32_t c) -> char32_t {
    if (c == U'-') return s.text.empty() ? c : 0;
    return c >= U'0' && c <= U'9' ? c : 0;
  };
  struct Case {
    std::u32string start;
    std::size_t from, to;  // selection
    std::u32string typed;
    std::size_t limit;
    std::u32string result;
  };
  const Case cases[] = {
      {U"", 0, 0, U"-12", 0, U"-12"},
      {U"", 0, 0, U"1-2", 0, U"12"},     // a minus after a digit is refused
      {U"", 0, 0, U"12a3", 0, U"123"},   // pasted text passes character by character
      {U"99", 0, 2, U"-5", 0, U"5"},     // not empty when the minus comes
      {U"abc", 1, 2, U"9", 0, U"a9c"},   // the selection is replaced
      {U"", 0, 0, U"12345", 3, U"123"},  // the limit in UTF-16 units
  };
  for (const Case& c : cases) {
    EditState s;
    s.text = c.start;
    s.selection_start = c.from;
    s.selection_end = s.caret = c.to;
    TypeIntoEdit(s, c.typed, digits, c.limit);
    EXPECT_EQ(s.text, c.result);
  }
  EditState wide;
  TypeIntoEdit(wide, U"𠀋x", nullptr, 2);  // a character of two units fills a limit of 2
  EXPECT_EQ(wide.text, U"𠀋");
}

}  // namespace
}  // namespace kve::platform

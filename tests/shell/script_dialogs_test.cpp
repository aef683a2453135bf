// The modeless dialogs that scripts keep: the settings dialog's events and the tool windows'
// values, edits, events and refresh; and the text entry box's width rule.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/dialogs/dialogs.h"
#include "shell/dialogs/settings_dialogs.h"
#include "shell/dialogs/tool_window_values.h"
#include "shell/dialogs/tool_windows.h"
#include "shell/main_window.h"
#include "shell/windows/text_entry_model.h"
#include "tests/shell/shell_test_support.h"
#include "tests/support/shell_engine_objects.h"

namespace kve {
namespace {

class ScriptDialogsTest : public testing::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    platform::SetDialogDriving(platform::DialogDriving::kScripted);
  }
  // The dialogs go first, because the base tear-down shuts the video system down.
  void TearDown() override {
    DestroyAllSettingsDialogs();
    DestroyAllToolWindows();
    platform::SetDialogResponder(nullptr);
    platform::SetDialogDriving(platform::DialogDriving::kAutomatic);
    ShellTest::TearDown();
  }

  // As a member it is built before SetUp and destroyed after TearDown, so it outlives the dialogs
  // destroyed there.
  testing::ScopedShellEngineObjects objects_;
};

// Drains the queue until a call returns something other than 0. An unknown id therefore also gives
// an empty list, not an error.
std::vector<SettingsEvent> TakeAll(std::uint32_t id) {
  std::vector<SettingsEvent> events;
  SettingsEvent event;
  while (TakeSettingsEvent(&event, id) == 0) events.push_back(event);
  return events;
}

TEST_F(ScriptDialogsTest, SettingsEventsComeInOrderAndClosingQueuesTheLastOne) {
  const std::uint32_t values[kSettingsValueCount] = {10, 20, 30, 40, 50, 0, 1, 1, 0};
  std::uint32_t id = 0;
  // The refused kind uses up no id: the next dialog still gets 1.
  EXPECT_EQ(CreateSettingsDialog(&id, 1, values), kSettingsDialogBadKind);
  ASSERT_EQ(CreateSettingsDialog(&id, 0, values), 0u);
  EXPECT_EQ(id, 1u);
  const platform::WindowId window = GetSettingsDialogWindow(id);
  ASSERT_NE(window, 0u);
  // Control 1064 shows values[2]. The 0 in values[5] appears as 1068 off and 1067 on.
  EXPECT_EQ(platform::GetControlValue(window, 1064), 30);
  EXPECT_EQ(platform::GetControlValue(window, 1068), 0);  // window mode
  EXPECT_EQ(platform::GetControlValue(window, 1067), 1);

  EXPECT_EQ(ShowSettingsDialog(id, 0), kSettingsDialogUnknown);  // hidden already
  EXPECT_EQ(ShowSettingsDialog(id, 1), 0u);
  // A result of 1 means that the dialog is known but has no event waiting. A null target is passed
  // only where no event is expected.
  EXPECT_EQ(TakeSettingsEvent(nullptr, id), 1u);
  // A slider dragged reports every change and its release; a choice its value.
  platform::ActOnDialog(window, [](platform::DialogUser& user) {
    user.MoveSlider(1063, 21, false);
    user.MoveSlider(1063, 22, false);
    // The release is reported even though the value stays at 22, so the list below holds that pair
    // twice.
    user.MoveSlider(1063, 22, true);
    user.Click(1068);
    user.Click(1075);
    user.Click(1098);  // the close button
  });
  PumpMessages();
  const std::vector<SettingsEvent> events = TakeAll(id);
  std::vector<std::pair<std::int32_t, std::uint32_t>> pairs;
  for (const SettingsEvent& e : events) pairs.emplace_back(e.item, e.value);
  // Each pair is an item and its new value. Clicking 1068 turns item 5 from 0 to 1, clicking 1075
  // turns item 7 from 1 to 0, and closing adds the item -1 at the end.
  EXPECT_EQ(pairs, (std::vector<std::pair<std::int32_t, std::uint32_t>>{
                       {1, 21}, {1, 22}, {1, 22}, {5, 1}, {7, 0}, {-1, 0}}));
  EXPECT_EQ(TakeSettingsEvent(nullptr, id), 1u);
  // Closing removes the window but not the dialog's record: its events could still be taken above,
  // and the id stays known until it is destroyed.
  EXPECT_EQ(GetSettingsDialogWindow(id), 0u);
  EXPECT_EQ(ShowSettingsDialog(id, 0), kSettingsDialogUnknown);  // closed
  EXPECT_EQ(DestroySettingsDialog(id), 0u);
  EXPECT_EQ(TakeSettingsEvent(nullptr, id), kSettingsDialogUnknown);
  EXPECT_EQ(DestroySettingsDialog(id), kSettingsDialogUnknown);
  std::uint32_t next = 0;
  ASSERT_EQ(CreateSettingsDialog(&next, 0, values), 0u);
  // Ids are not handed out again; the destroyed 1 is followed by 2.
  EXPECT_EQ(next, 2u);
}

TEST(ToolWindowValuesTest, FormatsAndParsersByKind) {
  struct Case {
    std::uint32_t kind;
    std::uint32_t value;
    const char* shown;
  };
  // Fixed values have 16 fraction bits: 0x00018000 is 98304, and 98304 / 65536 = 1.5. The upper
  // half is signed, so 0xFFFF8000 is -32768 / 65536 = -0.5. Any nonzero boolean shows as TRUE.
  const Case formats[] = {
      {kToolValueSigned, 0xFFFFFFFF, "-1"},
      {kToolValueUnsigned, 0xFFFFFFFF, "4294967295"},
      {kToolValueHex, 0xff, "0x000000FF"},
      {kToolValueFixed, 0x00018000, "1.500000"},
      {kToolValueFixed, 0xFFFF8000, "-0.500000"},
      {kToolValueBoolean, 7, "TRUE"},
      {kToolValueBoolean, 0, "FALSE"},
  };
  for (const Case& c : formats) EXPECT_EQ(FormatToolValue(c.kind, c.value), c.shown) << c.shown;

  struct Parse {
    std::uint32_t kind;
    const char* text;
    std::optional<std::uint32_t> value;
  };
  // Numbers just past the range of their kind give no value instead of wrapping: 2147483648 fails
  // as signed and 4294967296 as unsigned. The hex prefix is optional, and a trailing point is
  // accepted, so "1." is 0x10000.
  const Parse parses[] = {
      {kToolValueSigned, "-12", 0xFFFFFFF4},
      {kToolValueSigned, "2147483648", std::nullopt},
      {kToolValueUnsigned, "4294967295", 0xFFFFFFFF},
      {kToolValueUnsigned, "4294967296", std::nullopt},
      {kToolValueHex, "ff", 255},
      {kToolValueHex, "0x00000100", 256},
      {kToolValueHex, "0xg", std::nullopt},
      {kToolValueFixed, "1.5", 0x18000},
      {kToolValueFixed, "-0.5", 0xFFFF8000},
      {kToolValueFixed, "1.", 0x10000},
      {kToolValueFixed, "1.2.3", std::nullopt},
      {kToolValueBoolean, "TRUE", 1},
      {kToolValueBoolean, "yes", std::nullopt},
  };
  for (const Parse& p : parses) EXPECT_EQ(ParseToolValue(p.kind, p.text), p.value) << p.text;

  std::string shown;
  // The bytes are in little-endian order and form 0x00018000, which is 1.5 again.
  const std::uint8_t word[4] = {0x00, 0x80, 0x01, 0x00};
  EXPECT_EQ(FormatToolWindowValue(&shown, kToolValueFixed, word, false), 0u);
  EXPECT_EQ(shown, "1.500000");
  EXPECT_EQ(FormatToolWindowValue(&shown, 6, word, false), kToolValueBadKind);
  // Two bytes cannot hold a number of this kind, and the error is the same as for an unknown kind.
  EXPECT_EQ(FormatToolWindowValue(&shown, kToolValueSigned, std::span(word, 2), false),
            kToolValueBadKind);
  const char text[] = "\x96\xBC\x91\x4F";  // "名前" in code page 932
  // The length of 5 covers four bytes of text and the terminating zero, which must not appear in
  // the result.
  EXPECT_EQ(FormatToolWindowValue(&shown, kToolValueText,
                                  std::span(reinterpret_cast<const std::uint8_t*>(text), 5), true),
            0u);
  EXPECT_EQ(shown, "名前");
}

// Plays keystrokes into an edit field through the filter of the given kind. The caret starts
// behind the initial text with nothing selected, so typing appends. Characters are widened one by
// one, which suits plain ASCII only.
std::string Typed(std::uint32_t kind, const std::string& initial, const std::string& typed) {
  platform::EditState state;
  state.text = std::u32string(initial.begin(), initial.end());
  state.caret = state.selection_start = state.selection_end = state.text.size();
  platform::TypeIntoEdit(
      state, std::u32string(typed.begin(), typed.end()),
      [kind](const platform::EditState& s, char32_t c) { return FilterToolEdit(kind, s, c); }, 0);
  return std::string(state.text.begin(), state.text.end());
}

TEST(ToolWindowValuesTest, EditFiltersByKind) {
  // A refused character is dropped and typing goes on: the second minus and the letter vanish,
  // leaving "-12".
  EXPECT_EQ(Typed(kToolValueSigned, "", "-1-2a"), "-12");
  EXPECT_EQ(Typed(kToolValueUnsigned, "", "-12"), "12");
  EXPECT_EQ(Typed(kToolValueHex, "0x", "fG1"), "0xF1");  // upper case, the prefix kept
  EXPECT_EQ(Typed(kToolValueFixed, "", "-1.5.2"), "-1.52");
  EXPECT_EQ(Typed(kToolValueFixed, "", ".5"), "5");  // no point before the first digit
  EXPECT_EQ(Typed(kToolValueText, "", "any"), "any");
}

TEST_F(ScriptDialogsTest, ToolWindowsWatchEditAndReportInOrder) {
  std::uint32_t id = 0;
  ASSERT_EQ(CreateToolWindow(&id, "tools", nullptr, nullptr, 100, 100), 0u);
  // The top five bits are set in a tool window's id, so it can never be 0.
  EXPECT_EQ(id & 0xF8000000u, 0xF8000000u);
  std::uint32_t tab = 9;
  EXPECT_EQ(AddToolWindowTab(&tab, id + 1, "x"), kToolWindowNoWindow);
  ASSERT_EQ(AddToolWindowTab(&tab, id, "main"), 0u);
  EXPECT_EQ(tab, 0u);

  // One watched value whose memory goes away, one copy, one that cannot be edited.
  std::uint32_t watched = 0x00018000;
  bool alive = true;
  int asked = 0;
  ToolWindowItemSpec spec;
  spec.label = "speed";
  spec.kind = kToolValueFixed;
  spec.editable = true;
  // Stands for script memory that may vanish: it counts how often it is asked, returns nothing
  // once alive is false, and otherwise a view of the variable itself, so that edits land there. It
  // refers to locals of this test, and the window using it is destroyed before they go.
  spec.source = [&]() -> std::optional<std::span<std::uint8_t>> {
    ++asked;
    if (!alive) return std::nullopt;
    return std::span(reinterpret_cast<std::uint8_t*>(&watched), 4);
  };
  EXPECT_EQ(AddToolWindowItem(id, 1, spec), kToolWindowBadTab);
  spec.kind = 6;
  EXPECT_EQ(AddToolWindowItem(id, 0, spec), kToolValueBadKind);
  spec.kind = kToolValueFixed;
  // Success returns the index of the new item, through the same result that carries the error
  // codes. The two refused attempts took no index, so this one is 0.
  ASSERT_EQ(AddToolWindowItem(id, 0, spec), 0u);
  ToolWindowItemSpec fixed;
  fixed.label = "count";
  fixed.kind = kToolValueUnsigned;
  fixed.value = 5;
  fixed.editable = true;
  ASSERT_EQ(AddToolWindowItem(id, 0, fixed), 1u);
  fixed.editable = false;
  ASSERT_EQ(AddToolWindowItem(id, 0, fixed), 2u);

  std::uint32_t value = 0;
  std::uint32_t kind = 0;
  ASSERT_EQ(GetToolWindowItem(&value, nullptr, &kind, id, 0, 0), 0u);
  EXPECT_EQ(value, 0x18000u);
  EXPECT_EQ(GetToolWindowItem(&value, nullptr, &kind, id, 0, 3), kToolWindowBadItem);
  // The variable changes behind the window's back; after a refresh the item reports the new
  // number.
  watched = 0x20000;
  RefreshToolWindowItems(0);
  GetToolWindowItem(&value, nullptr, &kind, id, 0, 0);
  EXPECT_EQ(value, 0x20000u);

  // The edit dialog writes through the watched memory, or into the item's own copy.
  platform::SetDialogResponder([](platform::DialogUser& user) {
    user.Type(1096, "2.25");
    user.PressEnter();
  });
  EXPECT_EQ(EditToolWindowItem(id, 0, 0), 0u);
  // 2.25 * 65536 is 147456, or 0x24000. The typed text replaced the old text and was written to
  // the variable, not just to the item.
  EXPECT_EQ(watched, 0x24000u);
  platform::SetDialogResponder([](platform::DialogUser& user) {
    // The filter for unsigned numbers drops the x, so 255 is stored.
    user.Type(1096, "2x55");
    user.PressEnter();
  });
  EXPECT_EQ(EditToolWindowItem(id, 0, 1), 0u);
  GetToolWindowItem(&value, nullptr, &kind, id, 0, 1);
  EXPECT_EQ(value, 255u);
  platform::SetDialogResponder([](platform::DialogUser& user) { user.PressEscape(); });
  EXPECT_EQ(EditToolWindowItem(id, 0, 1), kToolWindowCancelled);
  // An item that is not editable is refused with the same code that a fourth button gets below.
  EXPECT_EQ(EditToolWindowItem(id, 0, 2), kToolWindowInUse);

  // Buttons A to C; what the user does comes out first in, first out.
  std::uint32_t button = 0;
  for (std::uint32_t i = 0; i < 3; ++i) {
    ASSERT_EQ(SetToolWindowButton(&button, id, "b"), 0u);
    EXPECT_EQ(button, i);
  }
  EXPECT_EQ(SetToolWindowButton(&button, id, "d"), kToolWindowInUse);
  platform::ActOnDialog(GetToolWindowDialog(id), [](platform::DialogUser& user) {
    // The click comes out as kind 1 with button index 1, the selection as kind 3 with index 2.
    // Closing queues no event and only raises the flag checked at the end.
    user.Click(1094);
    user.Select(1091, 2);
    user.Close();
  });
  PumpMessages();
  ToolWindowEvent event;
  ASSERT_EQ(PopToolWindowEvent(&event, id), 0u);
  EXPECT_EQ(event.kind, 1u);
  EXPECT_EQ(event.value, 1u);
  ASSERT_EQ(PopToolWindowEvent(&event, id), 0u);
  EXPECT_EQ(event.kind, 3u);
  EXPECT_EQ(event.value, 2u);
  EXPECT_EQ(PopToolWindowEvent(&event, id), kToolWindowBadItem);
  EXPECT_TRUE(IsToolWindowCloseRequested(id));  // the window stays until the script goes

  // Memory that is gone unlinks its item: it is never asked again.
  alive = false;
  RefreshToolWindowItems(id);
  // The count is taken after the first refresh, which may still ask once to find the memory gone.
  // Only later refreshes must leave the source alone.
  const int asked_before = asked;
  RefreshToolWindowItems(id);
  EXPECT_EQ(asked, asked_before);
  GetToolWindowItem(&value, nullptr, &kind, id, 0, 0);
  // The item keeps the last number it held, 0x24000 from the edit, after losing its source.
  EXPECT_EQ(value, 0x24000u);

  // Ids skip those in use.
  std::uint32_t second = 0;
  ASSERT_EQ(CreateToolWindow(&second, nullptr, "about", nullptr, 80, 80), 0u);
  EXPECT_NE(second, id);
  EXPECT_EQ(DestroyToolWindow(id), 0u);
  EXPECT_EQ(DestroyToolWindow(id), kToolWindowUnknown);
}

TEST(TextEntryModelTest, TheWidthRuleCountsFullWidthAsTwo) {
  TextEntryModel model;
  model.SetMaximumWidth(10);
  EXPECT_TRUE(model.Insert(U"abcdefghij"));
  EXPECT_FALSE(model.Insert(U"k"));  // an eleventh narrow one
  EXPECT_EQ(model.text(), U"abcdefghij");

  model.SetText(U"");
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(model.Insert(U"あ"));
  // Five full-width characters already fill all ten columns, so not even a narrow one fits.
  EXPECT_FALSE(model.Insert(U"a"));
  // A narrow character in place of a selected full-width one.
  model.MoveCaret(4, false);
  // The second argument extends the selection, here over the fifth character. Replacing it gives
  // 10 - 2 + 1 = 9 columns, which leaves room for the b but not for the c.
  model.MoveCaret(5, true);
  EXPECT_TRUE(model.Insert(U"a"));
  EXPECT_EQ(model.text(), U"ああああa");
  EXPECT_TRUE(model.Insert(U"b"));
  EXPECT_FALSE(model.Insert(U"c"));

  // A paste goes in whole or not at all.
  model.SetText(U"abcdef");
  // Six and five make eleven, so the whole paste is refused; four more characters fit exactly.
  EXPECT_FALSE(model.Insert(U"ghijk"));
  EXPECT_EQ(model.text(), U"abcdef");
  EXPECT_TRUE(model.Insert(U"ghij"));

  model.SelectAll();
  EXPECT_EQ(model.Cut(), U"abcdefghij");
  EXPECT_TRUE(model.text().empty());
  model.SetText(U"xy");
  // Setting the text leaves the caret at its end. Backspace therefore removes the y, and Delete
  // finds nothing behind the caret.
  EXPECT_TRUE(model.Backspace());
  EXPECT_FALSE(model.Delete());
  EXPECT_EQ(model.text(), U"x");
}

}  // namespace
}  // namespace kve

// The icon choices with the real interpreter (a script thread receives what they push, script
// events go to the real queue) over a window fake that records what is drawn and input that the
// tests script. The window stands at (100, 50) with its text rectangle from (10, 5); the icons'
// bitmaps are 20 x 20.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "interpreter/procedures/icon_choice.h"
#include "interpreter/procedures/selection_settings.h"
#include "interpreter/services/script_events.h"
#include "interpreter/vm/vm_thread.h"
#include "tests/interpreter/choice_test_fixture.h"

namespace kve {
namespace {

using Words = std::vector<std::uint32_t>;
using Events = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
constexpr std::uint32_t kWindow = testing::kChoiceWindow;
constexpr std::uint32_t kNone = 0xFFFFFFFF;
constexpr std::uint32_t kFocused = 11;

std::vector<std::uint8_t> Records(const Words& words) {
  std::vector<std::uint8_t> bytes(words.size() * 4);
  std::memcpy(bytes.data(), words.data(), bytes.size());
  return bytes;
}

class IconChoiceTest : public testing::ChoiceTest {
 protected:
  void SetUp() override {
    ChoiceTest::SetUp();
    for (std::uint32_t bitmap : {1u, 2u, 3u, 4u, 5u, kFocused}) services_.AddBitmap(bitmap, 20, 20);
  }
  // Two icons: 0 at (0, 0) with a focused image, 1 at (30, 0) without.
  CProcSelectIcon& MakeTwo(std::uint32_t focus_mode = 0, std::uint32_t cancel = 0) {
    auto choice = std::make_unique<CProcSelectIcon>(thread_, kWindow, focus_mode);
    choice->EnableCancel(cancel);
    const auto records = Records({0, 0, 1, kFocused, 30, 0, 2, kNone});
    EXPECT_EQ(choice->SetIcons(2, records.data(), false), 0u);
    CProcSelectIcon& made = *choice;
    choice_ = std::move(choice);
    return made;
  }
  std::vector<std::string> Drawn() {
    std::vector<std::string> drawn;
    for (const std::string& line : services_.log)
      if (line.rfind("draw ", 0) == 0) drawn.push_back(line);
    services_.log.clear();
    return drawn;
  }
};

TEST_F(IconChoiceTest, HoverMovesTheFocusAndLeavingAllIconsPosts0xFFFF) {
  MakeTwo();
  EXPECT_EQ(Drawn(), (std::vector<std::string>{"draw 1 at 10,5 op 0 level 0",
                                               "draw 2 at 40,5 op 0 level 0"}));
  input_.MovePointer(115, 60);
  EXPECT_EQ(Step(), 0);
  // The focused image replaces the icon: punched out with the icon, then drawn.
  EXPECT_EQ(Drawn(), (std::vector<std::string>{"draw 1 at 10,5 op 64 level 1",
                                               "draw 11 at 10,5 op 0 level 0"}));
  input_.MovePointer(300, 300);
  Step();
  EXPECT_EQ(Drawn(), (std::vector<std::string>{"draw 11 at 10,5 op 64 level 1",
                                               "draw 1 at 10,5 op 0 level 0"}));
  input_.MovePointer(145, 60);
  Step();
  EXPECT_EQ(Drawn(), std::vector<std::string>{});  // icon 1 has no focused image
  EXPECT_EQ(TakeEvents(), (Events{{kScriptEventIconFocused, 0x10000},
                                  {kScriptEventIconFocused, 0xFFFF},
                                  {kScriptEventIconFocused, 1}}));
}

TEST_F(IconChoiceTest, AClickChoosesOnlyAFocusedIcon) {
  MakeTwo();
  input_.MovePointer(300, 300);
  input_.icon_bits = 0x1;
  EXPECT_EQ(Step(), 0);
  input_.MovePointer(117, 63);
  input_.icon_bits = 0x1;
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(Pushed(), (Words{7, 8, 0}));  // the pointer inside icon 0, then the icon
}

TEST_F(IconChoiceTest, CancelEndsWithNoIconOnlyWhenEnabled) {
  MakeTwo(0, 0);
  input_.icon_bits = 0x2;
  EXPECT_EQ(Step(), 0);
  MakeTwo(3, 1);
  input_.MovePointer(117, 63);
  Step();
  input_.key_bits = 0x200;
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(Pushed(), (Words{7, 8, kNone}));
}

TEST_F(IconChoiceTest, ShortcutKeysAndMessage512PushOffsetsOf0) {
  CProcSelectIcon& choice = MakeTwo();
  input_.MovePointer(117, 63);
  Step();
  input_.presses[0x42] = 1;  // pressed before the keys were set: dropped
  const auto keys = Records({0x41, 0x42});
  choice.SetShortcutKeys(keys.data());
  EXPECT_EQ(Step(), 0);
  input_.focus = false;
  input_.presses[0x42] = 1;
  EXPECT_EQ(Step(), 0);  // only with the key focus
  input_.focus = true;
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(Pushed(), (Words{0, 0, 1}));
  EXPECT_EQ(std::count(input_.log.begin(), input_.log.end(), "key target 500"), 1);

  MakeTwo();
  input_.MovePointer(117, 63);
  Step();
  choice_->PostMessage(kChooseIconMessage, 1, 0);
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(Pushed(), (Words{0, 0, 1}));
  MakeTwo();
  choice_->PostMessage(kChooseIconMessage, 2, 0);  // names no icon
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(Pushed(), (Words{0, 0, kNone}));
}

TEST_F(IconChoiceTest, ACountOutside1To64DrawsNothing) {
  std::vector<std::uint8_t> records(65 * kIconRecordSize, 0);
  for (std::int32_t count : {65, 0, -1}) {
    CProcSelectIcon choice(thread_, kWindow, 0);
    services_.log.clear();
    EXPECT_EQ(choice.SetIcons(count, records.data(), false), kIconCountInvalid);
    EXPECT_EQ(services_.log, std::vector<std::string>{});
    EXPECT_EQ(choice.GetHitAreaCount(), 0u);
  }
}

TEST_F(IconChoiceTest, AMissingBitmapStopsAtItsRecordWithTheEarlierIconsMade) {
  auto choice = std::make_unique<CProcSelectIcon>(thread_, kWindow, 0);
  const auto records = Records(
      {0, 0, 1, kNone, 20, 0, 2, kNone, 40, 0, 3, kNone, 60, 0, 77, kNone, 80, 0, 4, kNone});
  EXPECT_EQ(choice->SetIcons(5, records.data(), false), kIconBitmapMissing);
  EXPECT_EQ(Drawn(),
            (std::vector<std::string>{"draw 1 at 10,5 op 0 level 0", "draw 2 at 30,5 op 0 level 0",
                                      "draw 3 at 50,5 op 0 level 0"}));
  EXPECT_EQ(choice->GetHitAreaCount(), 3u);
  EXPECT_EQ(input_.objects.size(), 3u);
  EXPECT_EQ(window_->children.size(), 3u);
  choice.reset();
  EXPECT_EQ(services_.live_hit_areas, 0u);
  EXPECT_TRUE(input_.objects.empty());
  EXPECT_TRUE(window_->children.empty());
}

TEST_F(IconChoiceTest, WithTheSwitchOnAnInactiveWindowLosesTheFocusButKeysStillChoose) {
  CProcSelectIcon& choice = MakeTwo();
  const auto keys = Records({0x41, 0x42});
  choice.SetShortcutKeys(keys.data());
  input_.MovePointer(117, 63);
  Step();
  EXPECT_EQ(choice.GetFocusedIcon(), 0);
  SetRequireActiveWindow(1);
  input_.active = false;
  Step();
  EXPECT_EQ(choice.GetFocusedIcon(), -1);
  input_.icon_bits = 0x1;
  EXPECT_EQ(Step(), 0);  // a click chooses nothing
  input_.presses[0x41] = 1;
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(Pushed(), (Words{0, 0, 0}));

  SetRequireActiveWindow(0);  // what every restart does
  EXPECT_FALSE(IconsRequireActiveWindow());
  MakeTwo();
  input_.top_level = false;  // another input level lies above the window
  input_.MovePointer(117, 63);
  Step();
  EXPECT_EQ(static_cast<CProcSelectIcon&>(*choice_).GetFocusedIcon(), -1);
}

TEST_F(IconChoiceTest, ADeletedWindowEndsTheChoiceAndFreesTheHitAreas) {
  MakeTwo(1);
  EXPECT_EQ(input_.objects.size(), 3u);  // the window and two icons
  input_.MovePointer(117, 63);
  Step();
  services_.DeleteWindow(kWindow);
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(Pushed(), (Words{7, 8, kNone}));
  EXPECT_EQ(services_.live_hit_areas, 0u);
  choice_.reset();
  // The window's own target went with the window.
  EXPECT_EQ(input_.objects.size(), 1u);
}

// A window made again under the same handle is another window: the choice ends as it does for a
// deleted one and draws nothing into the new one.
TEST_F(IconChoiceTest, AWindowMadeAgainUnderItsHandleEndsTheChoice) {
  MakeTwo(1);
  input_.MovePointer(117, 63);
  Step();
  services_.DeleteWindow(kWindow);
  services_.AddWindow(kWindow);
  Drawn();
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(Pushed(), (Words{7, 8, kNone}));
  choice_.reset();
  EXPECT_EQ(Drawn(), std::vector<std::string>{});
  EXPECT_EQ(services_.live_hit_areas, 0u);
}

TEST_F(IconChoiceTest, FocusModesRegisterTheirTargetsAndRemoveThem) {
  MakeTwo(3);
  choice_.reset();
  EXPECT_EQ(input_.log, (std::vector<std::string>{"watch 512", "click target 500", "key target 500",
                                                  "input level 500", "remove click target 500",
                                                  "remove key target 500", "unwatch"}));
  MakeTwo(2);
  EXPECT_EQ(input_.objects.count(window_->GetClickTarget()), 1u);
  choice_.reset();
  EXPECT_TRUE(input_.objects.empty());
}

TEST_F(IconChoiceTest, TheExtendedChoiceShowsTheFocusWithWindowParts) {
  services_.AddBitmap(8, 999, 8);  // a part refuses it
  auto choice = std::make_unique<CProcSelectIconEx>(thread_, kWindow, 0);
  // Icon 0: parts 0 (bitmap 5 at 2, 3), 1 none, 2 missing, 3 refused; mask: its own image.
  // Icon 1: mask bitmap 77 is missing, so it has none.
  const auto records = Records({0,  0, 1, 2, 3, 5, 0, 0, kNone, 0, 0, 77,    0, 0, 8,     kNone,
                                30, 0, 2, 0, 0, 5, 0, 0, kNone, 0, 0, kNone, 0, 0, kNone, 77});
  EXPECT_EQ(choice->SetIcons(2, records.data(), true), 0u);
  choice_ = std::move(choice);
  input_.MovePointer(125, 60);  // the right half of icon 0: its mask does not hit there
  Step();
  EXPECT_FALSE(window_->parts[0].visible);
  input_.MovePointer(112, 60);
  Step();
  EXPECT_TRUE(window_->parts[0].visible);
  EXPECT_EQ(window_->parts[0].image, "bitmap 5");
  EXPECT_EQ(window_->parts[0].x, 12);
  EXPECT_EQ(window_->parts[0].y, 8);
  for (int part : {1, 2, 3}) EXPECT_FALSE(window_->parts[part].visible) << part;
  input_.MovePointer(155, 60);  // the right half of icon 1 hits
  Step();
  EXPECT_EQ(static_cast<CProcSelectIcon&>(*choice_).GetFocusedIcon(), 1);
  EXPECT_EQ(window_->parts[0].x, 10);  // icon 1's part 0 at (0, 0) of the text rectangle
  input_.MovePointer(300, 300);
  Step();
  EXPECT_FALSE(window_->parts[0].visible);
  EXPECT_EQ(TakeEvents(), (Events{{kScriptEventIconFocused, 0x10000},
                                  {kScriptEventIconFocused, 0x10001},
                                  {kScriptEventIconFocused, 0xFFFF}}));
}

TEST_F(IconChoiceTest, DrawingIconsWithoutAChoiceSkipsMissingBitmaps) {
  const auto records = Records({0, 0, 1, kNone, 20, 0, 77, kNone, 40, 0, 3, kNone});
  DrawWindowIcons(kWindow, 3, records.data());
  EXPECT_EQ(services_.log.front(), "clear text");
  EXPECT_EQ(Drawn(), (std::vector<std::string>{"draw 1 at 10,5 op 0 level 0",
                                               "draw 3 at 50,5 op 0 level 0"}));
  EXPECT_EQ(services_.invalidated.back(), "500 100,50-299,149");
}

}  // namespace
}  // namespace kve

// The item choices with the real interpreter (a script thread receives what they push, script
// events go to the real queue, the engine clock is driven by hand) over a window fake that
// records what is drawn and input that the tests script.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "interpreter/procedures/item_choice.h"
#include "interpreter/procedures/selection_settings.h"
#include "interpreter/services/script_events.h"
#include "interpreter/vm/vm_thread.h"
#include "tests/interpreter/choice_test_fixture.h"
#include "tests/interpreter/interpreter_test_support.h"

namespace kve {
namespace {

using Words = std::vector<std::uint32_t>;
constexpr std::uint32_t kWindow = testing::kChoiceWindow;
constexpr std::uint32_t kNone = 0xFFFFFFFF;

class ItemChoiceTest : public testing::ChoiceTest {
 protected:
  void TearDown() override {
    ChoiceTest::TearDown();
    SetSelectItemHighlightColours(0xFF0000, 0xFFFF00);
    SetSelectItemBlinkInterval(600);
    SetSelectItemPointerMove(0, 0, 0, 0);
  }

  // A choice of count items "item0" ... in the columns with the initial item.
  template <typename Choice = CProcSelectItem>
  Choice& Make(std::int32_t count, std::int32_t columns, std::int32_t initial,
               std::uint32_t cancel = 0) {
    texts_.clear();
    for (std::int32_t i = 0; i < count; ++i) texts_.push_back("item" + std::to_string(i));
    std::vector<const char*> pointers;
    for (const std::string& text : texts_) pointers.push_back(text.c_str());
    auto choice = std::make_unique<Choice>(thread_, kWindow);
    choice->SetItems(count, pointers.data(), columns, 0, 0xFFFFFF);
    choice->SetSelection(initial);
    choice->EnableCancel(cancel);
    Choice& made = *choice;
    choice_ = std::move(choice);
    return made;
  }

  // The screen point inside item i's rectangle.
  void PointAt(std::int32_t i) {
    const ChoiceRect& r = static_cast<CProcSelectItem&>(*choice_).GetItemRect(i);
    input_.MovePointer(window_->x + r.left + 1, window_->y + r.top + 1);
  }
  std::int32_t Selection() { return static_cast<CProcSelectItem&>(*choice_).GetSelection(); }

  testing::ManualEngineClock clock_;
  std::vector<std::string> texts_;
};

TEST_F(ItemChoiceTest, ItemsAreLaidOutInColumnsAndDrawn) {
  window_->item_colours.assign(16, 0x111111);
  window_->item_colours[1] = 0x222222;
  Make(5, 2, 0);
  // Text rectangle 10..209 wide 200: columns at 10 and 110, rows 20 apart from 5.
  const auto& choice = static_cast<CProcSelectItem&>(*choice_);
  EXPECT_EQ(testing::RectText(choice.GetItemRect(0)), "10,5-49,20");  // 8 pixels per byte
  EXPECT_EQ(testing::RectText(choice.GetItemRect(1)), "110,5-149,20");
  EXPECT_EQ(testing::RectText(choice.GetItemRect(4)), "10,45-49,60");
  EXPECT_NE(std::find(services_.log.begin(), services_.log.end(),
                      "text 'item1' 222222 at 110,5 op 128 level 0"),
            services_.log.end());
  EXPECT_EQ(services_.log.front(), "text level 0");
  EXPECT_EQ(services_.invalidated.back(), "500 100,50-299,149");  // the text layer
}

TEST_F(ItemChoiceTest, CentredItemsAndAnImageThatCannotBeMade) {
  const char* texts[] = {"ab", "a much longer text"};
  services_.max_image_width = 100;  // 18 bytes x 16 x 2 do not fit
  ChoiceRect rects[2];
  DrawSelectItems(kWindow, rects, 2, texts, 1, 1, 0xFFFFFF);
  EXPECT_EQ(testing::RectText(rects[0]), "102,5-117,20");  // centre 10 + 100 less half of 16
  EXPECT_LT(rects[1].right, rects[1].left);                // nothing drawn, nothing to hit
  EXPECT_EQ(std::count_if(services_.log.begin(), services_.log.end(),
                          [](const std::string& s) { return s.rfind("text '", 0) == 0; }),
            1);
  DrawSelectItems(kWindow, rects, 2, texts, 0, 1, 0xFFFFFF);     // no columns: nothing at all
  DrawSelectItems(0xB0000009, rects, 2, texts, 1, 1, 0xFFFFFF);  // no window
}

TEST_F(ItemChoiceTest, KeysMoveWithWrapAndStayWhereNoOtherCellExists) {
  struct Case {
    std::int32_t from;
    std::uint32_t key;
    std::int32_t to;
  };
  // Five items in two columns: rows {0, 1}, {2, 3}, {4}.
  const Case cases[] = {{4, 0x2000, 0}, {4, 0x8000, 4}, {4, 0x4000, 4}, {0, 0x1000, 4},
                        {1, 0x1000, 3}, {1, 0x2000, 3}, {3, 0x2000, 1}, {0, 0x4000, 1}};
  for (const Case& c : cases) {
    Make(5, 2, c.from);
    EXPECT_EQ(Step(), 0);  // shows the highlight
    TakeEvents();
    input_.key_bits = c.key;
    EXPECT_EQ(Step(), 0) << c.from << " " << c.key;
    EXPECT_EQ(Selection(), c.to) << c.from << " " << c.key;
    const auto events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], std::make_pair(kScriptEventItemSelected, std::uint32_t(c.to)));
    EXPECT_EQ(window_->parts[0].y, 5 + 20 * (c.to / 2));  // the highlight follows
  }
}

TEST_F(ItemChoiceTest, DigitsChooseTheLowestDigitThatNamesAnItem) {
  struct Case {
    std::int32_t count;
    std::uint32_t bits;
    std::uint32_t result;  // kNone: still waiting
  };
  const Case cases[] = {
      {5, 0x10000, 0},              // 1 -> item 0
      {5, 0x100000, 4},             // 5 -> item 4
      {5, 0x200000, kNone},         // 6 names no item
      {5, 0x2000000, kNone},        // 0 is item 9: not with 5 items
      {10, 0x2000000, 9},           // 0 chooses item 9 with ten items
      {5, 0x2000000 | 0x20000, 1},  // 2 and 0: the 2
      {3, 0x800000 | 0x40000, 2},   // 8 names nothing, 3 does
  };
  for (const Case& c : cases) {
    Make(c.count, 4, 0);
    Step();
    input_.key_bits = c.bits;
    if (c.result == kNone) {
      EXPECT_EQ(Step(), 0) << std::hex << c.bits;
      continue;
    }
    EXPECT_EQ(Step(), 1) << std::hex << c.bits;
    EXPECT_EQ(Pushed(), (Words{c.result, c.result})) << std::hex << c.bits;
  }
}

TEST_F(ItemChoiceTest, CancelOnlyWhenEnabledAndDecideOnlyInThePlainChoice) {
  Make(3, 1, 1, 0);
  Step();
  input_.key_bits = 0x2;  // the right button is taken away without cancel
  EXPECT_EQ(Step(), 0);
  Make(3, 1, 1, 1);
  Step();
  input_.key_bits = 0x200;
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(Pushed(), (Words{kNone, kNone}));

  Make(3, 1, 2);
  Step();
  input_.key_bits = 0x100;  // Enter decides the current item
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(Pushed(), (Words{2, 2}));
  Make<CProcSelectItemEx>(3, 1, 2);
  PointAt(2);  // the marked choice follows the pointer
  Step();
  input_.key_bits = 0x100 | 0x2000;  // neither reaches the marked choice
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(Selection(), 2);
}

TEST_F(ItemChoiceTest, AClickChoosesTheItemUnderThePointerAndHoverSelects) {
  Make(4, 2, 0);
  Step();
  TakeEvents();
  PointAt(3);
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(Selection(), 3);
  EXPECT_EQ(TakeEvents(), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                              {kScriptEventItemHovered, 3}, {kScriptEventItemSelected, 3}}));
  input_.MovePointer(0, 0);  // off the items: the selection stays
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(Selection(), 3);
  EXPECT_EQ(
      TakeEvents(),
      (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{kScriptEventItemHovered, kNone}}));
  input_.key_bits = 0x1;  // a click off the items chooses nothing
  EXPECT_EQ(Step(), 0);
  PointAt(1);
  Step();
  input_.key_bits = 0x1;
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(Pushed(), (Words{1, 1}));
}

TEST_F(ItemChoiceTest, KeySet1MovesThePointerToTheItem) {
  SetSelectItemPointerMove(1, 0, 100, 60);
  Make(4, 2, 3);
  Step();
  input_.key_bits = 0x40;  // wheel up: the pointer goes to item 1
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(Selection(), 3);
  const ChoiceRect& r = static_cast<CProcSelectItem&>(*choice_).GetItemRect(1);
  EXPECT_EQ(input_.log.back(), "pointer move " + std::to_string(100 + r.left + 20) + "," +
                                   std::to_string(50 + r.top + 8));
}

TEST_F(ItemChoiceTest, TheHighlightBlinksBetweenTheColoursAndAColourOf0ShowsTheText) {
  SetSelectItemHighlightColours(0xAA0000, 0);
  SetSelectItemBlinkInterval(100);
  Make(2, 1, 0);
  Step();
  EXPECT_TRUE(window_->parts[0].visible);
  EXPECT_EQ(window_->parts[0].image, "'item0' AA0000");
  clock_.Advance(100);
  Step();
  EXPECT_FALSE(window_->parts[0].visible);  // phase 1 in colour 0
  clock_.Advance(99);
  Step();
  EXPECT_FALSE(window_->parts[0].visible);
  clock_.Advance(1);
  Step();
  EXPECT_TRUE(window_->parts[0].visible);

  SetSelectItemHighlightColours(0, 0xBB);
  Make(2, 1, 1);
  Step();
  EXPECT_FALSE(window_->parts[0].visible);  // phase 0 in colour 0
  clock_.Advance(100);
  Step();
  EXPECT_TRUE(window_->parts[0].visible);
  EXPECT_EQ(window_->parts[0].image, "'item1' BB");
}

TEST_F(ItemChoiceTest, ABlinkIntervalOf0TogglesEveryStep) {
  SetSelectItemHighlightColours(0xAA0000, 0);
  SetSelectItemBlinkInterval(0);
  Make(2, 1, 0);
  std::vector<bool> shown;
  for (int i = 0; i < 4; ++i) {
    Step();
    shown.push_back(window_->parts[0].visible);
  }
  // The first step shows the highlight and, its deadline passed at once, toggles it.
  EXPECT_EQ(shown, (std::vector<bool>{false, true, false, true}));
}

TEST_F(ItemChoiceTest, TheBlinkingConfirmationEndsAfterTwentyStepsOf50Ms) {
  Make<CProcSelectItemExBlink>(3, 1, -1);
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(Pushed(), (Words{kNone, kNone}));

  Make<CProcSelectItemExBlink>(3, 1, 2);
  int steps = 0;
  while (Step() == 0) {
    input_.key_bits = 0x1 | 0x10000;  // input changes nothing
    clock_.Advance(50);
    ASSERT_LT(++steps, 100);
  }
  EXPECT_EQ(steps, 20);
  EXPECT_EQ(Pushed(), (Words{2, 2}));
}

TEST_F(ItemChoiceTest, TheMarkedChoiceFollowsThePointerAndPlacesItsMarkers) {
  services_.AddBitmap(7, 8, 8);
  services_.AddBitmap(8, 999, 8);
  auto& choice = Make<CProcSelectItemEx>(3, 1, 0);
  EXPECT_EQ(choice.SetMarkBitmaps(9, 0, 0, kNoChoiceBitmap, 0, 0), kMark1Missing);
  EXPECT_EQ(choice.SetMarkBitmaps(8, 0, 0, kNoChoiceBitmap, 0, 0), kMark1Refused);
  EXPECT_EQ(choice.SetMarkBitmaps(7, 0, 0, 9, 0, 0), kMark2Missing);
  EXPECT_EQ(choice.SetMarkBitmaps(7, 0, 0, 8, 0, 0), kMark2Refused);
  EXPECT_EQ(choice.SetMarkBitmaps(7, -10, 2, 7, 3, 4), 0u);
  PointAt(0);
  Step();
  const ChoiceRect& r = choice.GetItemRect(0);
  EXPECT_EQ(window_->parts[1].x, r.left - 10);
  EXPECT_EQ(window_->parts[2].x, r.right + 1 + 3);
  EXPECT_EQ(window_->parts[2].y, r.top + 4);
  TakeEvents();
  PointAt(2);
  Step();
  EXPECT_EQ(Selection(), 2);
  input_.MovePointer(0, 0);  // off the items: nothing selected
  Step();
  EXPECT_EQ(Selection(), -1);
  EXPECT_FALSE(window_->parts[1].visible);
  EXPECT_EQ(TakeEvents(), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                              {kScriptEventItemHovered, 2},
                              {kScriptEventItemSelected, 2},
                              {kScriptEventItemHovered, kNone},
                              {kScriptEventItemSelected, kNone}}));
}

TEST_F(ItemChoiceTest, HoverNeedsTheTopInputLevelAndWithTheSwitchAnActiveWindow) {
  struct Case {
    bool switch_on;
    bool active;
    bool top;
    bool hovers;
  };
  const Case cases[] = {{false, false, true, true},
                        {true, false, true, false},
                        {true, true, true, true},
                        {false, true, false, false}};
  for (const Case& c : cases) {
    SetRequireActiveWindow(c.switch_on);
    input_.active = c.active;
    input_.top_level = c.top;
    Make(3, 1, 0);
    Step();
    PointAt(2);
    Step();
    EXPECT_EQ(Selection(), c.hovers ? 2 : 0) << c.switch_on << c.active << c.top;
    input_.key_bits = 0x100;  // keys still decide
    EXPECT_EQ(Step(), 1);
    Pushed();
  }
  SetRequireActiveWindow(1);
  SetRequireActiveWindow(0);  // what every restart does
  EXPECT_FALSE(ItemsRequireActiveWindow());
}

TEST_F(ItemChoiceTest, AHeldLayerRequestsNoRedraw) {
  int redraws = 0;
  GetProcedureServices().request_redraw = [&redraws] { ++redraws; };
  Make(2, 1, 0);
  services_.threshold = 501;  // above the window's key 500
  Step();
  EXPECT_EQ(redraws, 0);
  services_.threshold = 500;
  input_.key_bits = 0x2000;
  Step();
  EXPECT_EQ(redraws, 1);
}

TEST_F(ItemChoiceTest, ADeletedWindowEndsTheChoiceAsCancelled) {
  Make(3, 1, 1);
  Step();
  services_.DeleteWindow(kWindow);
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(Pushed(), (Words{kNone, kNone}));
}

// A window made again under the same handle is another window: the choice ends as cancelled and
// draws nothing into it.
TEST_F(ItemChoiceTest, AWindowMadeAgainUnderItsHandleEndsTheChoiceAsCancelled) {
  Make(3, 1, 1);
  Step();
  services_.DeleteWindow(kWindow);
  services_.AddWindow(kWindow);
  services_.log.clear();
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(Pushed(), (Words{kNone, kNone}));
  choice_.reset();
  EXPECT_EQ(services_.log, std::vector<std::string>{});
}

TEST_F(ItemChoiceTest, WaitsNotPermittedEndAtOnce) {
  Make(3, 1, 1);
  choice_->PostMessage(kProcedureCancel, 0, 0);
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(Pushed(), (Words{1, kNone}));
}

TEST_F(ItemChoiceTest, TheChoiceRegistersItsInputAndRemovesItAll) {
  Make(2, 1, 0);
  choice_.reset();
  EXPECT_EQ(input_.log, (std::vector<std::string>{"watch 512", "click target 500", "key target 500",
                                                  "input level 500", "remove click target 500",
                                                  "remove key target 500", "unwatch"}));
}

}  // namespace
}  // namespace kve

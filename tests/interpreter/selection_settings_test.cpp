// The settings every item and icon choice shares: their start values, the setters, and the one
// switch that turns the items', the icons' and the icon sets' hover rule on and off together.
#include "interpreter/procedures/selection_settings.h"

#include <gtest/gtest.h>

#include <vector>

namespace kve {
namespace {

TEST(SelectionSettingsTest, StartValuesAndSetters) {
  EXPECT_EQ(GetSelectItemHighlightColours().colour1, 0xFF0000u);
  EXPECT_EQ(GetSelectItemHighlightColours().colour2, 0xFFFF00u);
  EXPECT_EQ(GetSelectItemBlinkInterval(), 600u);
  EXPECT_EQ(GetSelectItemPointerMove().key_set, 0u);

  SetSelectItemHighlightColours(0, 0x123456);
  SetSelectItemBlinkInterval(0);
  SetSelectItemPointerMove(1, 2, 300, 4);
  EXPECT_EQ(GetSelectItemHighlightColours().colour1, 0u);
  EXPECT_EQ(GetSelectItemHighlightColours().colour2, 0x123456u);
  EXPECT_EQ(GetSelectItemBlinkInterval(), 0u);
  const SelectItemPointerMove move = GetSelectItemPointerMove();
  EXPECT_EQ(std::vector<std::uint32_t>({move.key_set, move.easing, move.duration, move.rate}),
            std::vector<std::uint32_t>({1, 2, 300, 4}));

  SetSelectItemHighlightColours(0xFF0000, 0xFFFF00);
  SetSelectItemBlinkInterval(600);
  SetSelectItemPointerMove(0, 0, 0, 0);
}

TEST(SelectionSettingsTest, OneSwitchSetsTheItemsTheIconsAndTheIconSets) {
  std::vector<std::uint32_t> icon_sets;
  SetRequireActiveWindow(1);  // before the icon sets installed their setter
  EXPECT_TRUE(ItemsRequireActiveWindow());
  EXPECT_TRUE(IconsRequireActiveWindow());
  SetIconSetsRequireActiveWindowSetter([&](std::uint32_t flag) { icon_sets.push_back(flag); });
  SetRequireActiveWindow(5);
  SetRequireActiveWindow(0);  // what every restart does
  EXPECT_FALSE(ItemsRequireActiveWindow());
  EXPECT_FALSE(IconsRequireActiveWindow());
  EXPECT_EQ(icon_sets, std::vector<std::uint32_t>({5, 0}));
  SetIconSetsRequireActiveWindowSetter(nullptr);
}

}  // namespace
}  // namespace kve

// Kanji numerals as the composite-name messages count parts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/text/kanji_numerals.h"

namespace kve {
namespace {

// A leading 一 is written before 万 and 億 but left out before 十 and 百, so 110 is 百十 and 10000 is 一万.
// Empty places are skipped, and 零 stands for zero alone.
TEST(KanjiNumeralsTest, DigitsPlacesAndGroups) {
  const std::vector<std::pair<std::uint32_t, std::string>> cases = {
      {0, "零"},
      {1, "一"},
      {2, "二"},
      {10, "十"},
      {21, "二十一"},
      {110, "百十"},
      {2024, "二千二十四"},
      {10000, "一万"},
      {100000, "十万"},
      {100010000, "一億一万"},
      {4294967295, "四十二億九千四百九十六万七千二百九十五"}};
  for (const auto& [n, text] : cases) EXPECT_EQ(FormatKanjiNumber(n), text) << n;
}

}  // namespace
}  // namespace kve

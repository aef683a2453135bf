#include "foundation/archives/name_table.h"

#include <gtest/gtest.h>

#include <string>

namespace kve {
namespace {

template <typename Unit>
std::basic_string<Unit> Name(int i, std::size_t length) {
  std::basic_string<Unit> name;
  for (char c : std::string("Dir\\File")) name += static_cast<Unit>(c);
  name += static_cast<Unit>('A' + i % 26);
  for (int v = i; v > 0; v /= 10) name += static_cast<Unit>('0' + v % 10);
  while (name.size() < length) name += static_cast<Unit>('x');
  return name;
}

template <typename Unit>
class NameTables : public ::testing::Test {};
using Units = ::testing::Types<char16_t, char>;
TYPED_TEST_SUITE(NameTables, Units);

TYPED_TEST(NameTables, FindEveryNameInAnyLetterCaseAcrossGrowth) {
  using Unit = TypeParam;
  BasicNameTable<Unit> table;
  // Lengths on both sides of what a slot holds inline, and enough names to grow several times.
  for (int i = 0; i < 3000; ++i) {
    table.Add(Name<Unit>(i, 10 + i % 40), static_cast<std::uint64_t>(i));
  }
  EXPECT_EQ(table.size(), 3000u);
  for (int i = 0; i < 3000; ++i) {
    std::basic_string<Unit> upper = Name<Unit>(i, 10 + i % 40);
    for (Unit& unit : upper) {
      if (unit >= Unit{'a'} && unit <= Unit{'z'}) unit = static_cast<Unit>(unit - 'a' + 'A');
    }
    ASSERT_EQ(table.Find(upper), std::optional<std::uint64_t>(i)) << i;
  }
  // A name that differs only past the inline part, or only in its length, is another name.
  EXPECT_EQ(table.Find(Name<Unit>(7, 10 + 7 % 40) + Unit{'x'}), std::nullopt);
  EXPECT_EQ(table.Find(Name<Unit>(35, 10 + 35 % 40).substr(0, 40) + Unit{'y'}), std::nullopt);
  EXPECT_EQ(table.Find({}), std::nullopt);
}

TEST(NameTable, TheFirstValueOfANameStaysAndOnlyAsciiLettersFold) {
  NameTable table;
  EXPECT_EQ(table.Find(u"a"), std::nullopt);
  table.Add(u"Music\\BGM01.ogg", 1);
  table.Add(u"music\\bgm01.OGG", 2);
  table.Add(u"", 3);
  table.Add(u"\u00C4.wav", 4);  // not an ASCII letter: kept as it is
  EXPECT_EQ(table.size(), 3u);
  EXPECT_EQ(table.Find(u"MUSIC\\bgm01.ogg"), std::optional<std::uint64_t>(1));
  EXPECT_EQ(table.Find(u""), std::optional<std::uint64_t>(3));
  EXPECT_EQ(table.Find(u"\u00C4.WAV"), std::optional<std::uint64_t>(4));
  EXPECT_EQ(table.Find(u"\u00E4.wav"), std::nullopt);
}

}  // namespace
}  // namespace kve

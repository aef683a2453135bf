#include "foundation/archives/name_table.h"

#include <gtest/gtest.h>

#include <string>

namespace kve {
namespace {

std::u16string Name(int i, std::size_t length) {
  std::u16string name = u"Dir\\File" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
  for (int v = i; v > 0; v /= 10) name += static_cast<char16_t>(u'0' + v % 10);
  while (name.size() < length) name += u'x';
  return name;
}

TEST(NameTable, FindsEveryNameInAnyLetterCaseAcrossGrowth) {
  NameTable table;
  // Lengths on both sides of what a slot holds inline, and enough names to grow several times.
  for (int i = 0; i < 3000; ++i) table.Add(Name(i, 10 + i % 40), static_cast<std::uint64_t>(i));
  EXPECT_EQ(table.size(), 3000u);
  for (int i = 0; i < 3000; ++i) {
    std::u16string upper = Name(i, 10 + i % 40);
    for (char16_t& unit : upper) {
      if (unit >= u'a' && unit <= u'z') unit = static_cast<char16_t>(unit - u'a' + u'A');
    }
    ASSERT_EQ(table.Find(upper), std::optional<std::uint64_t>(i)) << i;
  }
  // A name that differs only past the inline part, or only in its length, is another name.
  EXPECT_EQ(table.Find(Name(7, 10 + 7 % 40) + u"x"), std::nullopt);
  EXPECT_EQ(table.Find(Name(35, 10 + 35 % 40).substr(0, 40) + u"y"), std::nullopt);
  EXPECT_EQ(table.Find(u""), std::nullopt);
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

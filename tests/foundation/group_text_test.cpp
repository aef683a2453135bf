/*
 * Builds group text blocks by hand, loads them into the one shared table and looks texts up by
 * group name and key. The table lives outside the test objects, so the fixture empties it after
 * each test. Loads add to what is already there, which is why the tests that load twice depend on
 * the order of their calls. Lookups go through a helper that turns a null result into a printable
 * string.
 */
#include "foundation/text/group_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kve {
namespace {

struct Group {
  std::string name;
  std::vector<std::pair<std::string, std::string>> texts;
};

// Layout: a group count, then for each group its name, its text count and its key and value pairs.
// Counts take four bytes and strings end in a zero byte. One group g with k=v and k2=v2 makes 4 +
// 2 + 4 + 2 + 2 + 3 + 3 = 20 bytes.
std::vector<char> Block(const std::vector<Group>& groups) {
  std::vector<char> block;
  auto u32 = [&](std::uint32_t value) {
    // Lowest byte first, whatever the byte order of the machine.
    for (int i = 0; i < 4; ++i) block.push_back(static_cast<char>(value >> (8 * i)));
  };
  auto text = [&](const std::string& s) {
    // The + 1 takes the terminator along; the format has no string lengths, so the reader depends
    // on it.
    block.insert(block.end(), s.c_str(), s.c_str() + s.size() + 1);
  };
  u32(static_cast<std::uint32_t>(groups.size()));
  for (const Group& group : groups) {
    text(group.name);
    u32(static_cast<std::uint32_t>(group.texts.size()));
    for (const auto& [key, value] : group.texts) {
      text(key);
      text(value);
    }
  }
  return block;
}

std::string Find(const char* group, const char* key) {
  const char* text = FindGroupText(group, key);
  // A std::string must not be built from a null pointer.
  return text ? text : "<null>";
}

class GroupTextTest : public ::testing::Test {
 protected:
  void TearDown() override { FreeGroupTextTable(); }
};

TEST_F(GroupTextTest, GroupsAreQueriedByNameAndKey) {
  EXPECT_EQ(Find("menu", "start"), "<null>");  // no table yet
  const std::vector<char> block =
      Block({{"menu", {{"start", "Start"}, {"quit", "Quit"}}}, {"names", {{"hero", "Ayla"}}}});
  ASSERT_TRUE(LoadGroupTextTable(block.data(), block.size()));
  EXPECT_EQ(Find("menu", "start"), "Start");
  EXPECT_EQ(Find("menu", "quit"), "Quit");
  EXPECT_EQ(Find("names", "hero"), "Ayla");
  EXPECT_EQ(Find("names", "start"), "<null>");
  EXPECT_EQ(Find("Menu", "start"), "<null>");
  EXPECT_EQ(Find("other", "start"), "<null>");
  EXPECT_EQ(FindGroupText(nullptr, "start"), nullptr);
  EXPECT_EQ(FindGroupText("menu", nullptr), nullptr);

  // A later block adds groups; a group seen again is replaced as a whole.
  const std::vector<char> more = Block({{"menu", {{"load", "Load"}}}, {"extra", {}}});
  ASSERT_TRUE(LoadGroupTextTable(more.data(), more.size()));
  EXPECT_EQ(Find("menu", "load"), "Load");
  EXPECT_EQ(Find("menu", "start"), "<null>");
  EXPECT_EQ(Find("names", "hero"), "Ayla");

  // Null with size 0 is accepted and empties the table, unlike an empty cut of a real block.
  EXPECT_TRUE(LoadGroupTextTable(nullptr, 0));
  EXPECT_EQ(Find("names", "hero"), "<null>");
}

TEST_F(GroupTextTest, ShiftJisAndUtf8NamesFindEachOther) {
  // "あ" and "い" in Shift-JIS and in UTF-8.
  const std::vector<char> block =
      Block({{"\x82\xA0", {{"\x82\xA2", "\x82\xA4"}}}, {"\xE3\x81\x86", {{"\xE3\x81\x88", "e"}}}});
  ASSERT_TRUE(LoadGroupTextTable(block.data(), block.size()));
  // Stored in Shift-JIS and asked for in UTF-8; the last lookup below goes the other way round.
  EXPECT_EQ(Find("\xE3\x81\x82", "\xE3\x81\x84"), "\x82\xA4");  // values stay as stored
  EXPECT_EQ(Find("\x82\xA0", "\x82\xA2"), "\x82\xA4");
  EXPECT_EQ(Find("\x82\xA4", "\x82\xA6"), "e");
}

TEST_F(GroupTextTest, OnlyABlockThatEndsAtItsSizeParses) {
  const std::vector<char> block = Block({{"g", {{"k", "v"}, {"k2", "v2"}}}});
  ASSERT_TRUE(LoadGroupTextTable(block.data(), block.size()));

  // Every cut, each copied into a buffer of exactly that size so that a read past it shows.
  for (std::size_t size = 0; size < block.size(); ++size) {
    const std::unique_ptr<char[]> cut(new char[size]);
    std::copy(block.begin(), block.begin() + size, cut.get());
    EXPECT_FALSE(LoadGroupTextTable(cut.get(), size)) << size;
  }

  std::vector<char> longer = block;
  longer.push_back('\0');
  EXPECT_FALSE(LoadGroupTextTable(longer.data(), longer.size()));

  const std::vector<char> empty = Block({});
  // A block without groups is just its four-byte count.
  EXPECT_TRUE(LoadGroupTextTable(empty.data(), 4));
  EXPECT_FALSE(LoadGroupTextTable(empty.data(), 3));
  const char empty_and_more[5] = {0, 0, 0, 0, 0};
  EXPECT_FALSE(LoadGroupTextTable(empty_and_more, 5));

  // Announces 0xFFFFFFFF groups with no bytes behind the count.
  const char huge_count[4] = {'\xFF', '\xFF', '\xFF', '\xFF'};
  EXPECT_FALSE(LoadGroupTextTable(huge_count, 4));
}

TEST_F(GroupTextTest, ADamagedBlockKeepsTheGroupsReadWhole) {
  const std::vector<char> old = Block({{"b", {{"k", "old"}}}});
  ASSERT_TRUE(LoadGroupTextTable(old.data(), old.size()));

  std::vector<char> block = Block({{"a", {{"k", "a"}}}, {"b", {{"k", "new"}, {"k2", "x"}}}});
  // The last text is x and its terminator, so k2 loses its value. Group a was complete and is
  // taken over, while b keeps its old texts instead of a half-read set.
  block.resize(block.size() - 2);  // cut inside the last text of group b
  EXPECT_FALSE(LoadGroupTextTable(block.data(), block.size()));
  EXPECT_EQ(Find("a", "k"), "a");
  EXPECT_EQ(Find("b", "k"), "old");
}

}  // namespace
}  // namespace kve

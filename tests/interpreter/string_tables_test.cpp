/*
 * Checks string tables kept in state shared by the whole program and reached by a number, from
 * adding single texts to replacing a table with a packed list of zero-terminated ones. A fixture
 * empties that state after each test, so the tests can reuse table numbers. Adding a text looks
 * for an equal one first, while replacing takes the list as it stands. The system list is one more
 * table under a fixed number, with its own loader and a deletion that can spare it.
 */
#include "interpreter/services/string_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace kve {
namespace {

// The span borrows the characters, so the text must outlive the call. Literals with inner zero
// bytes need an explicit length, because a view made from a bare pointer stops at the first zero.
std::span<const char> Packed(std::string_view texts) { return {texts.data(), texts.size()}; }

class StringTablesTest : public ::testing::Test {
 protected:
  ~StringTablesTest() override { DeleteAllStringTables(false); }
};

// Each step multiplies by 233 and adds the next byte, so "ab" gives 97 * 233 + 98 = 22699. Byte
// 0x80 counts as -128 and wraps to 0xFFFFFF80; read as unsigned it would give 128.
TEST_F(StringTablesTest, HashTakesBytesAsSigned) {
  EXPECT_EQ(StringTableHash(""), 0u);
  EXPECT_EQ(StringTableHash("ab"), 97u * 233u + 98u);
  EXPECT_EQ(StringTableHash("\x80"), static_cast<std::uint32_t>(-128));
}

TEST_F(StringTablesTest, AddingTheSameTextGivesItsIndex) {
  EXPECT_EQ(AddToStringTable(5, "one"), 0);
  EXPECT_EQ(AddToStringTable(5, "two"), 1);
  EXPECT_EQ(AddToStringTable(5, "one"), 0);
  EXPECT_EQ(GetStringTableCount(5), 2u);
  EXPECT_EQ(AddToStringTable(6, nullptr), -1);  // makes the table only
  ASSERT_NE(FindStringTable(6), nullptr);
  EXPECT_EQ(GetStringTableCount(6), 0u);
  EXPECT_EQ(StringTableInsert(nullptr, "x"), -1);
  EXPECT_EQ(GetStringTableCount(7), 0u);

  // A full table doubles its room.
  for (int i = 0; i < 33; ++i) AddToStringTable(8, std::to_string(i).c_str());
  EXPECT_EQ(FindStringTable(8)->capacity, 64u);
}

TEST_F(StringTablesTest, EntriesAndPackedForm) {
  AddToStringTable(1, "alpha");
  AddToStringTable(1, "be");
  std::string text;
  std::uint32_t length = 0;
  EXPECT_EQ(GetStringTableEntry(&text, &length, 1, 1), kResultOk);
  EXPECT_EQ(text, "be");
  EXPECT_EQ(length, 2u);
  EXPECT_EQ(GetStringTableEntry(nullptr, &length, 1, 0), kResultOk);
  EXPECT_EQ(length, 5u);
  EXPECT_EQ(GetStringTableEntry(&text, nullptr, 1, -1), kStringTableIndexOutOfRange);
  EXPECT_EQ(GetStringTableEntry(&text, nullptr, 1, 2), kStringTableIndexOutOfRange);
  EXPECT_EQ(GetStringTableEntry(&text, nullptr, 2, 0), kNoSuchStringTable);

  // Each text counts with its terminator: 6 bytes for "alpha" and 3 for "be".
  EXPECT_EQ(PackStringTable(nullptr, 1), 9u);  // the size a later call fills
  std::string packed;
  EXPECT_EQ(PackStringTable(&packed, 1), 9u);
  EXPECT_EQ(packed, std::string("alpha\0be\0", 9));
  EXPECT_EQ(PackStringTable(&packed, 2), 0u);
}

TEST_F(StringTablesTest, ReplaceKeepsDuplicatesAndCountZeroDeletes) {
  AddToStringTable(3, "old");
  EXPECT_EQ(ReplaceStringTable(3, 3, Packed(std::string_view("a\0a\0b\0", 6))), 1u);
  EXPECT_EQ(GetStringTableCount(3), 3u);
  std::string text;
  GetStringTableEntry(&text, nullptr, 3, 1);
  EXPECT_EQ(text, "a");

  EXPECT_EQ(ReplaceStringTable(3, 0, {}), 1u);
  EXPECT_EQ(FindStringTable(3), nullptr);
  EXPECT_EQ(GetStringTableCount(3), 0u);

  // A negative count reports failure, yet the old table is gone afterwards, just as with count
  // zero.
  AddToStringTable(3, "old");
  EXPECT_EQ(ReplaceStringTable(3, -1, Packed(std::string_view("a\0", 2))), 0u);
  EXPECT_EQ(FindStringTable(3), nullptr);
  // Texts that run past their memory are refused, and so is a missing list.
  EXPECT_EQ(ReplaceStringTable(3, 2, Packed(std::string_view("a\0b", 3))), 0u);
  EXPECT_EQ(ReplaceStringTable(3, 1, {}), 0u);
  EXPECT_EQ(FindStringTable(3), nullptr);
  // Two texts take 2 + 3 = 5 bytes. The third, "d", has no terminator within the six bytes, so
  // there is no size to give.
  EXPECT_EQ(MeasurePackedTexts(Packed(std::string_view("a\0bc\0d", 6)), 2), 5u);
  EXPECT_EQ(MeasurePackedTexts(Packed(std::string_view("a\0bc\0d", 6)), 3), std::nullopt);

  std::string many;
  for (int i = 0; i < 40; ++i) many += std::string("x") + '\0';
  EXPECT_EQ(ReplaceStringTable(4, 40, Packed(many)), 1u);
  EXPECT_EQ(FindStringTable(4)->capacity, 64u);
}

TEST_F(StringTablesTest, SystemListSurvivesTheDeletionThatKeepsIt) {
  EXPECT_EQ(FindInSystemStringList("alice"), kNoSuchStringTable);
  // An empty list is refused here, whereas ReplaceStringTable accepts count zero as a deletion.
  // Loading also drops the repeated "alice", which replacing would keep.
  EXPECT_EQ(LoadSystemStringList(0, Packed(std::string_view("a\0", 2))), 0u);
  EXPECT_EQ(LoadSystemStringList(3, Packed(std::string_view("alice\0bob\0alice\0", 16))), 1u);
  EXPECT_EQ(GetSystemStringList(), (std::vector<std::string>{"alice", "bob"}));
  EXPECT_EQ(FindInSystemStringList("bob"), kResultOk);
  // 1 means the list exists without the text; a list that does not exist gives kNoSuchStringTable.
  EXPECT_EQ(FindInSystemStringList("carol"), 1u);
  AddToStringTable(9, "other");
  DeleteAllStringTables(true);
  EXPECT_EQ(FindStringTable(9), nullptr);
  EXPECT_EQ(FindInSystemStringList("alice"), kResultOk);
  DeleteAllStringTables(false);
  EXPECT_EQ(FindStringTable(kSystemStringListId), nullptr);
  EXPECT_EQ(DeleteStringTable(kSystemStringListId), 0u);
}

}  // namespace
}  // namespace kve

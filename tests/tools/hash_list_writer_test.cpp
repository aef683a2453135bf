/*
 * Writes hash lists in both layouts and reads them back through the engine's ReadHashList, then
 * checks the built bytes and the longest names directly. ReadHashList fills a table that
 * GetHashList gives out and FreeHashList releases, so a span from GetHashList must be used before
 * the table is freed or read again.
 */
#include "tools/hash_list_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace kve::tools {
namespace {

class HashListWriterTest : public ::testing::Test {
 protected:
  // Runs even when an ASSERT leaves the test early, so no loaded table reaches the next test.
  void TearDown() override { FreeHashList(); }

  testing::TempFolder folder_;
};

TEST_F(HashListWriterTest, BothLayoutsReadBack) {
  folder_.Write("data01.arc", "first archive");
  folder_.Write("data02.arc", std::string(70000, 'x'));
  const std::vector<HashListEntry> entries = {
      *HashFileEntry(folder_.EnginePath(), "data01.arc"),
      *HashFileEntry(folder_.EnginePath(), "data02.arc"),
      {"\x83\x66\x81\x5B\x83\x5E.arc", {1, 2, 3, 4, 5, 6, 7, 8}},  // a Shift-JIS name
  };
  FileHash expected{};
  UpdateFileHash(expected, "first archive", 13);
  EXPECT_EQ(entries[0].digest, expected);

  for (HashListLayout layout : {HashListLayout::kVersion1, HashListLayout::kVersion2}) {
    const std::string path = folder_.EnginePath() + "KVE.hvl";
    ASSERT_TRUE(WriteHashList(path, entries, layout));
    ASSERT_EQ(ReadHashList(path.c_str()), kResultOk);
    const std::span<const HashListRecord> table = GetHashList();
    ASSERT_EQ(table.size(), 3u);
    EXPECT_STREQ(table[0].name, "data01.arc");
    // The entry holds the name in Shift-JIS, and the reader gives it in UTF-8: three characters of
    // two bytes become three of three.
    EXPECT_STREQ(table[2].name, "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF.arc");
    for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i].digest, entries[i].digest);
  }
}

TEST_F(HashListWriterTest, LayoutsAndNameLimits) {
  const FileHash digest = {9, 8, 7, 6, 5, 4, 3, 2};
  struct Case {
    HashListLayout layout;
    std::size_t name_length;
    bool fits;
  };
  // The digest takes the last 8 bytes of an entry and the name needs a closing zero, so 64-byte
  // entries leave 64 - 8 - 1 = 55 characters and 256-byte entries leave 247.
  const Case cases[] = {
      {HashListLayout::kVersion1, 55, true},
      {HashListLayout::kVersion1, 56, false},
      {HashListLayout::kVersion2, 247, true},
      {HashListLayout::kVersion2, 248, false},
  };
  for (const Case& c : cases) {
    const HashListEntry entry{std::string(c.name_length, 'n'), digest};
    const auto bytes = BuildHashList({&entry, 1}, c.layout);
    ASSERT_EQ(bytes.has_value(), c.fits) << c.name_length;
    if (!bytes) continue;
    const bool v1 = c.layout == HashListLayout::kVersion1;
    const std::size_t entry_size = v1 ? 64 : 256;
    ASSERT_EQ(bytes->size(), 16 + entry_size);
    EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 8), v1 ? "TNZ_____" : "TNZ_V2__");
    // The entry count starts at offset 12 of the 16-byte header.
    EXPECT_EQ((*bytes)[12], 1);
    EXPECT_EQ((*bytes)[16 + c.name_length], 0);
    EXPECT_EQ(std::vector<unsigned char>(bytes->end() - 8, bytes->end()),
              std::vector<unsigned char>(digest.begin(), digest.end()));
  }
  // The length is given because the string would otherwise end at its zero byte, as it would for a
  // reader of the list.
  const HashListEntry with_nul{std::string("a\0b", 3), digest};
  EXPECT_FALSE(BuildHashList({&with_nul, 1}, HashListLayout::kVersion2));
  EXPECT_FALSE(HashFileEntry(folder_.EnginePath(), "missing.arc"));
}

}  // namespace
}  // namespace kve::tools

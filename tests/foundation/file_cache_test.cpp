/*
 * Checks the size-limited cache of file data, keyed by an archive name and a file name, and the
 * function that joins a folder and a name into a UTF-8 path. A fetch copies an item into a
 * DataHolder and makes it the most recently used; a store evicts from the other end until the new
 * item fits. The Store and Fetch helpers turn these calls into a bool and a string. The global
 * cache has to be created before it takes data.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/files/compose_utf8_path.h"
#include "foundation/files/file_cache.h"

namespace kve {
namespace {

std::string Item(std::size_t size, char fill) { return std::string(size, fill); }

bool Store(DCCache& cache, const char* archive, const char* file, const std::string& data) {
  return cache.Store(archive, file, data.data(), static_cast<std::uint32_t>(data.size())) == 1;
}

// The cached data, or "" when it is not there.
std::string Fetch(DCCache& cache, const char* archive, const char* file) {
  DataHolder holder;
  std::uint32_t size = 0;
  // An empty result can only mean a miss here, because the cache refuses items of no bytes.
  if (!cache.Fetch(&holder, &size, archive, file)) return "";
  return std::string(reinterpret_cast<const char*>(holder.buffer), size);
}

TEST(DCCache, NoItemTakesMoreThanHalfTheCapacity) {
  DCCache cache(1000);
  EXPECT_FALSE(Store(cache, "a.arc", "big", Item(501, 'b')));
  EXPECT_FALSE(Store(cache, "a.arc", "empty", ""));
  EXPECT_TRUE(Store(cache, "a.arc", "half", Item(500, 'h')));
  EXPECT_EQ(cache.GetUsed(), 500u);
  EXPECT_EQ(Fetch(cache, "a.arc", "half"), Item(500, 'h'));
  DCCache odd(1001);
  // 1001 / 2 is 500 in whole numbers, so 501 is too big here as well.
  EXPECT_FALSE(Store(odd, "a.arc", "big", Item(501, 'b')));
}

TEST(DCCache, EvictsTheLeastRecentlyUsedUntilTheNewItemFits) {
  DCCache cache(1000);
  ASSERT_TRUE(Store(cache, "a.arc", "500", Item(500, '5')));
  ASSERT_TRUE(Store(cache, "a.arc", "400", Item(400, '4')));
  // 500 + 400 + 300 = 1200 is over the capacity. Dropping the oldest item leaves 700, and the
  // eviction stops there.
  ASSERT_TRUE(Store(cache, "a.arc", "300", Item(300, '3')));
  EXPECT_EQ(Fetch(cache, "a.arc", "500"), "");
  EXPECT_EQ(Fetch(cache, "a.arc", "400"), Item(400, '4'));
  EXPECT_EQ(Fetch(cache, "a.arc", "300"), Item(300, '3'));
  EXPECT_EQ(cache.GetUsed(), 700u);
}

TEST(DCCache, FetchingAnItemKeepsItThroughTheNextEviction) {
  DCCache cache(1000);
  ASSERT_TRUE(Store(cache, "a.arc", "old", Item(400, 'o')));
  ASSERT_TRUE(Store(cache, "a.arc", "mid", Item(400, 'm')));
  ASSERT_EQ(Fetch(cache, "a.arc", "old"), Item(400, 'o'));  // now the most recent
  // Three items of 400 exceed 1000 again. Without the fetch above, "old" would be the one to go.
  ASSERT_TRUE(Store(cache, "a.arc", "new", Item(400, 'n')));
  EXPECT_EQ(Fetch(cache, "a.arc", "mid"), "");
  EXPECT_EQ(Fetch(cache, "a.arc", "old"), Item(400, 'o'));
  EXPECT_EQ(Fetch(cache, "a.arc", "new"), Item(400, 'n'));
}

TEST(DCCache, NamesFoldLetterCaseAndAbsentMatchesOnlyAbsent) {
  DCCache cache(1000);
  ASSERT_TRUE(Store(cache, "Data.ARC", "BG\\Title.bmp", "title"));
  ASSERT_TRUE(Store(cache, nullptr, "plain.txt", "plain"));
  // A null archive name and an empty one are different keys, so this does not hide the item stored
  // before it.
  ASSERT_TRUE(Store(cache, "", "plain.txt", "empty-archive"));
  // "ア" in Shift-JIS and in UTF-8 are one name; its trail byte 0x41 is not a letter.
  ASSERT_TRUE(Store(cache, nullptr, "\x83\x41", "kana"));
  EXPECT_EQ(Fetch(cache, "data.arc", "bg\\TITLE.BMP"), "title");
  EXPECT_EQ(Fetch(cache, nullptr, "PLAIN.TXT"), "plain");
  EXPECT_EQ(Fetch(cache, "", "plain.txt"), "empty-archive");
  EXPECT_EQ(Fetch(cache, "x.arc", "plain.txt"), "");
  EXPECT_EQ(Fetch(cache, "data.arc", nullptr), "");
  EXPECT_EQ(Fetch(cache, nullptr, "\xE3\x82\xA2"), "kana");
  // Folding byte by byte would turn 0x41 into 0x61 and wrongly find the item here.
  EXPECT_EQ(Fetch(cache, nullptr, "\x83\x61"), "");
  // A name that is no text in either encoding is neither stored nor found.
  EXPECT_FALSE(Store(cache, nullptr, "\x83", "bad"));
}

TEST(DCCache, NewerItemOfTheSameNamesIsFoundFirstAndBothCount) {
  DCCache cache(1000);
  ASSERT_TRUE(Store(cache, "a.arc", "f", "first"));
  ASSERT_TRUE(Store(cache, "A.ARC", "F", "second"));
  EXPECT_EQ(Fetch(cache, "a.arc", "f"), "second");
  // The older item is hidden, not replaced: 5 + 6 = 11 bytes.
  EXPECT_EQ(cache.GetUsed(), 11u);
}

TEST(DCCache, FetchReplacesTheBlockTheHolderOwned) {
  DCCache cache(100);
  ASSERT_TRUE(Store(cache, nullptr, "a", "alpha"));
  DataHolder holder;
  std::uint32_t size = 0;
  ASSERT_TRUE(holder.Allocate(3));  // freed by the fetch (LeakSanitizer would tell)
  ASSERT_EQ(cache.Fetch(&holder, &size, nullptr, "a"), 1u);
  EXPECT_EQ(size, 5u);
  EXPECT_NE(holder.buffer, nullptr);
  EXPECT_EQ(holder.buffer, holder.owned.get());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(holder.buffer), 5), "alpha");
  // A miss leaves the holder as it was, still owning the block from the fetch before.
  EXPECT_EQ(cache.Fetch(&holder, &size, nullptr, "b"), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(holder.buffer), 5), "alpha");
}

TEST(FileCache, GlobalCacheComesAndGoes) {
  const std::string data = "cached";
  DataHolder holder;
  std::uint32_t size = 0;
  // Removes a cache that an earlier test may have left. With none in place, storing returns 0.
  DestroyFileCache();
  EXPECT_EQ(StoreInFileCache("a", "b", data.data(), 6), 0u);
  CreateFileCache(100);
  EXPECT_EQ(StoreInFileCache("a", "b", data.data(), 6), 1u);
  EXPECT_EQ(FetchFromFileCache(&holder, &size, "A", "B"), 1u);
  EXPECT_EQ(size, 6u);
  CreateFileCache(100);  // a new cache starts empty
  EXPECT_EQ(FetchFromFileCache(&holder, &size, "a", "b"), 0u);
  EXPECT_EQ(StoreInFileCache("a", "b", data.data(), 6), 1u);
  // With capacity 0 the item just stored is gone and a new one is refused.
  CreateFileCache(0);
  EXPECT_EQ(FetchFromFileCache(&holder, &size, "a", "b"), 0u);
  EXPECT_EQ(StoreInFileCache("a", "b", data.data(), 6), 0u);
}

TEST(ComposeUtf8Path, JoinsFolderAndNameInUtf8) {
  // The folder and the name are each read as Shift-JIS or UTF-8 on their own: the fourth case has
  // one of each, and both become E3 83 87. A null folder counts as empty, yet the separator is
  // still added.
  struct Case {
    const char* folder;
    bool separator;
    const char* name;
    std::string expected;
  } cases[] = {
      {"c:\\game", true, "a.arc", "c:\\game\\a.arc"},
      {"c:\\game\\", true, "a.arc", "c:\\game\\\\a.arc"},  // the separator is added regardless
      {"c:\\game\\", false, "a.arc", "c:\\game\\a.arc"},
      {"\\\x83\x66", true, "\xE3\x83\x87.arc", "\\\xE3\x83\x87\\\xE3\x83\x87.arc"},
      {nullptr, true, "a", "\\a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ComposeUtf8Path(c.folder, c.separator, c.name), c.expected) << c.expected;
  }
  // 0x83 begins a two-byte Shift-JIS character that is cut off here, and it is not UTF-8 either,
  // so there is no path to return.
  EXPECT_EQ(ComposeUtf8Path("\\\x83", true, "a"), std::nullopt);
}

}  // namespace
}  // namespace kve

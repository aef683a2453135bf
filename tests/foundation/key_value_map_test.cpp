/*
 * Tests a map from text keys to values that also keeps its entries in order of insertion. The
 * value size given at construction or by Init picks the mode: 0 stores zero-terminated texts of
 * any length, another number stores blocks of exactly that many bytes. Values are read by key, by
 * position or through a pointer into the map.
 */
#include "foundation/text/key_value_map.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace kve {
namespace {

// GetAt is not told the size of the buffer, so texts used here must fit 64 bytes with their
// terminator.
std::string TextAt(const CKeyValueMap& map, std::uint32_t index) {
  char out[64];
  return map.GetAt(out, index) == kResultOk ? std::string(out) : "<none>";
}

TEST(KeyValueMap, TextEntriesKeepTheOrderOfTheirFirstSet) {
  CKeyValueMap map(0);
  map.Set("first", "1");
  map.Set("second", "2");
  // The longer text replaces the value but keeps position 0.
  map.Set("first", "one, replaced");
  EXPECT_EQ(TextAt(map, 0), "one, replaced");
  EXPECT_EQ(TextAt(map, 1), "2");
  // With a null buffer nothing is copied and the result just tells whether the entry exists.
  EXPECT_EQ(map.GetAt(nullptr, 1), kResultOk);
  EXPECT_EQ(map.GetAt(nullptr, 2), CKeyValueMap::kIndexPastEnd);

  // Removing the first entry moves the second to the front; a new key goes to the end.
  EXPECT_EQ(map.Remove("first"), kResultOk);
  EXPECT_EQ(map.Remove("first"), CKeyValueMap::kNoSuchKey);
  map.Set("third", "3");
  EXPECT_EQ(TextAt(map, 0), "2");
  EXPECT_EQ(TextAt(map, 1), "3");

  map.Clear();
  EXPECT_EQ(map.GetAt(nullptr, 0), CKeyValueMap::kIndexPastEnd);
  EXPECT_EQ(map.FindValue("second"), nullptr);
}

TEST(KeyValueMap, KeysAreComparedExactly) {
  CKeyValueMap map(0);
  map.Set("Key", "mixed");
  map.Set("KEY", "upper");
  map.Set("", "empty key");
  map.Set("\x82\xA0", "shift-jis key");  // bytes above 0x7F hash as signed values
  EXPECT_STREQ(static_cast<const char*>(map.FindValue("Key")), "mixed");
  EXPECT_STREQ(static_cast<const char*>(map.FindValue("KEY")), "upper");
  EXPECT_EQ(map.FindValue("key"), nullptr);
  EXPECT_EQ(map.FindValue("Key "), nullptr);
  EXPECT_STREQ(static_cast<const char*>(map.FindValue("")), "empty key");
  EXPECT_STREQ(static_cast<const char*>(map.FindValue("\x82\xA0")), "shift-jis key");
}

TEST(KeyValueMap, GetCopiesTheTextWithItsTerminator) {
  CKeyValueMap map(0);
  map.Set("k", "abc");
  char out[8];
  // The filler shows where copying stops: abc and its terminator take four bytes, and the fifth is
  // still #.
  std::memset(out, '#', sizeof out);
  EXPECT_EQ(map.Get(out, "k"), kResultOk);
  EXPECT_EQ(std::string(out, 5), std::string("abc\0#", 5));
  EXPECT_EQ(map.Get(nullptr, "k"), kResultOk);
  EXPECT_EQ(map.Get(out, "missing"), CKeyValueMap::kNoSuchKey);
  EXPECT_EQ(out[0], 'a');  // untouched by the failed Get
}

TEST(KeyValueMap, FixedSizeValuesAreOverwrittenInPlace) {
  CKeyValueMap map(8);
  const std::array<std::uint8_t, 8> first = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::array<std::uint8_t, 8> second = {9, 9, 9, 9, 0, 0, 0, 1};
  map.Set("record", first.data());
  void* stored = map.FindValue("record");
  map.Set("record", second.data());
  // A pointer taken before the second Set still leads to the value of that key.
  EXPECT_EQ(map.FindValue("record"), stored);

  // One byte more than the value size, as a guard against writing too far.
  std::array<std::uint8_t, 9> out;
  out.fill(0xEE);
  EXPECT_EQ(map.Get(out.data(), "record"), kResultOk);
  EXPECT_EQ(0, std::memcmp(out.data(), second.data(), 8));
  EXPECT_EQ(out[8], 0xEE);  // exactly value-size bytes

  // A null value stores zeros; the entry is at position 1, behind record.
  map.Set("zeros", nullptr);
  EXPECT_EQ(map.GetAt(out.data(), 1), kResultOk);
  EXPECT_EQ(out, (std::array<std::uint8_t, 9>{0, 0, 0, 0, 0, 0, 0, 0, 0xEE}));
}

TEST(KeyValueMap, InitEmptiesAndChangesTheValueSize) {
  CKeyValueMap map(4);
  map.Set("a", "1234");
  // Goes from four-byte values to texts, and the old entry must not survive the change.
  map.Init(0);
  EXPECT_EQ(map.value_size(), 0u);
  EXPECT_EQ(map.FindValue("a"), nullptr);
  map.Set("a", "a longer text than four bytes");
  EXPECT_STREQ(static_cast<const char*>(map.FindValue("a")), "a longer text than four bytes");
}

}  // namespace
}  // namespace kve

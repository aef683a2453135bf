/*
 * Checks DCFlag, a list of named bit arrays that can be saved to bytes and restored. Resize and
 * Store set up an array, SetBit, SetBits and GetBit work on its bits, and Serialise writes the
 * list as the block that RestoreReplace and RestoreMerge read back. A successful lookup moves its
 * array to the front, so even reading changes the order that Serialise writes. Expected bytes are
 * written out by hand, which pins down both the bit order and the stored layout.
 */
#include "foundation/saves/dc_flag.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kve {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Looks the array up with Find, so a call also moves it to the front of the list; take this into
// account before checking the order. An unknown name gives an empty vector.
Bytes BitsOf(DCFlag& flags, const std::string& name) {
  const DCFlag::FlagArray* array = flags.Find(name);
  return array == nullptr ? Bytes{} : array->bits;
}

// Walks arrays() without Find, so the order it reports is not disturbed by asking.
std::vector<std::string> Names(const DCFlag& flags) {
  std::vector<std::string> names;
  for (const auto& array : flags.arrays()) names.push_back(array.name);
  return names;
}

TEST(DCFlag, BitsAreNumberedFromTheTopOfTheFirstByte) {
  DCFlag flags;
  ASSERT_EQ(flags.Resize("seen", 10), kResultOk);
  EXPECT_EQ(BitsOf(flags, "seen").size(), 2u);
  ASSERT_EQ(flags.SetBit("seen", 9, 1), kResultOk);
  // Bit 0 is 0x80 of byte 0. Bit 9 is in byte 9 / 8 = 1 at 0x80 >> 1 = 0x40. The value 5 sets the
  // bit just as 1 does.
  ASSERT_EQ(flags.SetBit("seen", 0, 5), kResultOk);
  EXPECT_EQ(BitsOf(flags, "seen"), Bytes({0x80, 0x40}));
  // Starts at 7, a value GetBit should never give, so the 1 below must have been written by the
  // call.
  std::uint32_t bit = 7;
  EXPECT_EQ(flags.GetBit(bit, "seen", 9), kResultOk);
  EXPECT_EQ(bit, 1u);
  EXPECT_EQ(flags.GetBit(bit, "seen", 8), kResultOk);
  EXPECT_EQ(bit, 0u);
  ASSERT_EQ(flags.SetBit("seen", 9, 0), kResultOk);
  EXPECT_EQ(BitsOf(flags, "seen"), Bytes({0x80, 0x00}));
}

TEST(DCFlag, ResultCodesOfBitAccess) {
  DCFlag flags;
  ASSERT_EQ(flags.Resize("f", 20), kResultOk);
  std::uint32_t bit = 0;
  struct Case {
    std::string name;
    ResultCode got;
    ResultCode expected;
  };
  // The calls run while this array is being built, from top to bottom. The run from 5 of 16 bits
  // would end at 21, past the 20 there are; 5 + 0xFFFFFFFF would wrap to 4 in 32 bits, so
  // comparing that sum alone would let it pass. The one good run comes last.
  const Case cases[] = {
      {"resize to 0 bits", flags.Resize("g", 0), DCFlag::kNoBits},
      {"get unknown name", flags.GetBit(bit, "F", 0), DCFlag::kNoSuchName},
      {"get index at the count", flags.GetBit(bit, "f", 20), DCFlag::kIndexOutOfRange},
      {"set unknown name", flags.SetBit("g", 0, 1), DCFlag::kNoSuchName},
      {"set index at the count", flags.SetBit("f", 20, 1), DCFlag::kIndexOutOfRange},
      {"run of 0", flags.SetBits("f", 0, 1, 0), DCFlag::kBadRun},
      {"run of 65537", flags.SetBits("f", 0, 1, 65537), DCFlag::kBadRun},
      {"run one past the end", flags.SetBits("f", 5, 1, 16), DCFlag::kBadRun},
      {"run of 4 G", flags.SetBits("f", 5, 1, 0xFFFFFFFF), DCFlag::kBadRun},
      {"run starting at the count", flags.SetBits("f", 20, 1, 1), DCFlag::kIndexOutOfRange},
      {"run on unknown name", flags.SetBits("x", 0, 1, 1), DCFlag::kNoSuchName},
      {"run to the end", flags.SetBits("f", 5, 1, 15), kResultOk},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
  // Bits 5 to 19 are set: 3 in the first byte, 8 in the second and the top 4 of the third. Nothing
  // else is set, so the refused calls wrote nothing.
  EXPECT_EQ(BitsOf(flags, "f"), Bytes({0x07, 0xFF, 0xF0}));
  // Clears bits 6 to 19, which leaves bit 5 alone: 0x80 >> 5 = 0x04.
  ASSERT_EQ(flags.SetBits("f", 6, 0, 14), kResultOk);
  EXPECT_EQ(BitsOf(flags, "f"), Bytes({0x04, 0x00, 0x00}));
}

TEST(DCFlag, NamesAreCaseSensitiveAndHashWithSignedBytes) {
  DCFlag flags;
  ASSERT_EQ(flags.Resize("Scene", 8), kResultOk);
  ASSERT_EQ(flags.Resize("scene", 16), kResultOk);
  EXPECT_EQ(flags.Find("Scene")->bit_count, 8u);
  EXPECT_EQ(flags.Find("scene")->bit_count, 16u);

  EXPECT_EQ(DCFlag::HashName(""), 0u);
  EXPECT_EQ(DCFlag::HashName("a"), 97u);
  // Each step multiplies the hash by 233 and adds the next byte as a signed value, modulo 2^32. So
  // 0x80 counts as -128 and 0xFF as -1, whatever the sign of plain char on the platform.
  EXPECT_EQ(DCFlag::HashName("ab"), 97u * 233 + 98);
  EXPECT_EQ(DCFlag::HashName("\x80"), static_cast<std::uint32_t>(-128));
  EXPECT_EQ(DCFlag::HashName("a\xFF"), 97u * 233 - 1);
}

TEST(DCFlag, ResizingCopiesWholeBytesAndZeroFillsTheRest) {
  DCFlag flags;
  ASSERT_EQ(flags.Store("a", 16, Bytes{0xFF, 0xFF}), kResultOk);
  ASSERT_EQ(flags.Resize("a", 3), kResultOk);
  // The kept byte keeps its uncounted bits: they are what the save file holds.
  EXPECT_EQ(BitsOf(flags, "a"), Bytes({0xFF}));
  // Growing from 3 to 20 bits brings the five uncounted bits of the kept byte back into range,
  // still set; only the two added bytes are zero.
  ASSERT_EQ(flags.Resize("a", 20), kResultOk);
  EXPECT_EQ(BitsOf(flags, "a"), Bytes({0xFF, 0x00, 0x00}));
  EXPECT_EQ(flags.Find("a")->bit_count, 20u);
}

TEST(DCFlag, FindingMovesAnArrayToTheFront) {
  DCFlag flags;
  for (const char* name : {"one", "two", "three"}) ASSERT_EQ(flags.Resize(name, 1), kResultOk);
  // A new array goes to the front, hence the reverse of the order of creation.
  EXPECT_EQ(Names(flags), (std::vector<std::string>{"three", "two", "one"}));
  std::uint32_t bit = 0;
  ASSERT_EQ(flags.GetBit(bit, "one", 0), kResultOk);
  EXPECT_EQ(Names(flags), (std::vector<std::string>{"one", "three", "two"}));
  // A lookup that finds nothing leaves the order alone.
  EXPECT_EQ(flags.Find("none"), nullptr);
  EXPECT_EQ(Names(flags), (std::vector<std::string>{"one", "three", "two"}));
}

TEST(DCFlag, SerialisesInListOrder) {
  DCFlag flags;
  EXPECT_EQ(flags.Serialise(), Bytes({0, 0, 0, 0}));
  ASSERT_EQ(flags.Store("bc", 17, Bytes{0x12, 0x34, 0x80}), kResultOk);
  ASSERT_EQ(flags.Store("a", 3, Bytes{0xE0}), kResultOk);
  // A 4-byte little-endian count leads. Each record is the name with its ending zero, a 4-byte bit
  // count, and as many bytes as the bits need, without padding: 17 bits take 3. In all 4 + 7 + 10
  // = 21 bytes.
  const Bytes expected = {2,   0,   0, 0,                                  // two arrays
                          'a', 0,   3, 0,  0, 0, 0xE0,                     // a: 3 bits
                          'b', 'c', 0, 17, 0, 0, 0,    0x12, 0x34, 0x80};  // bc: 17 bits
  EXPECT_EQ(flags.Serialise(), expected);
  EXPECT_EQ(expected.size(), 21u);
}

TEST(DCFlag, RestoreReplaceRebuildsTheStoredList) {
  DCFlag source;
  ASSERT_EQ(source.Store("x", 9, Bytes{0xAA, 0x80}), kResultOk);
  ASSERT_EQ(source.Store("y", 1, Bytes{0x80}), kResultOk);
  ASSERT_EQ(source.Store("\xE3\x81\x82", 24, Bytes{1, 2, 3}), kResultOk);
  const Bytes saved = source.Serialise();

  DCFlag target;
  // "y" is larger here than in the saved block and must shrink to the stored single bit; "z" is
  // not in the block and must survive.
  ASSERT_EQ(target.Store("y", 40, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), kResultOk);
  ASSERT_EQ(target.Store("z", 8, Bytes{0x0F}), kResultOk);
  ASSERT_EQ(target.RestoreReplace(saved), kResultOk);
  EXPECT_EQ(target.Find("y")->bit_count, 1u);
  EXPECT_EQ(BitsOf(target, "y"), Bytes({0x80}));
  EXPECT_EQ(BitsOf(target, "z"), Bytes({0x0F}));
  // The stored records lead, in their stored order.
  DCFlag fresh;
  ASSERT_EQ(fresh.RestoreReplace(saved), kResultOk);
  EXPECT_EQ(fresh.Serialise(), saved);
}

TEST(DCFlag, RestoreMergeOrsIntoTheLargerArray) {
  DCFlag flags;
  ASSERT_EQ(flags.Store("m", 8, Bytes{0x81}), kResultOk);
  ASSERT_EQ(flags.Store("n", 16, Bytes{0x00, 0xFF}), kResultOk);
  DCFlag stored;
  ASSERT_EQ(stored.Store("n", 8, Bytes{0x11}), kResultOk);
  ASSERT_EQ(stored.Store("m", 16, Bytes{0x42, 0x24}), kResultOk);
  ASSERT_EQ(stored.Store("new", 4, Bytes{0x50}), kResultOk);

  ASSERT_EQ(flags.RestoreMerge(stored.Serialise()), kResultOk);
  EXPECT_EQ(flags.Find("m")->bit_count, 16u);
  // The common byte is 0x81 | 0x42 = 0xC3, and the second comes from the stored array alone. For
  // "n" it is the other way round: the stored 8 bits are merged in and the 16 bits in memory keep
  // their length.
  EXPECT_EQ(BitsOf(flags, "m"), Bytes({0xC3, 0x24}));
  EXPECT_EQ(flags.Find("n")->bit_count, 16u);
  EXPECT_EQ(BitsOf(flags, "n"), Bytes({0x11, 0xFF}));
  EXPECT_EQ(BitsOf(flags, "new"), Bytes({0x50}));
  EXPECT_EQ(Names(flags)[0], "new");  // the first stored record ends at the front
}

TEST(DCFlag, DamagedBlocksChangeNothing) {
  DCFlag source;
  ASSERT_EQ(source.Store("first", 12, Bytes{0xAB, 0xC0}), kResultOk);
  ASSERT_EQ(source.Store("second", 30, Bytes{1, 2, 3, 4}), kResultOk);
  const Bytes saved = source.Serialise();

  // Some cuts fall after a complete first record. Applying records while reading would then leave
  // that one in the list, so the whole block has to be checked before anything changes.
  for (std::size_t length = 0; length < saved.size(); ++length) {
    DCFlag flags;
    ASSERT_EQ(flags.Store("kept", 5, Bytes{0xF8}), kResultOk);
    const Bytes cut(saved.begin(), saved.begin() + length);
    EXPECT_EQ(flags.RestoreMerge(cut), DCFlag::kDamagedData) << length;
    EXPECT_EQ(flags.RestoreReplace(cut), DCFlag::kDamagedData) << length;
    EXPECT_EQ(Names(flags), std::vector<std::string>{"kept"});
  }

  Bytes more_records = saved;
  more_records[0] = 3;
  Bytes huge_count = saved;
  // Byte 3 is the top byte of the little-endian record count, which becomes 0xFF000002.
  huge_count[3] = 0xFF;
  // One record that claims 0xFFFFFFFF bits with two bytes of data. Rounding up to bytes in 32 bits
  // would wrap: 0xFFFFFFFF + 7 gives 6, or 0 bytes, and the record would seem to fit.
  Bytes huge_bits = {1, 0, 0, 0, 'q', 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2};
  for (const Bytes& bad : {more_records, huge_count, huge_bits}) {
    DCFlag flags;
    EXPECT_EQ(flags.RestoreMerge(bad), DCFlag::kDamagedData);
    EXPECT_TRUE(flags.arrays().empty());
  }

  DCFlag flags;
  // A count of 0 is a valid block, unlike the empty input that the loop above starts with.
  EXPECT_EQ(flags.RestoreMerge(Bytes{0, 0, 0, 0}), kResultOk);
  EXPECT_TRUE(flags.arrays().empty());
}

}  // namespace
}  // namespace kve

/*
 * Checks named arrays of flags, addressed by name and bit index, and the list of system names. The
 * fixture creates the flag store that the flag functions work on and frees it afterwards; one test
 * does without it. Bits reads the stored bytes directly, so the tests see the packing as well as
 * the result codes.
 */
#include "interpreter/services/named_flags.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/saves/flag_store.h"
#include "interpreter/services/string_tables.h"

namespace kve {
namespace {

class NamedFlagsTest : public ::testing::Test {
 protected:
  NamedFlagsTest() { CreateFlagStore(); }
  ~NamedFlagsTest() override {
    FreeFlagStore();
    DeleteAllStringTables(false);
  }
  // The name must already have an array, since the result of Find is dereferenced directly.
  static std::vector<std::uint8_t> Bits(const char* name) {
    return GetFlagStore()->Find(name)->bits;
  }
};

TEST_F(NamedFlagsTest, BitsLieMostSignificantFirst) {
  ASSERT_EQ(ResizeNamedFlagArray("seen", 10), 1u);
  EXPECT_EQ(Bits("seen").size(), 2u);
  ASSERT_EQ(SetNamedFlag("seen", 0, 1), kResultOk);
  // Any nonzero value sets the bit: 7 is read back as 1. Index 9 is the second bit of byte 1,
  // hence 0x40.
  ASSERT_EQ(SetNamedFlag("seen", 9, 7), kResultOk);
  EXPECT_EQ(Bits("seen"), (std::vector<std::uint8_t>{0x80, 0x40}));
  std::uint32_t value = 5;
  ASSERT_EQ(GetNamedFlag(value, "seen", 9), kResultOk);
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(GetNamedFlag(value, "seen", 10), 0x80000003u);
  EXPECT_EQ(GetNamedFlag(value, "unknown", 0), 0x80000002u);
  EXPECT_EQ(SetNamedFlag("seen", 10, 1), 0x80000003u);

  // Shrinking keeps the leading bytes: bits 3..7 of byte 0 stay, uncounted.
  ASSERT_EQ(SetNamedFlagRange("seen", 2, 1, 4), kResultOk);
  // Bits 2 to 5 add 0x3C to the 0x80 already there, giving 0xBC. The size of 3 keeps that whole
  // byte, but index 3 is now refused.
  ASSERT_EQ(ResizeNamedFlagArray("seen", 3), 1u);
  EXPECT_EQ(Bits("seen"), std::vector<std::uint8_t>{0xBC});
  EXPECT_EQ(GetNamedFlag(value, "seen", 3), 0x80000003u);
  EXPECT_EQ(ResizeNamedFlagArray("seen", 0), 0u);
}

TEST_F(NamedFlagsTest, RangesOutsideTheArrayChangeNothing) {
  ASSERT_EQ(ResizeNamedFlagArray("route", 16), 1u);
  struct Case {
    std::uint32_t first, count;
    ResultCode code;
  };
  // A start inside the array with a bad count gives 0x80000004 (8 + 9 exceeds 16); a start at the
  // end gives 0x80000003.
  const Case cases[] = {
      {0, 0, 0x80000004}, {0, 65537, 0x80000004}, {8, 9, 0x80000004}, {16, 1, 0x80000003}};
  for (const Case& c : cases) {
    EXPECT_EQ(SetNamedFlagRange("route", c.first, 1, c.count), c.code) << c.first << " " << c.count;
    EXPECT_EQ(Bits("route"), (std::vector<std::uint8_t>{0, 0}));
  }
  EXPECT_EQ(SetNamedFlagRange("route", 4, 1, 8), kResultOk);
  EXPECT_EQ(Bits("route"), (std::vector<std::uint8_t>{0x0F, 0xF0}));
  EXPECT_EQ(SetNamedFlagRange("missing", 0, 1, 1), 0x80000002u);
}

TEST_F(NamedFlagsTest, SystemNamesAreAddedOnce) {
  EXPECT_EQ(IsSystemNameRegistered("alice"), 0u);  // no list yet
  EXPECT_EQ(RegisterSystemName("alice"), 1u);
  // Registering a known name still answers 1, but the list keeps a single entry.
  EXPECT_EQ(RegisterSystemName("alice"), 1u);
  EXPECT_EQ(IsSystemNameRegistered("alice"), 1u);
  EXPECT_EQ(IsSystemNameRegistered("bob"), 0u);
  EXPECT_EQ(GetSystemStringList(), std::vector<std::string>{"alice"});
}

// Uses no fixture, so no store is created; access then gives the same code as an unknown name.
TEST(NamedFlagsWithoutStoreTest, EveryArrayIsMissing) {
  std::uint32_t value = 0;
  EXPECT_EQ(GetNamedFlag(value, "seen", 0), 0x80000002u);
  EXPECT_EQ(SetNamedFlag("seen", 0, 1), 0x80000002u);
  EXPECT_EQ(ResizeNamedFlagArray("seen", 8), 0u);
}

}  // namespace
}  // namespace kve

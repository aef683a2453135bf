/*
 * Tests a table of byte blocks addressed by a 32-bit index. Storing past the end grows the
 * capacity by doubling, while adding without an index looks for an empty slot first. The tests
 * follow the capacity up to the limits of 32 bits and check that refused calls leave the table as
 * it was.
 */
#include "foundation/containers/indexed_data_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace kve {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Used = std::vector<IndexedDataTable::UsedSlot>;

// Asks twice: an empty buffer yields the size alone, then a buffer of that size takes the bytes.
Bytes Get(const IndexedDataTable& table, std::uint32_t index) {
  std::uint32_t size = 0;
  EXPECT_EQ(table.Get({}, size, index), kResultOk);
  Bytes data(size);
  EXPECT_EQ(table.Get(data, size, index), kResultOk);
  return data;
}

TEST(IndexedDataTable, CapacityStartsAt32AndDoublesToReachAnIndex) {
  struct Case {
    std::uint32_t initial;
    std::uint32_t index;
    std::uint32_t grown;
  };
  // An initial 0 means 32. From 5, index 21 needs 5, 10, 20, 40, since 20 slots end at index 19.
  // The last two rows reach the largest capacities that fit: 32 * 2^26 = 0x80000000 and 3 * 2^30 =
  // 0xC0000000.
  const Case cases[] = {
      {0, 0, 32},
      {0, 31, 32},
      {0, 32, 64},
      {0, 100, 128},
      {5, 5, 10},
      {5, 21, 40},
      {0, 0x7FFFFFFF, 0x80000000},
      {3, 0xBFFFFFFF, 0xC0000000},
  };
  for (const Case& c : cases) {
    IndexedDataTable table;
    table.Init(c.initial);
    ASSERT_EQ(table.Set(c.index, Bytes{1}), kResultOk) << c.index;
    EXPECT_EQ(table.capacity(), c.grown) << c.initial << " " << c.index;
    EXPECT_EQ(Get(table, c.index), Bytes{1});
  }
}

TEST(IndexedDataTable, IndexesNoCapacityCanReachAreRefused) {
  IndexedDataTable table;
  // Holding this index would take another doubling to 2^32, which 32 bits cannot express. The
  // refusal must come before any growth, so the capacity stays at 32.
  EXPECT_EQ(table.Set(0x80000000, Bytes{1}), IndexedDataTable::kNoSlot);
  EXPECT_EQ(table.Set(0xFFFFFFFF, Bytes{1}), IndexedDataTable::kNoSlot);
  EXPECT_EQ(table.capacity(), 32u);
  EXPECT_EQ(table.ListUsed(), Used{});
  table.Init(3);
  EXPECT_EQ(table.Set(0xC0000000, Bytes{1}), IndexedDataTable::kNoSlot);
  EXPECT_EQ(table.capacity(), 3u);
}

TEST(IndexedDataTable, SetGetClearAndList) {
  IndexedDataTable table;
  EXPECT_EQ(table.Set(4, Bytes{}), IndexedDataTable::kNoData);
  ASSERT_EQ(table.Set(4, Bytes{1, 2, 3}), kResultOk);
  ASSERT_EQ(table.Set(1, Bytes{9}), kResultOk);
  ASSERT_EQ(table.Set(4, Bytes{5, 6}), kResultOk);  // replaces
  EXPECT_EQ(Get(table, 4), Bytes({5, 6}));
  // Pairs of index and size, in index order although slot 4 was set first.
  EXPECT_EQ(table.ListUsed(), (Used{{1, 1}, {4, 2}}));

  // A smaller buffer gets what fits; the size is the slot's.
  Bytes one(1);
  std::uint32_t size = 0;
  EXPECT_EQ(table.Get(one, size, 4), kResultOk);
  EXPECT_EQ(size, 2u);
  EXPECT_EQ(one, Bytes{5});

  // Two empty slots, the first index past the capacity and the largest index there is.
  for (std::uint32_t index : {0u, 2u, 32u, 0xFFFFFFFFu}) {
    EXPECT_EQ(table.Get({}, size, index), IndexedDataTable::kNoSlot) << index;
    EXPECT_EQ(table.Clear(index), IndexedDataTable::kNoSlot) << index;
  }
  EXPECT_EQ(table.Clear(4), kResultOk);
  EXPECT_EQ(table.Clear(4), IndexedDataTable::kNoSlot);
  EXPECT_EQ(table.ListUsed(), (Used{{1, 1}}));

  table.Destroy();
  EXPECT_EQ(table.ListUsed(), Used{});
  EXPECT_EQ(table.capacity(), 32u);
}

TEST(IndexedDataTable, AddFillsTheFirstEmptySlotThenGrows) {
  IndexedDataTable table;
  table.Init(4);
  // A value the first Add must overwrite with 0.
  std::uint32_t index = 99;
  for (std::uint32_t expected = 0; expected < 4; ++expected) {
    ASSERT_EQ(table.Add(index, Bytes{static_cast<std::uint8_t>(expected)}), kResultOk);
    EXPECT_EQ(index, expected);
  }
  // Slot 3 is freed before slot 1, yet 1 is filled first: the lowest empty slot counts, not the
  // one freed last.
  ASSERT_EQ(table.Clear(3), kResultOk);
  ASSERT_EQ(table.Clear(1), kResultOk);
  ASSERT_EQ(table.Add(index, Bytes{7}), kResultOk);
  EXPECT_EQ(index, 1u);
  ASSERT_EQ(table.Add(index, Bytes{8}), kResultOk);
  EXPECT_EQ(index, 3u);
  ASSERT_EQ(table.Add(index, Bytes{9}), kResultOk);  // full: the slot at the capacity
  EXPECT_EQ(index, 4u);
  EXPECT_EQ(table.capacity(), 8u);
  // A refused Add does not touch the caller's index.
  EXPECT_EQ(table.Add(index, Bytes{}), IndexedDataTable::kNoData);
  EXPECT_EQ(index, 4u);
}

}  // namespace
}  // namespace kve

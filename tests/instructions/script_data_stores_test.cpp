// The script data stores: zero-run packing, string lists, data queues and the message history.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "instructions/data_stores/data_queues.h"
#include "instructions/data_stores/message_history.h"
#include "instructions/data_stores/string_lists.h"
#include "instructions/data_stores/zero_run_packing.h"
#include "interpreter/services/script_data_stores.h"

namespace kve {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Slot = IndexedDataTable::UsedSlot;

// The table spells out the packed layout: the unpacked length, then alternating zero-run lengths
// and literal blocks, each block led by its byte count. In the first case 08 is the length, 00 an
// empty zero run, 03 the count for 01 00 02, then 04 zeros and one literal, 03. Lengths take seven
// bits per byte, low bits first: AC 02 is 0x2C + 2 * 128 = 300. Data that ends in a zero run has
// no literal block after it.
TEST(ZeroRunPackingTest, KnownForms) {
  struct Case {
    const char* name;
    Bytes data;
    Bytes packed;
  };
  const Case cases[] = {
      {"single zeros stay in literals",
       {0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x03},
       {0x08, 0x00, 0x03, 0x01, 0x00, 0x02, 0x04, 0x01, 0x03}},
      {"all zero", Bytes(300, 0), {0xAC, 0x02, 0xAC, 0x02}},
      {"a zero at the very end", {0x05, 0x00}, {0x02, 0x00, 0x02, 0x05, 0x00}},
      {"leading zeros", {0x00, 0x00, 0x07}, {0x03, 0x02, 0x01, 0x07}},
      {"no zeros", {0x09, 0x08}, {0x02, 0x00, 0x02, 0x09, 0x08}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PackZeroRuns(c.data), c.packed) << c.name;
    // Filled with a nonzero byte so that the unpacker has to write the zeros itself rather than
    // rely on a cleared buffer.
    Bytes out(c.data.size(), 0xEE);
    EXPECT_EQ(UnpackZeroRuns(out, c.packed), c.data.size()) << c.name;
    EXPECT_EQ(out, c.data) << c.name;
  }
}

TEST(ZeroRunPackingTest, RoundTripsWithinTheBoundAndRefusesDamage) {
  // Runs of every length between literals of every length, including a record of one byte.
  for (std::size_t size : {1u, 2u, 3u, 17u, 128u, 1000u}) {
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
      Bytes data(size);
      // A fixed linear congruential sequence, so a failing size and seed can be reproduced.
      // Roughly two bytes in three become zero, which mixes zero runs with short literals; the
      // multiplication wraps modulo 2^32 by design of unsigned arithmetic.
      std::uint32_t x = seed;
      for (std::uint8_t& b : data) {
        x = x * 1103515245u + 12345u;
        b = (x >> 16) % 3 == 0 ? static_cast<std::uint8_t>(x >> 24) : 0;
      }
      const Bytes packed = PackZeroRuns(data);
      EXPECT_LE(packed.size(), data.size() + 11);
      Bytes out(size);
      ASSERT_EQ(UnpackZeroRuns(out, packed), size);
      EXPECT_EQ(out, data);
    }
  }
  const Bytes packed = PackZeroRuns(Bytes{1, 2, 0, 0, 0, 3});
  Bytes out(6);
  // The dropped byte is the final literal 3, so the data ends before its last block is complete. A
  // return of 0 signals failure, which is unambiguous because no valid record here is empty.
  EXPECT_EQ(UnpackZeroRuns(out, Bytes(packed.begin(), packed.end() - 1)), 0u);  // cut short
  Bytes wrong(5);
  // The packed length says 6 while the buffer holds 5; the two must agree exactly.
  EXPECT_EQ(UnpackZeroRuns(wrong, packed), 0u);  // another length
  EXPECT_EQ(UnpackZeroRuns(out, Bytes{0x00}), 0u);
  // The length 6 matches the buffer, but a run of 9 zeros would overrun it.
  EXPECT_EQ(UnpackZeroRuns(out, Bytes{0x06, 0x09}), 0u);  // a zero run past the end
}

// Walks two lists through creation, growth, reading, removal and deletion. The first list is
// filled by explicit index, the second by letting Put choose the place.
TEST(StringListsTest, IdsCodesAndEntries) {
  StringLists lists;
  std::uint32_t id = 99;
  EXPECT_EQ(lists.Create(id, 1), kStringListCapacityRefused);
  // A refused create leaves the out id alone and uses up no number, as the next list still gets 1.
  EXPECT_EQ(id, 99u);
  ASSERT_EQ(lists.Create(id, 2), kResultOk);
  EXPECT_EQ(id, 1u);
  std::uint32_t second = 0;
  ASSERT_EQ(lists.Create(second, 4), kResultOk);
  EXPECT_EQ(second, 2u);

  const Bytes abc = {'a', 'b', 'c'};
  std::vector<Slot> entries;
  std::uint32_t size = 0;
  struct Unknown {
    const char* operation;
    ResultCode code;
  };
  // The calls run while this array is initialised, and the loop below only compares the codes they
  // returned. Only ids 1 and 2 exist at this point, so 7 is unknown to all five operations.
  const Unknown unknown[] = {
      {"delete", lists.Delete(7)},
      {"entries", lists.Entries(entries, 7)},
      {"get", lists.Get({}, size, 7, 0)},
      {"remove", lists.Remove(7, 0)},
      {"put", lists.Put(nullptr, 7, 0, abc)},
  };
  for (const Unknown& u : unknown) EXPECT_EQ(u.code, kNoSuchStringList) << u.operation;

  // Index 9 in a list of capacity 2 grows it to 16.
  ASSERT_EQ(lists.Put(nullptr, id, 9, abc), kResultOk);
  ASSERT_EQ(lists.Entries(entries, id), kResultOk);
  EXPECT_EQ(entries, (std::vector<Slot>{{9, 3}}));
  EXPECT_EQ(lists.Put(nullptr, id, 15, abc), kResultOk);
  EXPECT_EQ(lists.Get({}, size, id, 16), kNoStringListEntry);  // beyond the capacity
  // An empty value is refused rather than stored, so index 3 stays free and both reading and
  // removing it report no entry.
  EXPECT_EQ(lists.Put(nullptr, id, 3, {}), kStringListEntryRefused);
  EXPECT_EQ(lists.Get({}, size, id, 3), kNoStringListEntry);  // free
  EXPECT_EQ(lists.Remove(id, 3), kNoStringListEntry);
  Bytes out(2, 0);
  ASSERT_EQ(lists.Get(out, size, id, 9), kResultOk);
  // The size reported is that of the stored entry, not of the part copied, so a caller with too
  // small a buffer can tell how much room it needs.
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(out, (Bytes{'a', 'b'}));  // as much as fits
  ASSERT_EQ(lists.Remove(id, 9), kResultOk);
  EXPECT_EQ(lists.Get({}, size, id, 9), kNoStringListEntry);

  // With an out index: the lowest free entry, and at the capacity when all are used.
  std::uint32_t index = 0;
  for (std::uint32_t expected : {0u, 1u, 2u, 3u, 4u}) {
    // The index argument 77 has no effect when an out index is passed: the entry goes to 0 and the
    // list does not grow towards 77. The fifth put finds the four places used and takes index 4,
    // the old capacity.
    ASSERT_EQ(lists.Put(&index, second, 77, abc), kResultOk);
    EXPECT_EQ(index, expected);
  }
  for (std::uint32_t expected : {5u, 6u, 7u, 8u}) {  // the capacity became 8, then 16
    ASSERT_EQ(lists.Put(&index, second, 0, abc), kResultOk);
    EXPECT_EQ(index, expected);
  }
  // Freeing a place in the middle shows that the search starts from the bottom again: 2 is reused
  // although 9 is free as well.
  ASSERT_EQ(lists.Remove(second, 2), kResultOk);
  ASSERT_EQ(lists.Put(&index, second, 0, Bytes{0x78}), kResultOk);
  EXPECT_EQ(index, 2u);

  ASSERT_EQ(lists.Delete(id), kResultOk);
  EXPECT_EQ(lists.Delete(id), kNoSuchStringList);
  lists.DeleteAll();
  EXPECT_EQ(lists.Entries(entries, second), kNoSuchStringList);
  ASSERT_EQ(lists.Create(id, 2), kResultOk);
  EXPECT_EQ(id, 1u);  // the numbering starts again
}

// The value sits at both ends with six zeros between, so a record passes through a zero run when
// packed and a lost tail would show in the comparison.
Bytes Record(std::uint8_t first) { return {first, 0, 0, 0, 0, 0, 0, first}; }

TEST(DataQueuesTest, CapacityOrderAndRemoval) {
  DataQueues queues;
  std::uint32_t id = 0;
  EXPECT_EQ(queues.Create(id, 0, 8), kDataQueueRefused);
  EXPECT_EQ(queues.Create(id, 3, 0), kDataQueueRefused);
  ASSERT_EQ(queues.Create(id, 3, 8), kDataQueueOk);
  EXPECT_EQ(id, 1u);
  // Pushing to a full queue succeeds and drops the oldest record. After 1 to 5 the queue holds 3,
  // 4 and 5, and index 0 is the newest, so reading index i gives 5 - i.
  for (std::uint8_t i = 1; i <= 5; ++i) ASSERT_EQ(queues.Push(id, Record(i)), kDataQueueOk);
  std::uint32_t count = 0;
  ASSERT_EQ(queues.Length(count, id), kDataQueueOk);
  EXPECT_EQ(count, 3u);
  Bytes out(8);
  for (std::uint32_t index = 0; index < 3; ++index) {
    ASSERT_EQ(queues.Read(out, id, index), kDataQueueOk);
    EXPECT_EQ(out, Record(static_cast<std::uint8_t>(5 - index)));
  }
  EXPECT_EQ(queues.Read(out, id, 3), kDataQueueRefused);

  // The start index must name an existing record, even though the count may run past the end.
  EXPECT_EQ(queues.Remove(id, 3, 1), kDataQueueRefused);
  ASSERT_EQ(queues.Remove(id, 1, 0), kDataQueueOk);  // count 0 removes nothing
  ASSERT_EQ(queues.Length(count, id), kDataQueueOk);
  EXPECT_EQ(count, 3u);
  // Only two records lie from index 1 onwards, so a count of 10 is cut to those: 4 and 3 go, and
  // the newest, 5, stays.
  ASSERT_EQ(queues.Remove(id, 1, 10), kDataQueueOk);
  ASSERT_EQ(queues.Length(count, id), kDataQueueOk);
  EXPECT_EQ(count, 1u);
  ASSERT_EQ(queues.Read(out, id, 0), kDataQueueOk);
  EXPECT_EQ(out, Record(5));

  // The setting accepts 0 for plain and 1 for packed storage.
  EXPECT_EQ(queues.SetPacking(id, 2), kDataQueueRefused);
  struct Unknown {
    const char* operation;
    std::uint32_t result;
  };
  const Unknown unknown[] = {
      {"delete", queues.Delete(9)},        {"length", queues.Length(count, 9)},
      {"push", queues.Push(9, Record(1))}, {"read", queues.Read(out, 9, 0)},
      {"remove", queues.Remove(9, 0, 1)},  {"packing", queues.SetPacking(9, 0)},
  };
  for (const Unknown& u : unknown) EXPECT_EQ(u.result, kNoSuchDataQueue) << u.operation;

  // The ids go on counting after every queue was deleted.
  queues.DeleteAll();
  EXPECT_EQ(queues.Length(count, id), kNoSuchDataQueue);
  ASSERT_EQ(queues.Create(id, 1, 1), kDataQueueOk);
  // Unlike string lists, whose numbering restarts at 1 after DeleteAll, queue numbering carries
  // on, so an id kept from before the deletion does not come to mean a new queue.
  EXPECT_EQ(id, 2u);
}

// Each record is read back by the form it was stored in, whatever the queue's setting now.
TEST(DataQueuesTest, RecordsKeepTheirOwnPackingAcrossAChange) {
  DataQueues queues;
  std::uint32_t id = 0;
  ASSERT_EQ(queues.Create(id, 10, 300), kDataQueueOk);
  Bytes sparse(300, 0);
  // Nonzero bytes at the start, middle and end leave two long zero runs, 149 and 148 bytes, for
  // the packer to collapse.
  sparse[0] = 1, sparse[150] = 2, sparse[299] = 3;
  Bytes dense(300);
  // The bytes wrap modulo 256 and are zero just once, at i = 73, where 73 * 7 + 1 = 512. With no
  // run of zeros to gain from, packing this record has to carry it as literals.
  for (std::size_t i = 0; i < dense.size(); ++i) dense[i] = static_cast<std::uint8_t>(i * 7 + 1);
  ASSERT_EQ(queues.Push(id, sparse), kDataQueueOk);  // packed (the default)
  ASSERT_EQ(queues.SetPacking(id, 0), kDataQueueOk);
  ASSERT_EQ(queues.Push(id, dense), kDataQueueOk);  // as it is
  ASSERT_EQ(queues.SetPacking(id, 1), kDataQueueOk);
  ASSERT_EQ(queues.Push(id, dense), kDataQueueOk);  // packed again
  ASSERT_EQ(queues.SetPacking(id, 0), kDataQueueOk);
  // Newest first: the packed dense record, the plain one, then the packed sparse one. Packing is
  // off while they are read, so two of the three do not match the current setting.
  const Bytes expected[] = {dense, dense, sparse};
  for (std::uint32_t index = 0; index < 3; ++index) {
    Bytes out(300, 0xEE);
    ASSERT_EQ(queues.Read(out, id, index), kDataQueueOk);
    EXPECT_EQ(out, expected[index]) << index;
  }
}

HistoryRecord Message(const std::string& text) {
  HistoryRecord record;
  record.message = text;
  record.values[0] = static_cast<std::uint32_t>(text.size());
  return record;
}

// Checks the limit and order of the history, then that a record survives being written to the
// fixed-size block and parsed back by ReadHistoryBlock.
TEST(MessageHistoryTest, CapacityNewestFirstAndTheBlockForm) {
  MessageHistory history;
  EXPECT_EQ(history.Add(Message("lost")), kResultOk);  // capacity 0 keeps nothing
  EXPECT_EQ(history.Count(), 0u);

  history.Reset(2);
  for (const char* text : {"one", "two", "three"}) ASSERT_EQ(history.Add(Message(text)), kResultOk);
  ASSERT_EQ(history.Count(), 2u);
  Bytes block(kHistoryBlockSize, 0xEE);
  ASSERT_EQ(history.Get(block, 0, false), 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&block[kHistoryMessageField.offset]), "three");
  ASSERT_EQ(history.Get(block, 1, false), 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&block[kHistoryMessageField.offset]), "two");
  // The marker bytes show that a read past the oldest record returns 0 without writing to the
  // caller's block.
  std::fill(block.begin(), block.end(), 0xEE);
  EXPECT_EQ(history.Get(block, 2, false), 0u);
  EXPECT_EQ(block, Bytes(kHistoryBlockSize, 0xEE));  // untouched

  // Every field of a record comes back at its place in the block.
  HistoryRecord full;
  // Nine different numbers, so a value stored in the wrong slot would be noticed.
  for (std::uint32_t i = 0; i < 9; ++i) full.values[i] = 0x1000 + i;
  full.archive_name = "voice.arc";
  full.file_name = "v001.ogg";
  // The longest name accepted; one byte more is refused further down.
  full.name = std::string(31, 'n');
  full.message = "Hello.";
  full.reading_list = "he-ro";
  ASSERT_EQ(history.Add(full), kResultOk);
  ASSERT_EQ(history.Get(block, 0, true), 1u);
  const HistoryRecord back = ReadHistoryBlock(
      std::span<const std::uint8_t, kHistoryBlockSize>(block.data(), block.size()));
  EXPECT_EQ(back.values, full.values);
  EXPECT_EQ(back.archive_name, full.archive_name);
  EXPECT_EQ(back.file_name, full.file_name);
  EXPECT_EQ(back.name, full.name);
  EXPECT_EQ(back.message, full.message);
  EXPECT_EQ(back.reading_list, full.reading_list);

  // A name of 32 bytes is refused and nothing is added.
  HistoryRecord long_name = Message("x");
  long_name.name = std::string(32, 'n');
  EXPECT_EQ(history.Add(long_name), kHistoryNameTooLong);
  // The history is already full, so the count would be 2 even if the record had gone in. The read
  // that follows settles it: the newest message is still "Hello.", and the refusal did not disturb
  // the stored records.
  EXPECT_EQ(history.Count(), 2u);
  ASSERT_EQ(history.Get(block, 0, false), 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&block[kHistoryMessageField.offset]), "Hello.");

  // Setting a new capacity also empties the history, even when the new limit is larger than the
  // number of records held.
  history.Reset(5);
  EXPECT_EQ(history.Count(), 0u);
}

}  // namespace
}  // namespace kve

/*
 * Tests searching and sorting of fixed-size records and the shared memory blocks of the $7F
 * instruction group. The search and sort functions are first called directly with tables of cases,
 * then sorting and the blocks are driven by assembled programs through RunProgram. Those programs
 * keep their data in locals below the stack pointer and leave each status on the evaluation stack,
 * so one comparison of the whole stack checks values and order together.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "interpreter/instructions/record_search.h"
#include "interpreter/instructions/record_sort.h"
#include "tests/interpreter/program_runner.h"

namespace kve {
namespace {

using testing::EndsWith;
using testing::RunProgram;
using tools::Label;
using tools::Local;
using tools::ScriptAssembler;

// Makes an operand a std::int64_t explicitly, so that plain integers can be written in the operand
// lists of Emit.
std::int64_t I(std::int64_t v) { return v; }

// Copies each value in the machine's byte order; the expected results rely on little-endian, where
// 10 becomes 0A 00 00 00.
std::vector<std::uint8_t> Words(std::initializer_list<std::int32_t> values) {
  std::vector<std::uint8_t> bytes(values.size() * 4);
  std::size_t i = 0;
  for (std::int32_t v : values) std::memcpy(&bytes[4 * i++], &v, 4);
  return bytes;
}

TEST(RecordSearchTest, MatchesByFieldKind) {
  struct Case {
    std::string name;
    std::vector<std::uint8_t> table;  // records of stride bytes
    std::uint32_t stride;
    std::vector<std::uint8_t> key;
    // In these cases the low half of spec picks the field kind, and 0xFFFF there means a string
    // whose width is in the high half. Comparison 0 is equal, 1 different, 2 no common bit, 3
    // common bits, 4 less, 6 greater and 7 greater or equal, with the record on the left; 0x10000
    // added skips records whose field is zero.
    std::uint32_t spec, comparison;
    std::vector<std::uint32_t> expected;
  };
  // In the signed 8 case the bytes read as -2, 1, -1 and -128, so records 0 and 3 are below -1. In
  // the signed 16 case only the low half of each word is the field: -1, 32767 and -32768, of which
  // just record 1 is at least 0. Kinds without an order, invalid operations and strides narrower
  // than the field match nothing.
  const Case cases[] = {
      {"unsigned 32 less", Words({3, 10, 9, 11}), 4, Words({10}), 0x0002, 4, {0, 2}},
      {"signed 8 less than -1", {0xFE, 0x01, 0xFF, 0x80}, 1, {0xFF}, 0x0004, 4, {0, 3}},
      {"unsigned 8 greater", {0xFE, 0x01, 0xFF}, 1, {0x7F}, 0x0000, 6, {0, 2}},
      {"8-byte string equal",
       {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'i'},
       8,
       {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'},
       0x0008FFFF,
       0,
       {0}},
      {"string never ordered", {'a', 'b'}, 1, {'z'}, 0x0001FFFF, 4, {}},
      {"skip zero fields", Words({0, 5, 0}), 4, Words({0}), 0x0002, 0x10000 | 0, {}},
      {"equal without the skip flag", Words({0, 5, 0}), 4, Words({0}), 0x0002, 0, {0, 2}},
      {"bits in common", Words({1, 2, 3, 4}), 4, Words({1}), 0x0002, 3, {0, 2}},
      {"no bit in common", Words({1, 2, 3, 4}), 4, Words({1}), 0x0002, 2, {1, 3}},
      {"string common bits", {0x01, 0x00, 0x00, 0x02}, 2, {0x00, 0x02}, 0x0002FFFF, 3, {1}},
      {"signed 16 ge", Words({-1, 0x7FFF, 0x8000}), 4, {0x00, 0x00}, 0x0005, 7, {1}},
      {"64-bit fields have no order", Words({1, 0, 2, 0}), 8, Words({5, 0}), 0x0003, 4, {}},
      {"different", Words({7, 8, 7}), 4, Words({7}), 0x0002, 1, {1}},
      {"unknown operation", Words({7}), 4, Words({7}), 0x0002, 9, {}},
      {"stride below the width", Words({7, 7}), 2, Words({7}), 0x0002, 0, {}},
      {"width 0", Words({7}), 4, Words({7}), 0x0000FFFF, 0, {}},
  };
  for (const Case& c : cases) {
    const std::uint32_t count = static_cast<std::uint32_t>(c.table.size() / c.stride);
    // The filler shows up in the comparison if FilterRecords counts a match without writing its
    // index.
    std::vector<std::uint32_t> indices(8, 0xEEEE);
    const std::uint32_t n =
        FilterRecords(indices, c.table, count, c.stride, c.key, c.spec, c.comparison);
    indices.resize(n);
    EXPECT_EQ(indices, c.expected) << c.name;
    // FindRecord must agree with the filter: the first index of its list, or -1 when the list is
    // empty.
    EXPECT_EQ(FindRecord(c.table, count, c.stride, c.key, c.spec, c.comparison),
              c.expected.empty() ? -1 : static_cast<std::int32_t>(c.expected[0]))
        << c.name;
  }
  std::uint32_t width = 0, code = 0;
  // A string of width 0 is invalid, whereas 0x0007 is a valid kind of 8 bytes.
  EXPECT_EQ(ParseFieldSpec(width, &code, 0x0000FFFF), kInvalidFieldSpec);
  EXPECT_EQ(ParseFieldSpec(width, &code, 0x0007), 0u);
  EXPECT_EQ(width, 8u);
}

// A count larger than the memory holds searches only the records inside it.
TEST(RecordSearchTest, NeverReadsPastTheMemory) {
  const std::vector<std::uint8_t> table = Words({1, 2, 3});
  const std::vector<std::uint8_t> key = Words({3});
  std::vector<std::uint32_t> indices(100);
  // Ten bytes hold two whole records, 1 and 2; the 3 is cut off and must not be found, though the
  // count claims 1000.
  EXPECT_EQ(FindRecord(std::span(table).first(10), 1000, 4, key, 0x0002, 0), -1);
  EXPECT_EQ(FindRecord(table, 1000, 4, key, 0x0002, 0), 2);
  // Comparison 5 accepts equal as well as smaller fields, so 1, 2 and 3 all match the key 3.
  EXPECT_EQ(FilterRecords(indices, table, 1000, 4, key, 0x0002, 5), 3u);
  EXPECT_EQ(FindRecord(table, 0, 4, key, 0x0002, 0), -1);
  // The key must hold the field's width.
  EXPECT_EQ(FindRecord(table, 3, 4, std::span(key).first(2), 0x0002, 0), -1);
  // Only as many indices as there is room for are written.
  EXPECT_EQ(FilterRecords(std::span(indices).first(2), table, 3, 4, key, 0x0002, 5), 2u);
}

TEST(RecordSortTest, SortsByKeyAndMode) {
  struct Case {
    std::string name;
    std::vector<std::int32_t> records;  // one word per record unless size says otherwise
    // Offset is the key's byte position in the record. Mode sets key width and direction: here 0
    // is signed 8 ascending, 3 signed 16 descending, 4 and 5 signed 32 ascending and descending.
    std::uint32_t size, offset, mode;
    std::uint32_t result;
    std::vector<std::int32_t> expected;
  };
  // The single record comes with the invalid mode 9 and still gives kTooFewRecords, so the count
  // is checked before the mode. A 4-byte key at offset 2 would end at byte 6 of a 4-byte record.
  // With offset 1 the keys are 1, -1 and 2, which puts 0xFF00 first.
  const Case cases[] = {
      {"one record", {5}, 4, 0, 9, kTooFewRecords, {5}},
      {"mode above 5", {5, 4, 3, 2, 1}, 4, 0, 6, kUnknownSortMode, {5, 4, 3, 2, 1}},
      {"key outside the record", {5, 4}, 4, 2, 4, kKeyOutsideRecord, {5, 4}},
      {"signed 32 ascending", {0x7FFFFFFF, -1, 0}, 4, 0, 4, kRecordsSorted, {-1, 0, 0x7FFFFFFF}},
      {"signed 32 descending", {1, 3, 2}, 4, 0, 5, kRecordsSorted, {3, 2, 1}},
      {"signed 8 keys at offset 1",
       {0x0100, 0xFF00, 0x0200},
       4,
       1,
       0,
       kRecordsSorted,
       {0xFF00, 0x0100, 0x0200}},
      {"signed 16 descending", {0x8000, 0x7FFF, 0}, 4, 0, 3, kRecordsSorted, {0x7FFF, 0, 0x8000}},
      {"two-word records keep their payload",
       {2, 20, 1, 10},
       8,
       0,
       4,
       kRecordsSorted,
       {1, 10, 2, 20}},
  };
  for (const Case& c : cases) {
    // Sorting works in place, so it gets a copy; for the refused cases the expected list equals
    // the input, which proves nothing was moved.
    std::vector<std::int32_t> records = c.records;
    const std::uint32_t count = static_cast<std::uint32_t>(records.size() * 4 / c.size);
    const std::uint32_t result =
        SortRecords({reinterpret_cast<std::uint8_t*>(records.data()), records.size() * 4}, count,
                    c.size, c.offset, c.mode);
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(records, c.expected) << c.name;
  }
}

TEST(Group7FInstructionsTest, SortThroughTheInstruction) {
  const auto outcome = RunProgram(
      [](ScriptAssembler& s) {
        const std::int32_t values[] = {30, -10, 20};
        // Distances 12, 8 and 4 below SP are rising addresses, so the three locals form one array
        // starting at SP - 12.
        for (std::uint32_t i = 0; i < 3; ++i) {
          s.Emit("push_i8", {I(values[i])}).Emit("store_local", {Local{2, 12 - 4 * i}});
        }
        s.Emit("push_stack_pointer", {I(12)});
        // Count 3, record size 4, key offset 0, mode 4, in the same order as the arguments of
        // SortRecords.
        s.PushVarList(std::vector<std::int32_t>{3, 4, 0, 4});
        s.Emit("sort_records");
        for (std::uint32_t d : {12u, 8u, 4u}) s.Emit("push_local", {Local{2, d}});
      },
      12);
  EXPECT_EQ(outcome.stack,
            (std::vector<std::uint32_t>{0, static_cast<std::uint32_t>(-10), 20, 30}));
}

TEST(Group7FInstructionsTest, SharedBlocks) {
  // Handles are kept in locals: data block at SP - 4, text block at SP - 8.
  const auto outcome = RunProgram(
      [](ScriptAssembler& s) {
        // The block has 8 bytes. The create instruction stores the handle through the pointer it
        // is given and pushes only a status.
        s.Emit("push_stack_pointer", {I(4)}).Emit("push_i8", {I(8)}).Emit("block_create");
        s.Emit("push_local", {Local{2, 4}}).Emit("block_size");
        // write 4 bytes of the local at SP - 16 at offset 2
        s.Emit("push_i32", {I(0x44332211)}).Emit("store_local", {Local{2, 16}});
        s.Emit("push_local", {Local{2, 4}}).Emit("push_i8", {I(2)});
        // The block now holds 11 22 33 44 from offset 2 on. The operands are handle, offset,
        // source and count.
        s.Emit("push_stack_pointer", {I(16)}).Emit("push_i8", {I(4)}).Emit("block_write");
        // offset not below the size, and a range running past the end
        s.Emit("push_local", {Local{2, 4}}).Emit("push_i8", {I(8)});
        s.Emit("push_stack_pointer", {I(16)}).Emit("push_i8", {I(1)}).Emit("block_write");
        s.Emit("push_local", {Local{2, 4}}).Emit("push_i8", {I(6)});
        s.Emit("push_stack_pointer", {I(16)}).Emit("push_i8", {I(4)}).Emit("block_write");
        // read back from offset 3
        s.Emit("push_stack_pointer", {I(20)}).Emit("push_local", {Local{2, 4}});
        s.Emit("push_i8", {I(3)}).Emit("push_i8", {I(4)}).Emit("block_read");
        s.Emit("push_local", {Local{2, 20}});
        // append with pos -1 and with pos = size
        s.Emit("push_local", {Local{2, 4}}).Emit("push_i8", {I(-1)});
        s.Emit("push_stack_pointer", {I(16)}).Emit("push_i8", {I(2)}).Emit("block_insert");
        s.Emit("push_local", {Local{2, 4}}).Emit("push_i8", {I(10)});
        s.Emit("push_stack_pointer", {I(16)}).Emit("push_i8", {I(2)}).Emit("block_insert");
        s.Emit("push_local", {Local{2, 4}}).Emit("block_size");
        s.Emit("push_local", {Local{2, 4}}).Emit("push_i8", {I(3)}).Emit("block_resize");
        s.Emit("push_local", {Local{2, 4}}).Emit("block_size");
        // text blocks: the data instructions do not take them
        s.Emit("push_stack_pointer", {I(8)}).Emit("push_i8", {I(0)}).Emit("text_create");
        // The handle is valid but of the other kind, so the size is 0xFFFFFFFF and the delete
        // gives 1. The text block survives that, as the insert and text_delete after it succeed.
        s.Emit("push_local", {Local{2, 8}}).Emit("block_size");
        s.Emit("push_local", {Local{2, 8}}).Emit("block_delete");
        s.Emit("push_local", {Local{2, 8}}).Emit("push_i8", {I(0)});
        s.Emit("push_stack_pointer", {I(24)}).Emit("text_insert");
        s.Emit("push_local", {Local{2, 8}}).Emit("text_delete");
        s.Emit("push_local", {Local{2, 4}}).Emit("block_delete");
        // The local still holds the old handle; deleting it again gives status 1 and no fatal
        // exit.
        s.Emit("push_local", {Local{2, 4}}).Emit("block_delete");
      },
      24);
  // Checked first because a fatal exit would cut the stack short and hide the cause behind a long
  // list of differences.
  ASSERT_EQ(outcome.fatal_message, "");
  const std::vector<std::uint32_t> expected = {
      0, 8,               // create, size
      0, 2,          3,   // writes
      0, 0x00443322,      // read of 3 bytes... 4 bytes from offset 3: 22 33 44 00
      0, 0,          12,  // two appends, size
      0, 3,               // resize, size
      0, 0xFFFFFFFF,      // text create, size of a text handle
      1,                  // deleting it as a data block
      0,                  // insert into the empty text at 0
      0,                  // text delete
      0, 1,               // data delete twice
  };
  EXPECT_EQ(outcome.stack, expected);
}

TEST(Group7FInstructionsTest, UndefinedSubOpcodeIsFatal) {
  // The message is compared at its end only, since the report may have other text before it.
  const auto outcome = RunProgram([](ScriptAssembler& s) { s.EmitGroup(0x7F, 0x87); });
  EXPECT_TRUE(EndsWith(outcome.fatal_message, "未定義のシステム制御命令 $7F87 を検出しました"))
      << outcome.fatal_message;
}

}  // namespace
}  // namespace kve

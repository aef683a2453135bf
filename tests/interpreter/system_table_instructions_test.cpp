// Keyed lists ($80D0-$80D4), string tables ($80D8-$80DE) and record searches ($81B8, $81B9)
// run from scripts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "interpreter/services/keyed_lists.h"
#include "interpreter/services/string_tables.h"
#include "tests/interpreter/program_runner.h"
#include "tests/interpreter/system_test_support.h"

namespace kve {
namespace {

using testing::EndsWith;
using testing::PutText;
using testing::PutWords;
using testing::RunProgram;
using testing::SaveData;
using testing::System;
using testing::System81;
using testing::TextAt;
using testing::WordAt;
using Words = std::vector<std::uint32_t>;

const std::string kInvalidPointer = "にアクセスしようとしました";

class TableInstructionsTest : public ::testing::Test {
 protected:
  TableInstructionsTest() {
    testing::ClearSaveData();
    DeleteAllKeyedLists();
    DeleteAllStringTables(false);
  }
  ~TableInstructionsTest() override {
    DeleteAllKeyedLists();
    DeleteAllStringTables(false);
  }
};

TEST_F(TableInstructionsTest, KeyedListsByKeyAndByPosition) {
  PutWords(0x100, {0xDEADBEEF});
  const std::uint32_t a = PutText(0x3000, "a");
  const std::uint32_t b = PutText(0x3010, "b");
  const std::uint32_t missing = PutText(0x3020, "zz");
  PutWords(0x400, {1, 11}), PutWords(0x408, {2, 22}), PutWords(0x410, {3, 33});
  const auto outcome = RunProgram([&](auto& s) {
    System(s, 0xD0, {0x100, 1});        // record size 1: refused, no id
    System(s, 0xD0, {0x104, 8});        // id 1
    System(s, 0xD2, {1, b, 0x400});     //
    System(s, 0xD2, {1, a, 0x408});     //
    System(s, 0xD2, {1, b, 0x410});     // b keeps its place, with the new record
    System(s, 0xD4, {0x500, 1, 0, 0});  // no key, position 0: the oldest key's record
    System(s, 0xD4, {0x508, 1, a, 0});  //
    System(s, 0xD3, {1, missing});      //
    System(s, 0xD3, {1, a});            //
    System(s, 0xD4, {0x510, 1, a, 0});  //
    System(s, 0xD4, {0x510, 1, 0, 1});  // only one key is left
    System(s, 0xD2, {5, a, 0x400});     // no such list
    System(s, 0xD4, {0x510, 5, a, 0});  //
    System(s, 0xD1, {5});               //
    System(s, 0xD1, {1});               //
    System(s, 0xD0, {0x108, 2});        //
  });
  ASSERT_EQ(outcome.fatal_message, "");
  EXPECT_EQ(outcome.stack, (Words{0x80000001, 0, 0, 0, 0, 0, 0, 0x80000003, 0, 0x80000003,
                                  0x80000003, 0x80000002, 0x80000002, 0x80000002, 0, 0}));
  EXPECT_EQ(WordAt(0x100), 0xDEADBEEF);
  EXPECT_EQ(WordAt(0x104), 1u);
  EXPECT_EQ(WordAt(0x500), 3u);
  EXPECT_EQ(WordAt(0x504), 33u);
  EXPECT_EQ(WordAt(0x508), 2u);
  EXPECT_EQ(WordAt(0x510), 0u);  // nothing written for a missing key
  EXPECT_EQ(WordAt(0x108), 2u);

  // Once every list is gone, ids start from 1 again.
  DeleteAllKeyedLists();
  EXPECT_EQ(RunProgram([](auto& s) { System(s, 0xD0, {0x104, 4}); }).stack, Words{0});
  EXPECT_EQ(WordAt(0x104), 1u);
}

TEST_F(TableInstructionsTest, StringTablesAddReplaceReadAndPack) {
  const std::uint32_t one = PutText(0x3000, "one");
  const std::uint32_t system = PutText(0x3010, "sys");
  std::memcpy(SaveData().data() + 0x3100, "x\0x\0yz\0", 7);
  const auto outcome = RunProgram([&](auto& s) {
    System(s, 0xDC, {5, one});        // 0
    System(s, 0xDC, {5, one});        // 0 again
    System(s, 0xD9, {5});             // 1
    System(s, 0xDA, {6, 3, 0x3100});  // duplicates kept
    System(s, 0xD9, {6});             // 3
    System(s, 0xDD, {0x200, 6, 2});   // "yz"
    System(s, 0xDE, {0x210, 6, 2});   // 2
    System(s, 0xDD, {0x200, 6, -1});  //
    System(s, 0xDD, {0x200, 6, 3});   //
    System(s, 0xDD, {0x200, 9, 0});   //
    System(s, 0xDB, {0, 6});          // the size alone
    System(s, 0xDB, {0x300, 6});      //
    System(s, 0xDA, {6, 0, 0});       // deleted only
    System(s, 0xD9, {6});             //
    System(s, 0x84, {system});        //
    System(s, 0xD8);                  // all but the system list
    System(s, 0xD9, {5});             //
    System(s, 0x85, {system});        //
  });
  ASSERT_EQ(outcome.fatal_message, "");
  EXPECT_EQ(outcome.stack,
            (Words{0, 0, 1, 1, 3, 0, 0, 0x80000002, 0x80000002, 0x80000001, 7, 7, 1, 0, 1, 0, 1}));
  EXPECT_EQ(TextAt(0x200), "yz");
  EXPECT_EQ(WordAt(0x210), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(SaveData().data() + 0x300), 7),
            std::string("x\0x\0yz\0", 7));

  // Texts that run out of the script's memory are the invalid-pointer error.
  const auto edge = static_cast<std::uint32_t>(SaveData().size() - 2);
  std::memcpy(SaveData().data() + edge, "ab", 2);
  const auto past = RunProgram([edge](auto& s) { System(s, 0xDA, {7, 1, edge}); });
  EXPECT_TRUE(EndsWith(past.fatal_message, kInvalidPointer)) << past.fatal_message;
}

TEST_F(TableInstructionsTest, RecordSearchesByValueAndByBytes) {
  // Four records of 12 bytes: a u32 value, then an 8-byte name.
  const std::uint32_t values[] = {3, 12, 9, 10};
  const char* names[] = {"alpha", "bravo", "charlie", "bravo"};
  for (std::uint32_t i = 0; i < 4; ++i) {
    PutWords(0x800 + i * 12, {values[i]});
    std::memset(SaveData().data() + 0x804 + i * 12, 0, 8);
    std::memcpy(SaveData().data() + 0x804 + i * 12, names[i], std::strlen(names[i]));
  }
  std::memset(SaveData().data() + 0x900, 0, 8);
  std::memcpy(SaveData().data() + 0x900, "bravo", 5);
  PutWords(0xA00, {0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE});
  const auto outcome = RunProgram([](auto& s) {
    System81(s, 0xB8, {0x800, 4, 12, 10, 2, 4});              // u32 below 10: record 0
    System81(s, 0xB9, {0xA00, 0x800, 4, 12, 10, 2, 4});       // 0 and 2
    System81(s, 0xB8, {0x804, 4, 12, 0x900, 0x0008FFFF, 0});  // the bytes at the key: 1
    System81(s, 0xB9, {0xA08, 0x804, 4, 12, 0x900, 0x0008FFFF, 0});
    System81(s, 0xB8, {0x804, 4, 12, 0x900, 0x0000FFFF, 0});  // no width: none
    System81(s, 0xB8, {0x800, 4, 12, 99, 2, 0});              //
  });
  ASSERT_EQ(outcome.fatal_message, "");
  EXPECT_EQ(outcome.stack, (Words{0, 2, 1, 2, 0xFFFFFFFF, 0xFFFFFFFF}));
  EXPECT_EQ(WordAt(0xA00), 0u);
  EXPECT_EQ(WordAt(0xA04), 2u);
  EXPECT_EQ(WordAt(0xA08), 1u);
  EXPECT_EQ(WordAt(0xA0C), 3u);

  // A table whose last field lies beyond the script's memory is the invalid-pointer error.
  const auto edge = static_cast<std::uint32_t>(SaveData().size() - 12);
  const auto past = RunProgram([edge](auto& s) { System81(s, 0xB8, {edge, 2, 12, 0, 2, 0}); });
  EXPECT_TRUE(EndsWith(past.fatal_message, kInvalidPointer)) << past.fatal_message;
}

}  // namespace
}  // namespace kve

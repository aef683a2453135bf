// The message history and the data queues ($8090-$809F) against a stand-in for the stores, the
// history-record form, script events and the independent procedures ($80A0-$80AF).
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "interpreter/services/history_record.h"
#include "interpreter/services/independent_procedures.h"
#include "interpreter/services/script_data_stores.h"
#include "interpreter/services/script_events.h"
#include "tests/interpreter/program_runner.h"
#include "tests/interpreter/system_test_support.h"

namespace kve {
namespace {

using testing::EndsWith;
using testing::PutText;
using testing::RunProgram;
using testing::SaveData;
using testing::System;
using testing::TextAt;
using testing::WordAt;
using Words = std::vector<std::uint32_t>;

// Records what the handlers hand over and answers with canned records and queues.
class StoresForTest : public ScriptDataStores {
 public:
  // Registers this object in the global slot the instructions use, and the destructor clears it
  // again. Only one may live at a time, since the destructor sets null and does not put back an
  // earlier registration.
  StoresForTest() { SetScriptDataStores(this); }
  ~StoresForTest() override { SetScriptDataStores(nullptr); }

  void ResetHistory(std::uint32_t capacity) override { reset_capacity = capacity; }
  std::uint32_t GetHistoryCount() override { return static_cast<std::uint32_t>(history.size()); }
  ResultCode AddHistoryRecord(const HistoryRecord& record) override {
    history.insert(history.begin(), record);
    return kResultOk;
  }
  // Returns the number of records written. On 0 the block stays untouched, and the read
  // instructions $8095 and $8097 end the script with the invalid-index message.
  std::uint32_t GetHistoryRecord(std::span<std::uint8_t> out, std::uint32_t index,
                                 bool with_reading_list) override {
    if (index >= history.size()) return 0;
    WriteHistoryBlock(out, history[index], with_reading_list);
    return 1;
  }
  // Knows one queue, with the fixed id 7. The size is kept for GetDataQueueRecordSize, because a
  // push or read names only the queue and not a length.
  std::uint32_t CreateDataQueue(std::uint32_t& id, std::uint32_t, std::uint32_t size) override {
    record_size = size;
    id = 7;
    return kDataQueueOk;
  }
  std::uint32_t GetDataQueueRecordSize(std::uint32_t& size, std::uint32_t id) override {
    size = record_size;
    return id == 7 ? kDataQueueOk : kNoSuchDataQueue;
  }
  std::uint32_t PushDataQueueRecord(std::uint32_t, std::span<const std::uint8_t> record) override {
    pushed.assign(record.begin(), record.end());
    return kDataQueueOk;
  }
  // Fills whatever length it is given, so the extent of the 0x5A bytes in script memory shows how
  // long a span the instruction passed.
  std::uint32_t ReadDataQueueRecord(std::span<std::uint8_t> out, std::uint32_t,
                                    std::uint32_t) override {
    std::memset(out.data(), 0x5A, out.size());
    return kDataQueueOk;
  }

  std::uint32_t reset_capacity = 0;
  std::vector<HistoryRecord> history;  // newest first
  std::uint32_t record_size = 0;
  std::vector<std::uint8_t> pushed;
};

// Pins the byte layout of a history block. The first value sits alone at 0x000 and the other eight
// follow from 0x040, so value i (i >= 1) is at 0x040 + 4 * (i - 1), which puts value 8 at 0x05C.
TEST(HistoryRecordTest, FormOffsets) {
  HistoryRecord record;
  for (std::uint32_t i = 0; i < 9; ++i) record.values[i] = 100 + i;
  record.archive_name = "voice.arc";
  record.name = "Alice";
  record.message = "Hello.";
  record.reading_list = "reading";
  // The 0xEE fill makes both outcomes visible: bytes the writer clears turn to 0, and bytes it
  // leaves alone keep 0xEE.
  std::vector<std::uint8_t> block(kHistoryBlockSize, 0xEE);
  WriteHistoryBlock(block, record, false);
  auto word = [&](std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, &block[at], 4);
    return v;
  };
  auto text = [&](std::size_t at) { return std::string(reinterpret_cast<char*>(&block[at])); };
  EXPECT_EQ(word(0x000), 100u);
  EXPECT_EQ(word(0x004), 0u);  // unused bytes are cleared
  EXPECT_EQ(word(0x040), 101u);
  EXPECT_EQ(word(0x05C), 108u);
  EXPECT_EQ(text(0x0A0), "voice.arc");
  EXPECT_EQ(text(0x0C0), "");  // no file name
  EXPECT_EQ(text(0x0E0), "Alice");
  EXPECT_EQ(text(0x100), "Hello.");
  EXPECT_EQ(block[0x200], 0xEE);  // no reading list asked for: left alone
  // Must come before the block is read back: until now the reading list field still holds the fill
  // bytes and has no terminator.
  WriteHistoryBlock(block, record, true);
  EXPECT_EQ(text(0x200), "reading");

  const HistoryRecord back = ReadHistoryBlock(
      std::span<const std::uint8_t, kHistoryBlockSize>(block.data(), kHistoryBlockSize));
  EXPECT_EQ(back.values, record.values);
  EXPECT_EQ(back.archive_name, record.archive_name);
  EXPECT_EQ(back.file_name, std::nullopt);  // empty counts as absent
  EXPECT_EQ(back.message, "Hello.");
  EXPECT_EQ(back.reading_list, "reading");
}

TEST(HistoryInstructionTest, AddAndReadRecords) {
  StoresForTest stores;
  const std::uint32_t archive = PutText(0x3000, "a.arc");
  const std::uint32_t message = PutText(0x3020, "Good morning.");
  const std::uint32_t name = PutText(0x3040, std::string(31, 'n'));  // the longest name
  const auto outcome = RunProgram([&](auto& a) {
    System(a, 0x90, {50});
    // Thirteen operands: nine values, then the archive, file, name and message addresses. Address
    // 0 for the file means no file name, which arrives in the record as nullopt.
    System(a, 0x94, {1, 2, 3, 4, 5, 6, 7, 8, 9, archive, 0, name, message});
    System(a, 0x91);
    System(a, 0x95, {0x1000, 0});
    System(a, 0x91);
  });
  // $8090 and $8094 push nothing; the three words are the count, the result of the read and the
  // count again, unchanged by the read.
  EXPECT_EQ(outcome.stack, (Words{1, 1, 1})) << outcome.fatal_message;
  EXPECT_EQ(stores.reset_capacity, 50u);
  ASSERT_EQ(stores.history.size(), 1u);
  const HistoryRecord& record = stores.history[0];
  EXPECT_EQ(record.values[0], 1u);
  EXPECT_EQ(record.values[8], 9u);
  EXPECT_EQ(record.file_name, std::nullopt);
  EXPECT_EQ(record.reading_list, std::nullopt);
  EXPECT_EQ(WordAt(0x1000), 1u);
  EXPECT_EQ(WordAt(0x1040), 2u);
  EXPECT_EQ(TextAt(0x10A0), "a.arc");
  EXPECT_EQ(TextAt(0x1100), "Good morning.");

  // A record in the form, reading list included, and read back whole.
  std::memset(SaveData().data() + 0x1400, 0, kHistoryBlockSize);
  PutText(0x1400 + 0x100, "From the form.");
  PutText(0x1400 + 0x200, std::string(511, 'r'));
  const auto form = RunProgram([](auto& a) {
    System(a, 0x96, {0x1400});
    System(a, 0x97, {0x1800, 0});
  });
  EXPECT_EQ(form.stack, Words{1}) << form.fatal_message;
  ASSERT_EQ(stores.history.size(), 2u);
  EXPECT_EQ(stores.history[0].message, "From the form.");
  EXPECT_EQ(TextAt(0x1800 + 0x200), std::string(511, 'r'));

  // Reading without the reading list needs only the first 0x200 bytes of memory.
  const std::uint32_t last = static_cast<std::uint32_t>(SaveData().size() - 0x200);
  // Index 1 is the record added first, since the form's record took index 0. The block starts at
  // size - 0x200 and so ends exactly at the end of memory.
  EXPECT_EQ(RunProgram([&](auto& a) { System(a, 0x95, {last, 1}); }).stack, Words{1});
}

// Each text is one character over its limit, 32 against 31 or 256 against 255 (512 against 511 for
// the reading list), and the run must end with that field's message before a record reaches the
// stores.
TEST(HistoryInstructionTest, TextsTooLongAndIndexesOutOfRangeAreFatal) {
  StoresForTest stores;
  const std::uint32_t ok = PutText(0x3000, "ok");
  const std::uint32_t text32 = PutText(0x3100, std::string(32, 'x'));
  const std::uint32_t text256 = PutText(0x3200, std::string(256, 'm'));
  struct Case {
    std::string name;
    std::vector<std::int64_t> strings;  // archive, file, name, message
    std::string message;
  };
  const Case given[] = {
      {"archive", {text32, ok, ok, ok}, "指定されたアーカイブ名は31文字を超えています"},
      {"file", {ok, text32, ok, ok}, "指定されたファイル名は31文字を超えています"},
      {"name", {ok, ok, text32, ok}, "指定された名前は31文字を超えています"},
      {"message", {ok, ok, ok, text256}, "指定されたメッセージは255文字を超えています"},
  };
  for (const Case& c : given) {
    const auto outcome = RunProgram([&](auto& a) {
      // c.strings holds only the four addresses, so the nine values go onto the stack first to
      // make up the thirteen operands of $8094.
      for (int i = 0; i < 9; ++i) a.Emit("push_i32", {std::int64_t{i}});
      System(a, 0x94, c.strings);
    });
    EXPECT_TRUE(EndsWith(outcome.fatal_message, c.message)) << c.name << outcome.fatal_message;
  }
  EXPECT_TRUE(stores.history.empty());

  // In the form a text fills its whole field.
  struct FormCase {
    std::size_t offset, size;
    std::string message;
  };
  const FormCase form[] = {
      {0x0A0, 32, "アーカイブ名が31文字を超えています"},
      {0x0C0, 32, "ファイル名が31文字を超えています"},
      {0x0E0, 32, "名前が31文字を超えています"},
      {0x100, 256, "メッセージが255文字を超えています"},
      {0x200, 512, "読み仮名リストが511文字を超えています"},
  };
  for (const FormCase& c : form) {
    std::memset(SaveData().data() + 0x1000, 0, kHistoryBlockSize);
    // Filling the field to its last byte leaves no room for the terminator: 32 bytes of 'y' are a
    // 32-character text. The clearing before it removes the previous case, so just one field is
    // too long.
    std::memset(SaveData().data() + 0x1000 + c.offset, 'y', c.size);
    const auto outcome = RunProgram([](auto& a) { System(a, 0x96, {0x1000}); });
    EXPECT_TRUE(EndsWith(outcome.fatal_message, c.message)) << c.message << outcome.fatal_message;
  }
  EXPECT_TRUE(stores.history.empty());

  for (std::uint8_t sub : {0x95, 0x97}) {
    const auto outcome = RunProgram([sub](auto& a) { System(a, sub, {0x1000, 0}); });
    EXPECT_TRUE(
        EndsWith(outcome.fatal_message, "無効なヒストリインデックス [ 0 ] が指定されました"))
        << outcome.fatal_message;
  }
}

// No double is declared, so the instructions run with no stores registered. $8094 neither fails
// nor pushes a word; the others push a count of 0, 2 for creating a queue and 1 for the remaining
// queue instructions.
TEST(HistoryInstructionTest, WithoutStoresNothingIsKept) {
  const std::uint32_t message = PutText(0x3000, "m");
  const auto outcome = RunProgram([&](auto& a) {
    System(a, 0x94, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, message});
    System(a, 0x91);
    System(a, 0x98, {0x100, 4, 16});
    System(a, 0x99, {1});
    System(a, 0x9A, {0x100, 1});
    System(a, 0x9C, {1, 0x200});
    System(a, 0x9D, {0x200, 1, 0});
    System(a, 0x9E, {1, 0, 1});
    System(a, 0x9F, {1, 0});
  });
  EXPECT_EQ(outcome.stack, (Words{0, 2, 1, 1, 1, 1, 1, 1})) << outcome.fatal_message;
}

// A push copies and a read fills exactly one record of the queue's size.
TEST(QueueInstructionTest, RecordsHaveTheQueuesSize) {
  StoresForTest stores;
  testing::ClearSaveData();
  PutText(0x200, "abcdef");
  const auto outcome = RunProgram([](auto& a) {
    System(a, 0x98, {0x100, 4, 6});
    System(a, 0x9C, {7, 0x200});
    System(a, 0x9D, {0x300, 7, 0});
    System(a, 0x9C, {8, 0x200});
  });
  EXPECT_EQ(outcome.stack, (Words{0, 0, 0, 1})) << outcome.fatal_message;
  EXPECT_EQ(WordAt(0x100), 7u);
  EXPECT_EQ(std::string(stores.pushed.begin(), stores.pushed.end()), "abcdef");
  EXPECT_EQ(SaveData()[0x305], 0x5A);
  EXPECT_EQ(SaveData()[0x306], 0);

  // A record that runs past the script's memory is the invalid-pointer error.
  const std::uint32_t edge = static_cast<std::uint32_t>(SaveData().size() - 4);
  const auto past = RunProgram([edge](auto& a) { System(a, 0x9C, {7, edge}); });
  EXPECT_FALSE(past.fatal_message.empty());
}

// $80A0 pushes 0 when no event waits and 1 when it has written one; $80A1 pushes nothing. The
// event takes three words: its kind, then the two values. Clearing first matters because the
// events live outside the test.
TEST(EventInstructionTest, ScriptEventsRoundTrip) {
  ClearScriptEvents();
  const auto outcome = RunProgram([](auto& a) {
    System(a, 0xA0, {0x100});
    System(a, 0xA1, {11, 22});
    System(a, 0xA0, {0x100});
  });
  EXPECT_EQ(outcome.stack, (Words{0, 1}));
  EXPECT_EQ(WordAt(0x100), kScriptEventFromScript);
  EXPECT_EQ(WordAt(0x104), 11u);
  EXPECT_EQ(WordAt(0x108), 22u);
}

// Knows one procedure, id 3, and is registered for its lifetime in the same way as StoresForTest.
// A return of false stands for an unknown id.
class ProceduresForTest : public IndependentProcedures {
 public:
  ProceduresForTest() { SetIndependentProcedures(this); }
  ~ProceduresForTest() override { SetIndependentProcedures(nullptr); }
  bool SetActive(std::uint32_t id, std::uint32_t on) override {
    if (id != 3) return false;
    active = on;
    return true;
  }
  bool GetActive(std::uint32_t id, std::uint32_t& out) override {
    out = active;
    return id == 3;
  }
  bool QueueMessage(std::uint32_t id, std::span<const std::uint32_t> words) override {
    if (id != 3) return false;
    message.assign(words.begin(), words.end());
    return true;
  }
  std::uint32_t active = 0;
  std::vector<std::uint32_t> message;
};

// The first program runs with nothing registered, and each instruction pushes 0. The double must
// therefore be declared after it.
TEST(EventInstructionTest, IndependentProcedures) {
  const auto none = RunProgram([](auto& a) {
    System(a, 0xA8, {3, 1});
    System(a, 0xA9, {0x100, 3});
    System(a, 0xAC, {3, 1, 0x200});
  });
  EXPECT_EQ(none.stack, (Words{0, 0, 0}));

  ProceduresForTest procedures;
  testing::PutWords(0x200, {5, 6});
  const auto outcome = RunProgram([](auto& a) {
    System(a, 0xA8, {3, 5});  // read back as stored
    System(a, 0xA9, {0x100, 3});
    System(a, 0xAC, {3, 2, 0x200});
    // The script still gets 1 for 257 words, but the message stays {5, 6} from the line before, so
    // QueueMessage was not reached.
    System(a, 0xAC, {3, 257, 0x200});  // nothing queued
    System(a, 0xAC, {4, 1, 0x200});
    System(a, 0xAF, {1});
    System(a, 0xAF, {2});
  });
  EXPECT_EQ(outcome.stack, (Words{1, 1, 1, 1, 0, 1, 0}));
  EXPECT_EQ(WordAt(0x100), 5u);
  EXPECT_EQ(procedures.message, (Words{5, 6}));
  EXPECT_EQ(GetIndependentProcMode(), 1u);
  // The mode is global and outlives the test, so it goes back to 0 for the tests that follow.
  SetIndependentProcMode(0);
}

}  // namespace
}  // namespace kve

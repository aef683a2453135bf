// Rows of the system-control group $81 that the interpreter registers: random numbers from the
// system, text encodings and the language, group texts, the user and the machine, engine
// settings, the feature hooks, queued files, file times and the data-file and drive rows.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/engine/engine_clock.h"
#include "foundation/files/async_file_queue.h"
#include "foundation/files/engine_folders.h"
#include "foundation/text/group_text.h"
#include "foundation/text/localised_text.h"
#include "foundation/text/text_mode.h"
#include "interpreter/services/queued_file_results.h"
#include "interpreter/vm/fatal_error.h"
#include "platform/system/physical_memory.h"
#include "platform/system/user_names.h"
#include "tests/interpreter/program_runner.h"
#include "tests/interpreter/system_test_support.h"
#include "tests/support/local_http_server.h"
#include "tests/support/temp_folder.h"

namespace kve {
namespace {

using testing::EndsWith;
using testing::PutText;
using testing::PutWords;
using testing::RunProgram;
using testing::SaveData;
using testing::System81;
using testing::TextAt;
using testing::WordAt;
using Words = std::vector<std::uint32_t>;

const std::string kInvalidPointer = "にアクセスしようとしました";

// The offset at which only size bytes remain in the save-data area.
std::uint32_t LastBytes(std::size_t size) {
  return static_cast<std::uint32_t>(SaveData().size() - size);
}

// A background URL read checks its destination when the instruction runs, before anything is
// fetched or sized by the length asked for (nothing listens on port 1: a read that started would
// fail to open and end quietly).
TEST(Group81Test, ABackgroundUrlReadChecksItsDestinationFirst) {
  const std::uint32_t url = PutText(0x3000, "http://127.0.0.1:1/");
  const auto outcome = RunProgram([&](auto& s) {
    testing::System(s, 0x53);
    System81(s, 0x31, {LastBytes(8), url, 0, 0x7FFFFFFF});
  });
  EXPECT_TRUE(EndsWith(outcome.fatal_message, kInvalidPointer)) << outcome.fatal_message;
}

TEST(Group81Test, SecureRandomStaysInItsRange) {
  const std::vector<std::int64_t> ranges = {-10, 10, INT_MIN, 1, -1};
  const auto outcome = RunProgram([&](auto& s) {
    System81(s, 0x06, {0});
    for (std::int64_t n : ranges) {
      for (int i = 0; i < 200; ++i) System81(s, 0x06, {n});
    }
  });
  ASSERT_EQ(outcome.stack.size(), 1 + ranges.size() * 200) << outcome.fatal_message;
  EXPECT_EQ(outcome.stack[0], 0u);
  for (std::size_t r = 0; r < ranges.size(); ++r) {
    const std::int64_t n = ranges[r];
    const std::int64_t low = n < 0 ? n + 1 : 0;
    const std::int64_t high = n < 0 ? 0 : n - 1;
    bool varied = false;
    for (int i = 0; i < 200; ++i) {
      const auto value = static_cast<std::int32_t>(outcome.stack[1 + r * 200 + i]);
      EXPECT_GE(value, low) << n;
      EXPECT_LE(value, high) << n;
      varied = varied || value != static_cast<std::int32_t>(outcome.stack[1 + r * 200]);
    }
    if (high > low) {
      EXPECT_TRUE(varied) << n;
    }
  }
}

TEST(Group81Test, EncodingsAndTheTextMode) {
  testing::ClearSaveData();
  const std::uint32_t sjis = PutText(0x3000, "\x82\xA0\x82\xA2");  // "あい" in Shift-JIS
  const std::uint32_t utf8 = PutText(0x3010, "\xE3\x81\x82");      // "あ" in UTF-8
  const std::uint32_t ascii = PutText(0x3020, "abc");
  const auto outcome = RunProgram([&](auto& s) {
    System81(s, 0x20, {0, sjis, 2});      // UTF-16 length only
    System81(s, 0x20, {0x100, sjis, 2});  //
    System81(s, 0x20, {0x200, sjis, 1});  // to UTF-8: 6 bytes
    System81(s, 0x20, {0x300, utf8, 0});  // to Shift-JIS: 2 bytes
    System81(s, 0x20, {0x300, utf8, 3});  // an unknown mode
    System81(s, 0x21, {0x400, sjis});     //
    System81(s, 0x27, {utf8});            //
    System81(s, 0x27, {ascii});           //
    System81(s, 0x27, {sjis});            //
    System81(s, 0x00, {1});               // UTF-8 mode
    System81(s, 0x00, {2});               // refused
  });
  const bool utf8_mode = IsUtf8Mode();
  SetTextMode(0);
  EXPECT_EQ(outcome.stack, (Words{2, 2, 6, 2, 0, 1, 0x80000000, 0, 1, 0})) << outcome.fatal_message;
  EXPECT_TRUE(utf8_mode);
  EXPECT_EQ(std::memcmp(SaveData().data() + 0x100, u"あい", 6), 0);
  EXPECT_EQ(TextAt(0x200), "\xE3\x81\x82\xE3\x81\x84");
  EXPECT_EQ(TextAt(0x300), "\x82\xA0");
  EXPECT_EQ(TextAt(0x400), "\xE3\x81\x82\xE3\x81\x84");

  // A converted text that does not fit its destination is the invalid-pointer error.
  const auto fatal = RunProgram([&](auto& s) { System81(s, 0x20, {LastBytes(6), sjis, 1}); });
  EXPECT_TRUE(EndsWith(fatal.fatal_message, kInvalidPointer)) << fatal.fatal_message;
}

TEST(Group81Test, CharacterCodesSubsequencesAndGroupTexts) {
  testing::ClearSaveData();
  std::memcpy(SaveData().data() + 0x3000, u"abcde", 12);
  std::memcpy(SaveData().data() + 0x3020, u"ace", 8);
  const std::uint32_t text = PutText(0x3040, "a\x82\xA0z");
  // One group "g" with the key "k".
  const char block[] = "\x01\0\0\0g\0\x01\0\0\0k\0value of k\0";
  std::memcpy(SaveData().data() + 0x3100, block, sizeof block - 1);
  const std::uint32_t group = PutText(0x3200, "g");
  const std::uint32_t key = PutText(0x3210, "k");
  const std::uint32_t other = PutText(0x3220, "x");
  const auto outcome = RunProgram([&](auto& s) {
    System81(s, 0xB0, {0x3000, 0x3020});
    System81(s, 0xB0, {0, 0x3020});
    System81(s, 0xB7, {0x100, text});
    System81(s, 0xD8, {0x3100, sizeof block - 1});
    System81(s, 0xDA, {0x200, group, key});
    System81(s, 0xDA, {LastBytes(6), group, key});  // cut, still ended
    System81(s, 0xDA, {0x300, group, other});
    System81(s, 0xD8, {0, 0});  // frees the table
    System81(s, 0xDA, {0x300, group, key});
  });
  EXPECT_EQ(outcome.stack, (Words{3, 0xFFFFFFFF, 3, 1, 10, 10, 0, 1, 0})) << outcome.fatal_message;
  const std::uint16_t codes[] = {'a', 0x82A0, 'z', 0};
  EXPECT_EQ(std::memcmp(SaveData().data() + 0x100, codes, sizeof codes), 0);
  EXPECT_EQ(TextAt(0x200), "value of k");
  EXPECT_EQ(TextAt(LastBytes(6)), "value");
  FreeGroupTextTable();

  // Room for one code and the closing 0.
  const auto cut = RunProgram([&](auto& s) { System81(s, 0xB7, {LastBytes(4), text}); });
  EXPECT_EQ(cut.stack, Words{1}) << cut.fatal_message;
  const std::uint16_t first[] = {'a', 0};
  EXPECT_EQ(std::memcmp(SaveData().data() + LastBytes(4), first, sizeof first), 0);
}

TEST(Group81Test, UserMachineAndEngineSettings) {
  testing::ClearSaveData();
  ClearFirstErrorText();
  StoreFirstErrorText("the first error");
  const auto outcome = RunProgram([](auto& s) {
    System81(s, 0x04, {49});     // refused
    System81(s, 0x04, {60000});  //
    System81(s, 0x08, {0x100});
    System81(s, 0x09, {LastBytes(4)});
    System81(s, 0x0D, {0x200, 0x204});
    System81(s, 0x6B, {0x300});
    System81(s, 0x6A, {1});
    for (std::uint8_t sub : {0x8C, 0x8D, 0x8E, 0x8F}) System81(s, sub, {7, 0x100});
  });
  SetClockGapLimit(kDefaultClockGapLimit);
  const bool continued = IsContinueAfterError();
  SetContinueAfterError(false);
  EXPECT_EQ(outcome.stack, (Words{0, 1, 16, 1, 1, 1, 1})) << outcome.fatal_message;
  EXPECT_EQ(TextAt(0x100), platform::GetUserName());
  EXPECT_EQ(TextAt(LastBytes(4)), platform::GetComputerName().substr(0, 3));
  EXPECT_EQ(WordAt(0x200), platform::GetPhysicalMemory().total / (1024 * 1024));
  EXPECT_GT(WordAt(0x204), 0u);
  EXPECT_EQ(TextAt(0x300), "the first error");
  EXPECT_TRUE(continued);

  // The text is cut to the memory behind the pointer; the size is the whole text's.
  const auto cut = RunProgram([](auto& s) { System81(s, 0x6B, {LastBytes(4)}); });
  ClearFirstErrorText();
  EXPECT_EQ(cut.stack, Words{16}) << cut.fatal_message;
  EXPECT_EQ(TextAt(LastBytes(4)), "the");
}

TEST(Group81Test, QueuedFilesAndFileTimes) {
  testing::ClearSaveData();
  testing::TempFolder folder;
  InitAsyncFileQueue();
  const std::uint32_t path = PutText(0x3000, folder.EnginePath() + "queued.bin");
  const std::uint32_t bytes = PutText(0x3100, "0123456789");
  // 2021-03-04 05:06:07.000 as a system time.
  const std::uint16_t time[8] = {2021, 3, 4, 4, 5, 6, 7, 0};
  std::memcpy(SaveData().data() + 0x3200, time, sizeof time);
  const std::uint16_t bad_time[8] = {2021, 13, 0, 40, 5, 6, 7, 0};
  std::memcpy(SaveData().data() + 0x3220, bad_time, sizeof bad_time);
  const std::uint32_t folder_path = PutText(0x3300, folder.EnginePath() + "new\\below");
  testing::ThreadHarness harness;
  const auto outcome = RunProgram(
      [&](auto& s) {
        System81(s, 0x28, {0x100, path, 5});  // a bad mode
        System81(s, 0x28, {0x100, path, 1});  // created
        System81(s, 0x28, {0x104, path, 1});  // already open
        // The file's id, as the open wrote it at 0x100.
        auto id = [&] { s.Emit("push_i32", {0x100}).Emit("load", {2}); };
        s.Emit("push_i32", {0x110}), id(), s.Emit("push_i32", {bytes}).Emit("push_i32", {10});
        s.EmitGroup(0x81, 0x2A);
        s.Emit("push_i32", {0x114}), id(), s.Emit("push_i32", {2}).EmitGroup(0x81, 0x2B);
        s.Emit("push_i32", {0x118}), id(), s.EmitGroup(0x81, 0x29);
        System81(s, 0x29, {0x11C, 0x7FFFFFFF});  // no such file
      },
      0, &harness);
  while (ProcessAsyncFileRequest() == 0) {
  }
  DeliverQueuedFileResults(harness.thread());
  EXPECT_EQ(outcome.stack, (Words{1, 0, 2, 0, 0, 0, 4})) << outcome.fatal_message;
  EXPECT_EQ(WordAt(0x110), 10u);
  EXPECT_EQ(WordAt(0x114), 1u);
  EXPECT_EQ(WordAt(0x118), 1u);

  const auto times = RunProgram([&](auto& s) {
    System81(s, 0x2D, {path, 0, 0, 0x3220});  // no such day
    System81(s, 0x2D, {path, 0, 0x3200, 0x3200});
    System81(s, 0x2C, {0, 0x400, 0x410, path});
    System81(s, 0x2F, {folder_path});
    System81(s, 0x32, {0x500, 0x600, path, 0});
    System81(s, 0x32, {0x500, 0x600, PutText(0x3400, "relative.bin"), 0});
    System81(s, 0x32, {LastBytes(9), 0x600, path, 0});  // does not fit
  });
  EXPECT_EQ(Words(times.stack.begin(), times.stack.begin() + 5), (Words{0, 1, 1, 1, 0}))
      << times.fatal_message;
  EXPECT_EQ(times.stack[5], 8u);
  EXPECT_TRUE(EndsWith(times.fatal_message, kInvalidPointer)) << times.fatal_message;
  EXPECT_EQ(std::memcmp(SaveData().data() + 0x410, time, sizeof time), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(SaveData().data() + 0x500), 10),
            "0123456789");
  EXPECT_EQ(WordAt(0x600), 10u);
  CloseAllAsyncFiles();
}

TEST(Group81Test, DataFilesDrivesAndDialogs) {
  testing::ClearSaveData();
  testing::TempFolder folder;
  folder.Write("plain.bin", "abcdefgh");
  SetDataFolder(folder.EnginePath().c_str());
  const std::uint32_t plain = PutText(0x3000, "plain.bin");
  const std::uint32_t missing = PutText(0x3010, "missing.bin");
  const std::uint32_t archive = PutText(0x3020, "data.arc");
  const std::uint32_t root = PutText(0x3030, "\\");
  PutWords(0x3100, {PutText(0x3200, "All"), 0});
  PutWords(0x3110, {PutText(0x3210, "*.*"), 0});
  const auto outcome = RunProgram([&](auto& s) {
    System81(s, 0x30, {0x100, 0, plain, 2, 3});              // "cde"
    System81(s, 0x30, {0x100, 0, plain, 9, 1});              // beyond the end
    System81(s, 0x34, {0, plain});                           // no archive
    System81(s, 0x34, {archive, missing});                   // not there
    System81(s, 0x35, {0, plain});                           //
    System81(s, 0x36, {0x200});                              // drives present
    System81(s, 0x37, {0x280, root});                        //
    System81(s, 0x38, {0x300, 1, 0x3100, 0x3110, 0, 0, 0});  // cancelled
    System81(s, 0x39, {0, 0x284, archive});                  // no such archive
    System81(s, 0x3B, {0x300, 0, 0, archive});               // nothing to choose from
    System81(s, 0x3C, {archive});                            // not loaded
  });
  ResetEngineFolders();
  ASSERT_EQ(outcome.stack.size(), 11u) << outcome.fatal_message;
  EXPECT_EQ(Words(outcome.stack.begin(), outcome.stack.begin() + 5), (Words{0, 2, 9, 1, 8}));
  EXPECT_GE(outcome.stack[5], 1u);
  EXPECT_EQ(WordAt(0x200 + ('Z' - 'A') * 4), 1u);  // the root's drive is fixed
  EXPECT_EQ(outcome.stack[6], 1u);
  EXPECT_EQ(Words(outcome.stack.begin() + 7, outcome.stack.end()),
            (Words{0xFFFFFFFF, 1, 0xFFFFFFFF, 1}));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(SaveData().data() + 0x100), 3), "cde");
}

// Read at once (the background form belongs to the load procedures): a range, the size, and a
// resource that is not there.
TEST(Group81Test, UrlRangesAndSizes) {
  testing::ClearSaveData();
  testing::LocalHttpServer server("0123456789abcdef");
  const std::uint32_t data = PutText(0x3000, server.Url("/data"));
  const std::uint32_t missing = PutText(0x3100, server.Url("/missing"));
  const auto outcome = RunProgram([&](auto& s) {
    System81(s, 0x31, {0x100, data, 10, 4});
    System81(s, 0x31, {0x200, data, 0, 0});
    System81(s, 0x31, {0x300, missing, 0, 4});
  });
  EXPECT_EQ(outcome.stack, (Words{0, 0, 1})) << outcome.fatal_message;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(SaveData().data() + 0x100), 4), "abcd");
  EXPECT_EQ(WordAt(0x200), 16u);
}

}  // namespace
}  // namespace kve

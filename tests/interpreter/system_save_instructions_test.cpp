// Save slots, the system save file, the persistent area, the system string list and the named
// flag arrays ($8070-$808B), run by the interpreter with the save folder in a temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/files/engine_folders.h"
#include "foundation/saves/flag_store.h"
#include "foundation/saves/save_data_area.h"
#include "foundation/saves/save_file_hooks.h"
#include "foundation/saves/save_slot.h"
#include "interpreter/services/save_file_stores.h"
#include "interpreter/services/string_tables.h"
#include "tests/interpreter/program_runner.h"
#include "tests/interpreter/system_test_support.h"
#include "tests/support/temp_folder.h"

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

// Points the engine's global save state at fixed test values: a temporary save folder, window
// hooks with known answers, a new flag store and cleared script memory. The destructor takes these
// down again, so that one test's files, flags and strings do not reach the next.
class SaveInstructionTest : public ::testing::Test {
 protected:
  // The old folder is copied before SetSaveFolder replaces it, since the destructor needs it.
  // temp_ outlives the destructor body, so the engine has left the temporary folder by the time
  // that object is destroyed.
  SaveInstructionTest() : save_folder_(GetEngineFolders().save_folder) {
    SetSaveFolder(temp_.EnginePath().c_str());
    SaveFileHooks hooks = MakeScriptSaveFileHooks();
    hooks.main_window_position = [](std::int32_t& x, std::int32_t& y) {
      x = 30, y = 40;
      return true;
    };
    hooks.is_position_on_monitor = [](std::int32_t, std::int32_t) { return true; };
    SetSaveFileHooks(hooks);
    CreateFlagStore();
    testing::ClearSaveData();
  }
  ~SaveInstructionTest() override {
    SetSaveFileHooks({});
    FreeFlagStore();
    DeleteAllStringTables(false);
    SetSaveFolder(save_folder_.c_str());
    // The persistent area is global memory and is cleared by hand, or bytes such as the 'z' of
    // PersistentAreaBounds would reach the next test.
    std::fill(GetSystemDataArea().begin(), GetSystemDataArea().end(), std::uint8_t{0});
  }

  std::string save_folder_;
  testing::TempFolder temp_;
};

// Saves the slot from memory filled with 0xAA and loads it over 0x55, so each byte tells where it
// came from. The filled 0x800 bytes cross the border at 1024: below it memory keeps 0x55, from
// there on the slot's 0xAA returns.
TEST_F(SaveInstructionTest, LoadingASlotKeepsTheSystemPart) {
  std::fill_n(SaveData().begin(), 0x800, std::uint8_t{0xAA});
  const std::uint32_t title = PutText(0x3000, "first");
  EXPECT_TRUE(RunProgram([&](auto& a) { System(a, 0x78, {1, title}); }).fatal_message.empty());
  std::fill_n(SaveData().begin(), 0x800, std::uint8_t{0x55});
  const auto outcome = RunProgram([&](auto& a) {
    System(a, 0x79, {1});
    System(a, 0x7A, {0x3100, 1});
    // No slot 9 exists: $807A and $8079 push 1 for it, where slot 1 gives 0.
    System(a, 0x7A, {0x3200, 9});
    System(a, 0x7B, {1});
    System(a, 0x79, {9});
  });
  EXPECT_EQ(outcome.stack, (Words{0, 0, 1, 0, 1})) << outcome.fatal_message;
  EXPECT_EQ(SaveData()[1023], 0x55);  // the system part stays
  EXPECT_EQ(SaveData()[1024], 0xAA);  // the rest comes from the slot
  EXPECT_EQ(SaveData()[0x7FF], 0xAA);
  EXPECT_EQ(TextAt(0x3100 + 16), "first");  // the header's title
  EXPECT_EQ(WordAt(0x3200), 0u);            // nothing written for a missing slot
}

TEST_F(SaveInstructionTest, SlotSettings) {
  const std::string long_title(40, 'x');
  const std::uint32_t title = PutText(0x3000, long_title);
  const auto outcome = RunProgram([&](auto& a) { System(a, 0x78, {1, title}); });
  EXPECT_TRUE(EndsWith(outcome.fatal_message,
                       "付加情報文字列が長すぎます\n\n文字列は39文字以内である必要があります"))
      << outcome.fatal_message;
  const auto size = RunProgram([](auto& a) { System(a, 0x70, {13}); });
  EXPECT_TRUE(EndsWith(size.fatal_message, "無効なサイズ番号 [ 13 ] が指定されました"));

  SaveData()[10] = 1;
  const auto small = RunProgram([](auto& a) {
    System(a, 0x70, {0});
    System(a, 0x74, {0});
  });
  EXPECT_EQ(small.stack, Words{1});
  EXPECT_EQ(GetSaveDataArea().size(), 4096u);
  // The fixture does not restore the payload size or the scramble setting, so the test sets both
  // itself.
  EXPECT_EQ(SetSaveSlotPayloadSize(kDefaultSaveSlotPayloadShift), 1u);
  EXPECT_EQ(GetSaveSlotScramble(), 0u);
  SetSaveSlotScramble(1);
  // A nonzero byte, so that the check for zeros below shows $8071 cleared the area.
  SaveData()[10] = 1;
  RunProgram([](auto& a) { System(a, 0x71); });
  EXPECT_TRUE(std::all_of(SaveData().begin(), SaveData().end(), [](auto b) { return b == 0; }));
}

// $8081 then $8080 restores the persistent area, the system strings and the flag arrays, which
// replace what there was.
TEST_F(SaveInstructionTest, SystemSaveFileRestoresWhatItKeeps) {
  const std::uint32_t alice = PutText(0x3000, "alice");
  const std::uint32_t bob = PutText(0x3010, "bob");
  const std::uint32_t seen = PutText(0x3020, "seen");
  const std::uint32_t other = PutText(0x3030, "other");
  const std::uint32_t kept = PutText(0x3040, "WXYZ");
  const std::uint32_t changed = PutText(0x3050, "abcd");
  const auto written = RunProgram([&](auto& a) {
    System(a, 0x84, {alice});
    System(a, 0x88, {seen, 8});
    System(a, 0x89, {seen, 7, 1});
    System(a, 0x82, {0x10, kept, 4});
    System(a, 0x81);
  });
  EXPECT_EQ(written.stack, (Words{1, 1, 0, 1})) << written.fatal_message;

  // Each kept item is changed before $8080, so the old values can only come back from the file.
  // Both bob and other were added after the save and must be gone: $8085 pushes 0 for bob and
  // $808B pushes 1 for the missing array.
  const auto read = RunProgram([&](auto& a) {
    System(a, 0x84, {bob});
    System(a, 0x88, {other, 4});
    System(a, 0x89, {seen, 7, 0});
    System(a, 0x82, {0x10, changed, 4});
    // Pushes three words: the window position 30, 40 from the fixture's hook, then the status 0.
    System(a, 0x80);
    System(a, 0x85, {alice});
    System(a, 0x85, {bob});
    System(a, 0x8B, {0x200, seen, 7});
    System(a, 0x8B, {0x204, other, 0});
    System(a, 0x83, {0x210, 0x10, 4});
  });
  EXPECT_EQ(read.stack, (Words{1, 1, 0, 30, 40, 0, 1, 0, 0, 1})) << read.fatal_message;
  EXPECT_EQ(WordAt(0x200), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&SaveData()[0x210]), 4), "WXYZ");
}

// On failure the position words are 0, 0 and the status tells the cases apart: 1 for no file, 2
// for a file that cannot be read as a container.
TEST_F(SaveInstructionTest, MissingOrDamagedSystemSaveFile) {
  auto outcome = RunProgram([](auto& a) { System(a, 0x80); });
  EXPECT_EQ(outcome.stack, (Words{0, 0, 1}));
  temp_.Write("KVE.gdb", "not a container");
  outcome = RunProgram([](auto& a) { System(a, 0x80); });
  EXPECT_EQ(outcome.stack, (Words{0, 0, 2}));
}

TEST_F(SaveInstructionTest, PersistentAreaBounds) {
  const std::uint32_t byte = PutText(0x3000, "z");
  EXPECT_EQ(RunProgram([&](auto& a) { System(a, 0x82, {0xFFFFF, byte, 1}); }).fatal_message, "");
  EXPECT_EQ(GetSystemDataArea()[0xFFFFF], 'z');
  struct Case {
    std::uint8_t sub;
    std::vector<std::int64_t> pushed;
    std::string message;
  };
  // $8082 takes offset, source and size; $8083 takes destination, offset and size. The refused
  // values lie just outside the range: 0xFFFFF + 2 ends one byte too far, 0x100000 is the first
  // offset beyond the area, and 0x100001 is one byte more than the whole area.
  const Case cases[] = {
      {0x82,
       {0xFFFFF, byte, 2},
       "オフセット [ $000FFFFF ] から無効なデータサイズ [ 2 ] が指定されました"},
      {0x82, {0x100000, byte, 1}, "無効なオフセット [ $00100000 ] が指定されました"},
      {0x83,
       {0x100, 0, 0},
       "オフセット [ $00000000 ] から無効なデータサイズ [ 0 ] が指定されました"},
      {0x83,
       {0x100, 0, 0x100001},
       "オフセット [ $00000000 ] から無効なデータサイズ [ 1048577 ] が指定されました"},
  };
  for (const Case& c : cases) {
    const auto outcome = RunProgram([&](auto& a) { System(a, c.sub, c.pushed); });
    EXPECT_TRUE(EndsWith(outcome.fatal_message, c.message)) << outcome.fatal_message;
  }
}

TEST_F(SaveInstructionTest, FlagArrays) {
  const std::uint32_t name = PutText(0x3000, "flags");
  const std::uint32_t missing = PutText(0x3010, "missing");
  // $8088 pushes 1 for success, but $8089 to $808B push a status: 0 done, 1 no such array, 2 index
  // out of range, 3 bad count.
  const auto outcome = RunProgram([&](auto& a) {
    System(a, 0x88, {name, 0});            // 0: no flags
    System(a, 0x88, {name, 8});            // 1
    System(a, 0x89, {name, 7, 1});         // 0
    System(a, 0x89, {name, 8, 1});         // 2
    System(a, 0x89, {missing, 0, 1});      // 1
    // Operands are name, first flag, value, count. Flags 6, 7 and 8 are asked for, and 8 does not
    // exist in an array of 8.
    System(a, 0x8A, {name, 6, 1, 3});      // 3: past the end
    System(a, 0x8A, {name, 8, 1, 1});      // 2
    System(a, 0x8A, {name, 0, 1, 0});      // 3
    // Sets flags 0 to 3, which is why flag 3 reads 1 and flag 4 reads 0 below.
    System(a, 0x8A, {name, 0, 1, 4});      // 0
    System(a, 0x8B, {0x100, name, 7});     // 0
    System(a, 0x8B, {0x104, name, 3});     // 0
    System(a, 0x8B, {0x108, name, 4});     // 0
    System(a, 0x8B, {0x10C, name, 8});     // 2
    System(a, 0x8B, {0x10C, missing, 0});  // 1
  });
  EXPECT_EQ(outcome.stack, (Words{0, 1, 0, 2, 1, 3, 2, 3, 0, 0, 0, 0, 2, 1}))
      << outcome.fatal_message;
  EXPECT_EQ(WordAt(0x100), 1u);
  EXPECT_EQ(WordAt(0x104), 1u);
  EXPECT_EQ(WordAt(0x108), 0u);
  EXPECT_EQ(WordAt(0x10C), 0u);  // not written on failure
}

}  // namespace
}  // namespace kve

// The debug group $E0 as the interpreter serves it: the allocation tracker and its log, the
// opcode counters and their report, and the display views without a display.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "interpreter/services/allocation_tracker.h"
#include "interpreter/services/opcode_counters.h"
#include "interpreter/services/service_hooks.h"
#include "tests/interpreter/program_runner.h"
#include "tests/interpreter/system_test_support.h"
#include "tests/support/temp_folder.h"

namespace kve {
namespace {

using testing::Debug;
using testing::PutText;
using testing::RunProgram;
using testing::System;
using testing::WordAt;
using Words = std::vector<std::uint32_t>;

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class DebugInstructionsTest : public ::testing::Test {
 protected:
  DebugInstructionsTest() {
    testing::ClearSaveData();
    SetDataFolderSource([this](std::uint32_t) { return data_.EnginePath(); });
  }
  ~DebugInstructionsTest() override {
    SetDataFolderSource(nullptr);
    SetAllocationTracking(false);
    ShutdownDebugInstructions();
  }

  testing::TempFolder data_;
};

TEST_F(DebugInstructionsTest, TrackerRecordsWhileOnAndWritesItsLog) {
  const std::uint32_t log = PutText(0x3000, "alloc.txt");
  const std::uint32_t other = PutText(0x3010, "other.txt");
  // Each block's pointer is kept in the save-data area.
  auto allocate = [](auto& s, std::int64_t size, std::int64_t keep) {
    System(s, 0x20, {size});
    s.Emit("push_i32", {keep});
    s.Emit("store_value_first", {std::int64_t{2}});
  };
  const auto outcome = RunProgram([&](auto& s) {
    Debug(s, 0xC0, {1});
    allocate(s, 16, 0x100);
    allocate(s, 32, 0x104);
    s.Emit("push_i32", {std::int64_t{0x100}});
    s.Emit("load", {std::int64_t{2}});
    System(s, 0x21);  // frees the first
    Debug(s, 0xC0, {0});
    allocate(s, 48, 0x108);  // not recorded
    Debug(s, 0xC2, {log, 0});
    Debug(s, 0xC2, {other, 2});  // no such folder kind
    for (std::int64_t kept : {0x104, 0x108}) {
      s.Emit("push_i32", {kept});
      s.Emit("load", {std::int64_t{2}});
      System(s, 0x21);
    }
  });
  EXPECT_EQ(outcome.stack, (Words{1, 0, 1, 1, 1})) << outcome.fatal_message;
  const std::string text = ReadFile(data_.path() / "alloc.txt");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_NE(text.find("Size [ 32 ]"), std::string::npos) << text;
  EXPECT_NE(text.find("Program [ main ]"), std::string::npos) << text;
  EXPECT_FALSE(std::filesystem::exists(data_.path() / "other.txt"));
  ClearAllocationTracker();
}

TEST_F(DebugInstructionsTest, CountersListReportHideAndClear) {
  // The engine's tables never count; a table of the test's own stands for group $7F.
  InitDebugInstructions();
  std::uint32_t counters[8] = {};
  std::uint32_t flags[8] = {};
  EXPECT_EQ(RegisterOpcodeCounters(0x7F, {}, {}), 1u);  // the engine's table goes
  EXPECT_EQ(RegisterOpcodeCounters(0x7F, counters, flags), 1u);
  EXPECT_EQ(RegisterOpcodeCounters(0x7F, counters, flags), 0u);  // kept
  counters[5] = 3;
  counters[6] = 2;
  const std::uint32_t report = PutText(0x3000, "counters.txt");
  const std::uint32_t none = PutText(0x3010, "none.txt");
  const auto outcome = RunProgram([&](auto& s) {
    Debug(s, 0x91, {0});          // how many
    Debug(s, 0x91, {0x100});      //
    Debug(s, 0x93, {0x7F05, 1});  // hide $7F05
    Debug(s, 0x91, {0x200});      //
    Debug(s, 0x92, {report, 0});  //
    Debug(s, 0x92, {none, 2});    // no such folder kind
    Debug(s, 0x93, {0x0105, 1});  // no table for group 1
    Debug(s, 0x93, {0x7F08, 1});  // beyond the test's table
    Debug(s, 0x90);               //
    Debug(s, 0x91, {0});          //
  });
  EXPECT_EQ(outcome.stack, (Words{2, 2, 0, 1, 0, 1, 3, 4, 0})) << outcome.fatal_message;
  EXPECT_EQ(WordAt(0x100), 0x7F05u);
  EXPECT_EQ(WordAt(0x104), 3u);
  EXPECT_EQ(WordAt(0x108), 0x7F06u);
  EXPECT_EQ(WordAt(0x10C), 2u);
  EXPECT_EQ(WordAt(0x200), 0x7F06u);
  EXPECT_EQ(ReadFile(data_.path() / "counters.txt"), "0x7F06 : 2\n");
  EXPECT_FALSE(std::filesystem::exists(data_.path() / "none.txt"));
  EXPECT_EQ(counters[6], 0u);
}

TEST_F(DebugInstructionsTest, DisplayViewsWithoutADisplay) {
  const std::uint32_t title = PutText(0x3000, "Inspector");
  const auto outcome = RunProgram([&](auto& s) {
    Debug(s, 0x00);
    Debug(s, 0x20, {0x100, 1, 0x02000001, title});
    Debug(s, 0x3F, {0x200, 0x300});
  });
  EXPECT_EQ(outcome.stack, (Words{0xFFFFFFFF, 0xFFFFFFFF})) << outcome.fatal_message;
}

}  // namespace
}  // namespace kve

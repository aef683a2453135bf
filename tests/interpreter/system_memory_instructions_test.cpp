// Global memory blocks ($8020, $8021) and the allocation tracker.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "interpreter/memory/script_memory.h"
#include "interpreter/services/allocation_tracker.h"
#include "tests/interpreter/program_runner.h"
#include "tests/interpreter/system_test_support.h"

namespace kve {
namespace {

using testing::EndsWith;
using testing::RunProgram;
using testing::System;

// The tracker switch, its records and the blocks outlive a single program run, so the tests can
// allocate in one run and free or inspect in the next, and the teardown has to reset all three.
class GlobalMemoryTest : public ::testing::Test {
 protected:
  ~GlobalMemoryTest() override {
    SetAllocationTracking(false);
    ClearAllocationTracker();
    FreeAllGlobalMemory();
  }
};

TEST_F(GlobalMemoryTest, AllocateUseAndFree) {
  const auto outcome = RunProgram([](auto& a) {
    System(a, 0x20, {100});
    a.Emit("push_i32", {std::int64_t{0}});
    // No operand list here: the instruction takes the 0 pushed on the line before.
    System(a, 0x21);  // the null pointer is accepted
  });
  ASSERT_EQ(outcome.stack.size(), 2u) << outcome.fatal_message;
  const std::uint32_t block = outcome.stack[0];
  // The shift keeps the top four bits, so any pointer from 0x40000000 upwards passes.
  EXPECT_GE(block >> 28, 4u);  // a global memory tag
  EXPECT_EQ(outcome.stack[1], 1u);
  const auto freed = RunProgram([block](auto& a) { System(a, 0x21, {block}); });
  EXPECT_EQ(freed.stack, std::vector<std::uint32_t>{1});
  EXPECT_TRUE(freed.fatal_message.empty());

  // Freed twice, and an address inside a block, are refused.
  for (std::uint32_t bad : {block, block + 4}) {
    // Each bad address gets a program of its own, because a run ends with one fatal message.
    const auto again = RunProgram([bad](auto& a) { System(a, 0x21, {bad}); });
    char message[128];
    std::snprintf(message, sizeof message,
                  "グローバルメモリの解放の対象に不正なアドレス [ $%08X ] が指定されました", bad);
    EXPECT_TRUE(EndsWith(again.fatal_message, message)) << again.fatal_message;
  }
}

TEST_F(GlobalMemoryTest, SizeOutsideTheRangeIsFatal) {
  // The sizes lie just outside both ends: 0 bytes, and one byte more than 0x10000000 (256 MiB).
  for (std::int64_t size : {0, 0x10000001}) {
    const auto outcome = RunProgram([size](auto& a) { System(a, 0x20, {size}); });
    EXPECT_FALSE(outcome.fatal_message.empty()) << size;
  }
}

// The tracker records the allocating thread and program position, and forgets freed blocks.
TEST_F(GlobalMemoryTest, TrackedLinesAppearAndGo) {
  RunProgram([](auto& a) { System(a, 0x20, {16}); });  // not tracked
  EXPECT_TRUE(GetAllocationRecords().empty());
  SetAllocationTracking(true);
  std::uint32_t at = 0;
  testing::ThreadHarness harness;
  // These 32 bytes push the next program away from the start of the code, and the instruction
  // pointer is set past them. The expected line must still name the program "main", not "first".
  harness.Load(std::vector<std::uint8_t>(32, 0x17), "first");  // code before the program run
  harness.thread().SetInstructionPointer(32);
  const auto outcome = RunProgram(
      [&at](auto& a) {
        System(a, 0x20, {64});
        a.Emit("push_i32", {std::int64_t{48}});
        // The size is pushed separately so that the offset can be taken between the push and the
        // instruction. The record must hold the position of the allocating instruction itself, not
        // that of its operand.
        at = a.offset();
        System(a, 0x20);
      },
      0, &harness);
  ASSERT_EQ(outcome.stack.size(), 2u) << outcome.fatal_message;
  std::vector<std::string> lines = GetAllocationRecords();
  ASSERT_EQ(lines.size(), 2u);
  char expected[160];
  std::snprintf(
      expected, sizeof expected,
      "Address [ $%08X ] : Size [ 48 ] : Thread [ %u ] , Program [ main ] , IP [ $%08X ]\n",
      outcome.stack[1], harness.thread().GetId(), at);
  EXPECT_EQ(lines[0], expected);  // newest first
  // Two lines in all: the 16-byte block made before tracking was switched on is not added
  // afterwards.
  EXPECT_NE(lines[1].find("Size [ 64 ]"), std::string::npos);

  const std::uint32_t first = outcome.stack[0];
  RunProgram([first](auto& a) { System(a, 0x21, {first}); });
  lines = GetAllocationRecords();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], expected);
  // The free instruction has already dropped this record, so untracking the block again finds
  // nothing and returns 0.
  EXPECT_EQ(UntrackAllocation(first), 0u);
}

}  // namespace
}  // namespace kve

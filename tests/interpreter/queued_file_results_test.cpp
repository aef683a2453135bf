// Queued file requests ($8128-$812B) hand their outcome to the script only on the thread's next
// turn, through memory translated again then: the loader never reads or writes script memory, so
// a block given up while its request waits is never touched, and a thread that ends drops its
// requests' outcomes.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/files/async_file_queue.h"
#include "interpreter/memory/script_memory.h"
#include "interpreter/services/queued_file_results.h"
#include "tests/interpreter/program_runner.h"
#include "tests/interpreter/system_test_support.h"
#include "tests/support/temp_folder.h"

namespace kve {
namespace {

using testing::System;
using testing::System81;
using testing::WordAt;

constexpr std::uint32_t kResult = 0x110;
constexpr std::uint32_t kBlock = 0x120;  // a global block's pointer
constexpr std::uint32_t kUnset = 0x5A5A5A5A;

class QueuedFileResultsTest : public ::testing::Test {
 protected:
  QueuedFileResultsTest() {
    testing::ClearSaveData();
    InitAsyncFileQueue();
  }
  ~QueuedFileResultsTest() override { CloseAllAsyncFiles(); }

  std::uint32_t Open(const std::string& name, std::uint32_t mode) {
    std::uint32_t id = 0;
    EXPECT_EQ(OpenAsyncFile(id, (folder_.EnginePath() + name).c_str(), mode), kResultOk);
    return id;
  }
  std::string FileText(const std::string& name) const {
    std::ifstream in(folder_.path() / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void RunQueue() {
    while (ProcessAsyncFileRequest() == 0) {
    }
  }

  testing::TempFolder folder_;
};

// A global block of 16 bytes whose pointer is kept at kBlock, filled with "abcdefghijklmnop"
// for writes, then a transfer of 10 bytes between it and the file queued; the block is freed at
// once when free_block is set.
void QueueWithBlock(tools::ScriptAssembler& a, std::uint32_t id, bool free_block) {
  System(a, 0x20, {16});
  a.Emit("push_i32", {kBlock}).Emit("store_value_first", {2});
  for (int i = 0; i < 16; ++i) {
    a.Emit("push_i32", {'a' + i}).Emit("push_i32", {kBlock}).Emit("load", {2});
    a.Emit("add_imm", {i}).Emit("store_value_first", {0});
  }
  a.Emit("push_i32", {kResult}).Emit("push_i32", {id});
  a.Emit("push_i32", {kBlock}).Emit("load", {2}).Emit("push_i32", {10});
  a.EmitGroup(0x81, 0x2A);
  if (free_block) {
    a.Emit("push_i32", {kBlock}).Emit("load", {2});
    a.EmitGroup(0x80, 0x21);
  }
}

TEST_F(QueuedFileResultsTest, AReadReachesTheScriptOnlyOnItsTurnAndNeverFreedMemory) {
  folder_.Write("in.bin", "0123456789");
  for (const bool free_block : {false, true}) {
    SCOPED_TRACE(free_block ? "freed at once" : "kept");
    testing::ThreadHarness harness;
    const std::uint32_t id = Open("in.bin", kAsyncFileRead);
    const testing::ProgramOutcome outcome = testing::RunProgram(
        [&](tools::ScriptAssembler& a) { QueueWithBlock(a, id, free_block); }, 0, &harness);
    ASSERT_TRUE(outcome.fatal_message.empty()) << outcome.fatal_message;
    EXPECT_EQ(WordAt(kResult), 0u);
    RunQueue();
    EXPECT_EQ(WordAt(kResult), 0u);  // the loader wrote only its own ticket
    DeliverQueuedFileResults(harness.thread());
    if (free_block) {
      EXPECT_EQ(WordAt(kResult), kAsyncFileFailed);
    } else {
      EXPECT_EQ(WordAt(kResult), 10u);
      const std::span<std::uint8_t> block = TranslatePointer(WordAt(kBlock), harness.thread());
      EXPECT_EQ(std::string(block.begin(), block.end()), "0123456789klmnop");
      FreeGlobalMemory(WordAt(kBlock));
    }
    CloseAllAsyncFiles();
  }
}

TEST_F(QueuedFileResultsTest, AWriteTakesTheBytesTheBlockHeldWhenItWasQueued) {
  testing::ThreadHarness harness;
  const std::uint32_t id = Open("out.bin", kAsyncFileCreate);
  const testing::ProgramOutcome outcome = testing::RunProgram(
      [&](tools::ScriptAssembler& a) { QueueWithBlock(a, id, true); }, 0, &harness);
  ASSERT_TRUE(outcome.fatal_message.empty()) << outcome.fatal_message;
  RunQueue();
  DeliverQueuedFileResults(harness.thread());
  EXPECT_EQ(WordAt(kResult), 10u);
  CloseAllAsyncFiles();
  EXPECT_EQ(FileText("out.bin"), "abcdefghij");
}

// The result word lies in the thread's stack area, which goes with the thread.
TEST_F(QueuedFileResultsTest, AThreadThatEndsDropsItsRequestsOutcomes) {
  folder_.Write("in.bin", "0123456789");
  const std::uint32_t id = Open("in.bin", kAsyncFileRead);
  constexpr std::uint32_t kStackWord = 0x20000800;
  {
    testing::ThreadHarness harness;
    const testing::ProgramOutcome outcome = testing::RunProgram(
        [&](tools::ScriptAssembler& a) {
          System81(a, 0x2B, {kStackWord, id, 4});
          a.Emit("push_i32", {kStackWord}).Emit("push_i32", {id});
          a.Emit("push_i32", {kStackWord}).Emit("push_i32", {4});
          a.EmitGroup(0x81, 0x2A);
        },
        0, &harness);
    ASSERT_EQ(outcome.stack, (std::vector<std::uint32_t>{0, 0})) << outcome.fatal_message;
  }
  // The loader fills only the tickets (the sanitizers watch the freed stack area).
  RunQueue();
  testing::ThreadHarness other;
  DeliverQueuedFileResults(other.thread());
}

}  // namespace
}  // namespace kve

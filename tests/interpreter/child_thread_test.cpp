// Child threads in blocks of their owner's areas: attaching and its refusals, memory and program
// tables reached through the owner, the blocks given back, and the fatal messages that $8144 and
// the parallel run $8148 share.
#include <gtest/gtest.h>

#include <memory>

#include "foundation/threads/worker_pool.h"
#include "interpreter/vm/child_thread.h"
#include "tests/interpreter/interpreter_test_support.h"
#include "tests/interpreter/program_runner.h"
#include "tests/interpreter/system_test_support.h"

namespace kve {
namespace {

TEST(ChildThreadTest, AttachesInBlocksOfTheOwnerAndGivesThemBack) {
  testing::ThreadHarness harness(0x100, 0x100);
  CThread& owner = harness.thread();
  struct Case {
    std::uint32_t code_size;
    std::uint32_t stack_size;
    ResultCode result;
  };
  // The owner has 0x100 bytes in each area, so 0x200 fails first for code, then for stack. The
  // same owner serves the three cases, and the count of 1 checked below shows that the refusals
  // left no block behind.
  for (const Case c : {Case{0x200, 0x10, kNoRoomInCodeArea}, Case{0x10, 0x200, kNoRoomInStackArea},
                       Case{0x20, 0x10, kResultOk}}) {
    auto child = std::make_unique<DCTChildThread>(owner.GetListHead(), 16, 1);
    EXPECT_EQ(child->Attach(&owner, c.code_size, c.stack_size, 0xE0), c.result);
    if (c.result != kResultOk) continue;
    EXPECT_EQ(owner.GetChildBlockCount(), 1u);
    EXPECT_EQ(child->Attach(&owner, 0x20, 0x10, 0), kChildAlreadyAttached);
    EXPECT_EQ(child->GetMemoryOwner(), &owner);
    // The 0x10-byte stack block is cut from the end of the owner's area: 0x100 - 0x10 = 0xF0. The
    // instruction pointer is the one handed to Attach.
    EXPECT_EQ(child->GetStackPointer(), 0xF0u);
    EXPECT_EQ(child->GetInstructionPointer(), 0xE0u);
    // A grandchild lands in the same owner.
    auto grandchild = std::make_unique<DCTChildThread>(owner.GetListHead(), 16, 1);
    EXPECT_EQ(grandchild->Attach(child.get(), 0x20, 0x10, 0), kResultOk);
    EXPECT_EQ(grandchild->GetMemoryOwner(), &owner);
    EXPECT_EQ(owner.GetChildBlockCount(), 2u);
    // The blocks go back when the child objects are destroyed, the grandchild before the child it
    // was attached through.
    grandchild.reset();
    child.reset();
    EXPECT_EQ(owner.GetChildBlockCount(), 0u);
  }
}

TEST(ChildThreadTest, StartRefusalsAreFatal) {
  // The processor count is set before the pool is created, and both are undone in reverse order at
  // the end.
  SetLogicalProcessorCountForTesting(2);
  CreateEngineWorkerPool();
  struct Case {
    std::int64_t code_size;
    std::int64_t stack_size;
    std::int64_t ip;
    const char* message;
  };
  // The third case keeps both sizes small, so that the blocks fit and the initial IP is what gets
  // refused.
  for (const Case& c :
       {Case{0x100000, 0x10, 0,
             "指定されたサイズ [ 1048576 ] のコード領域を親スレッドに確保することができません"},
        Case{0x10, 0x100000, 0,
             "指定されたサイズ [ 1048576 ] のスタック領域を親スレッドに確保することができません"},
        Case{0x10, 0x10, 0x7FFFFFF0,
             "チャイルドスレッドの初期IPにコード領域のサイズを超える値 $7FFFFFF0 "
             "が設定されました"}}) {
    // Both sub-codes take the same arguments and must end with the same message.
    for (const std::uint8_t sub : {0x44, 0x48}) {
      const auto outcome = testing::RunProgram([&](auto& s) {
        testing::System81(s, sub, {16, c.code_size, c.stack_size, c.ip});
      });
      EXPECT_TRUE(testing::EndsWith(outcome.fatal_message, c.message))
          << int{sub} << outcome.fatal_message;
    }
  }
  DeleteEngineWorkerPool();
  SetLogicalProcessorCountForTesting(0);
}

}  // namespace
}  // namespace kve

/*
 * Steps hand-assembled scripts a few instructions at a time and inspects the thread between steps.
 * A call through the stack must leave its return offset in the stack area and its own offset in
 * the call trace, and a return must undo both. The second test drives the limits of the call
 * target and the stack room from both sides.
 */
#include "interpreter/instructions/call_instructions.h"

#include <gtest/gtest.h>

#include "interpreter/run/script_exit.h"
#include "tests/interpreter/interpreter_test_support.h"

namespace kve {
namespace {

using testing::BoxRecorder;
using testing::ScopedHandler;
using testing::ThreadHarness;
using tools::Label;
using tools::ScriptAssembler;

TEST(CallInstructionsTest, CallAndReturnKeepTheTraceAndStack) {
  ScriptAssembler assembler;
  const Label function = assembler.NewLabel();
  // push_code_offset takes 3 bytes, so call_stack sits at 3, ret at 4 and the function at 5; the
  // numbers checked below follow from this layout.
  assembler.Emit("push_code_offset", {function}).Emit("call_stack").Emit("ret");
  assembler.Bind(function);
  assembler.Emit("push_code_offset", {std::int64_t{0}}).Emit("ret");
  ThreadHarness harness;
  harness.Load(assembler.Finish());
  CThread& thread = harness.thread();
  EXPECT_EQ(harness.Run(2), kHandlerNext);
  EXPECT_EQ(thread.GetInstructionPointer(), 5u);
  // The 4 bytes are the return offset. Pushed values live apart from the area that SP measures, so
  // the pop of the target does not show here.
  EXPECT_EQ(thread.GetStackPointer(), 4u);
  EXPECT_EQ(thread.GetCallStack(), (std::vector<std::uint32_t>{3}));
  EXPECT_EQ(harness.Run(2), kHandlerNext);
  EXPECT_EQ(thread.Pop(), 5u);  // the offset is counted from the instruction start
  EXPECT_EQ(thread.GetInstructionPointer(), 4u);
  EXPECT_TRUE(thread.GetCallStack().empty());
  // Returning from the outermost level ends the thread without touching the stack area.
  EXPECT_EQ(harness.Run(), kHandlerThreadEnded);
  EXPECT_EQ(thread.GetStackPointer(), 0u);
}

TEST(CallInstructionsTest, BadCallsAreFatal) {
  ScopedHandler push_i32(0x02, [](CThread& thread) -> std::uint32_t {
    thread.Push(thread.FetchUInt32());
    return kHandlerNext;
  });
  struct Case {
    std::int64_t target;
    std::uint32_t stack_size;
    std::string message;
  };
  // The code area has 0x100 bytes, so 0xFF is the last accepted target and 0x100 the first
  // refused. The return offset needs 4 bytes: a stack area of 4 is enough, one of 3 is not. An
  // empty message marks a call that succeeds.
  const Case cases[] = {
      {0, 0x100, "ジャンプ／コール先にNULLポインタが指定されました"},
      {0x100, 0x100, "IPにコード領域のサイズを超える値 [ $100 ] が設定されました"},
      {0xFF, 0x100, ""},
      {0x10, 4, ""},
      {0x10, 3, "スタック領域が不足しています"},
  };
  BoxRecorder boxes;
  for (const Case& c : cases) {
    ScriptAssembler assembler;
    assembler.Emit("push_i32", {c.target}).Emit("call_stack");
    ThreadHarness harness(0x100, c.stack_size);
    harness.Load(assembler.Finish());
    if (c.message.empty()) {
      // Two steps cover the push and the call alone, so whatever lies at the target is not
      // executed.
      EXPECT_EQ(harness.Run(2), kHandlerNext) << c.target;
      EXPECT_EQ(harness.thread().GetInstructionPointer(), c.target);
      continue;
    }
    EXPECT_THROW(harness.Run(2), FatalScriptExit) << c.target;
    const std::string& text = boxes.boxes().back().text;
    EXPECT_EQ(text.substr(text.size() - c.message.size()), c.message);
  }
}

}  // namespace
}  // namespace kve

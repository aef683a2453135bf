/*
 * Tests how program images get into a script thread and how instructions defined by scripts run
 * from them. Images are put into files_; LoadProgramIntoThread starts a new thread from one, while
 * RegisterUserProgram ties one to a numbered slot that a $FFxx instruction calls. Such a call
 * appends the mediation program and then the user program to the running thread's code area, and
 * the return takes both away again. Failures appear as boxes in boxes_, and with a script thread
 * as the caller also as FatalScriptExit.
 */
#include <gtest/gtest.h>

#include "interpreter/instructions/user_defined_instructions.h"
#include "interpreter/run/script_exit.h"
#include "interpreter/vm/fatal_error.h"
#include "interpreter/vm/program_loading.h"
#include "tests/interpreter/interpreter_test_support.h"
#include "tools/script_disassembler.h"

namespace kve {
namespace {

using testing::BoxRecorder;
using testing::FolderDataFiles;
using testing::ScopedHandler;
using testing::ThreadHarness;
using tools::Label;
using tools::ScriptAssembler;
using Bytes = std::vector<std::uint8_t>;

class ProgramImagesTest : public ::testing::Test {
 protected:
  // Slots outlive the threads and the fixture, so without this a program left registered, such as
  // the one in slot 239 below, would still be there for the next test.
  ~ProgramImagesTest() override { UnregisterAllUserPrograms(); }

  BoxRecorder boxes_;
  FolderDataFiles files_;
  ScopedHandler push_i8_{0x00, testing::TestPushI8};
  ScopedHandler add_imm_{0x2C, testing::TestAddImm};
};

// The label is bound after the padding, so the pushed offset names the first byte behind the
// mediation code. That is where the user program has to land when it is appended next; an image of
// another length with the same operand would make call_stack jump to the wrong place.
TEST_F(ProgramImagesTest, MediationProgramIsTheBuiltInImage) {
  ScriptAssembler assembler;
  const Label program = assembler.NewLabel();
  assembler.Emit("push_code_offset", {program}).Emit("call_stack").Emit("return_user").Align(16);
  assembler.Bind(program);
  const Bytes expected = tools::MakeProgramImage(assembler.Finish());
  const auto image = MediationProgramImage();
  EXPECT_EQ(Bytes(image.begin(), image.end()), expected);
}

TEST_F(ProgramImagesTest, LoadProgramIntoThreadAppendsTheImageToANewThread) {
  ScriptAssembler assembler;
  assembler.Emit("push_i8", {std::int64_t{5}}).Emit("ret");
  files_.Add("data.arc", "start._vk", tools::MakeProgramImage(assembler.Finish(), 24));
  ThreadHarness harness;
  // The caller here is the list head, and the returned id is what finds the new thread again.
  const std::uint32_t id =
      LoadProgramIntoThread("data.arc", "start._vk", 64, 0x100, 0x100, harness.head());
  CThread* loaded = FindScriptThread(&harness.head(), id);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetProgramCount(), 1u);
  EXPECT_EQ(loaded->GetProgramTable(false)[0].name, "start._vk");
  // Two instructions are enough to end the thread, so the limit of 10 is not what stops it.
  EXPECT_EQ(RunThreadInstructions(*loaded, 10), kHandlerThreadEnded);
  EXPECT_EQ(loaded->Pop(), 5u);
  EXPECT_EQ(files_.prompted_loads(), 0);
}

// With the list head as the caller there is no script to end, so the failure comes back as 0 after
// the box. The next test passes a script thread and gets an exception for the same kind of
// failure.
TEST_F(ProgramImagesTest, MissingStartProgramShowsTheBoxAndGivesZero) {
  ThreadHarness harness;
  EXPECT_EQ(
      LoadProgramIntoThread("installer.arc", "launcher._vk", 4096, 0x100, 0x100, harness.head()),
      0u);
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(boxes_.boxes()[0].text,
            "指定されたプログラム [ installer.arc : launcher._vk ] は存在しません");
  EXPECT_EQ(boxes_.boxes()[0].caption, "Error!!");
  EXPECT_EQ(boxes_.boxes()[0].flags, 0x1010u);
}

TEST_F(ProgramImagesTest, TruncatedImageCountsAsMissingForAScriptThread) {
  Bytes image = tools::MakeProgramImage(Bytes(32, 0x17));
  image.resize(40);
  files_.Add("a", "cut", image);
  ThreadHarness harness;
  EXPECT_THROW(LoadProgramIntoThread("a", "cut", 64, 0x100, 0x100, harness.thread()),
               FatalScriptExit);
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_NE(boxes_.boxes()[0].text.find("指定されたプログラム [ a : cut ] は存在しません"),
            std::string::npos);
  // A failed load must not leave a half-made thread linked behind the caller.
  EXPECT_EQ(harness.thread().next(), nullptr);
}

TEST_F(ProgramImagesTest, ProgramTooLargeForTheNewThreadRemovesIt) {
  // 0x101 bytes of code are one more than the 0x100 the new thread is given. The thread exists by
  // the time this is noticed, so it has to be unlinked before the exception leaves.
  files_.Add("a", "big", tools::MakeProgramImage(Bytes(0x101, 0x17)));
  ThreadHarness harness;
  EXPECT_THROW(LoadProgramIntoThread("a", "big", 64, 0x100, 0x100, harness.thread()),
               FatalScriptExit);
  EXPECT_EQ(harness.thread().next(), nullptr);
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_NE(boxes_.boxes()[0].text.find("生成されたスレッドのコード領域のサイズが不足しているので、"
                                        "プログラム [ a : big ] を読み込むことができません"),
            std::string::npos);
}

// A user program that adds 10 to the value on the evaluation stack.
Bytes AddTenProgram() {
  ScriptAssembler assembler;
  assembler.Emit("add_imm", {std::int64_t{10}}).Emit("ret");
  return tools::MakeProgramImage(assembler.Finish());
}

TEST_F(ProgramImagesTest, UserDefinedInstructionReturnsWithTheCodeAreaUnchanged) {
  files_.Add("lib", "add_ten", AddTenProgram());
  ASSERT_TRUE(RegisterUserProgram(7, "lib", "add_ten"));
  // Registering loads through the prompted path, unlike LoadProgramIntoThread, which left this
  // count at 0.
  EXPECT_EQ(files_.prompted_loads(), 1);

  ScriptAssembler assembler;
  assembler.Emit("push_i8", {std::int64_t{1}})
      .Emit("call_user", {std::int64_t{7}})
      .Emit("call_user", {std::int64_t{7}})
      .Emit("ret");
  ThreadHarness harness;
  const Bytes code = assembler.Finish();
  harness.Load(code);
  CThread& thread = harness.thread();
  // Run up to the end of the first call: push, $FF07, mediation push and call, add, ret, $FFF8.
  EXPECT_EQ(harness.Run(7), kHandlerNext);
  // The push and the call take two bytes each, so 4 is the start of the second call. Program
  // count, code size, stack pointer and call stack must be as before the call, or repeated calls
  // would use up the code area.
  EXPECT_EQ(thread.GetInstructionPointer(), 4u) << tools::Disassemble(code);
  EXPECT_EQ(thread.GetProgramCount(), 1u);
  EXPECT_EQ(thread.GetCodeBytesUsed(), code.size());
  EXPECT_EQ(thread.GetStackPointer(), 0u);
  EXPECT_TRUE(thread.GetCallStack().empty());
  EXPECT_EQ(harness.Run(), kHandlerThreadEnded);
  // 1 + 10 + 10: both calls worked on the caller's evaluation stack.
  EXPECT_EQ(thread.Pop(), 21u);
  EXPECT_EQ(thread.GetProgramCount(), 1u);
}

TEST_F(ProgramImagesTest, UserDefinedInstructionsNest) {
  files_.Add("lib", "add_ten", AddTenProgram());
  ScriptAssembler outer;
  outer.Emit("call_user", {std::int64_t{1}}).Emit("add_imm", {std::int64_t{100}}).Emit("ret");
  files_.Add("lib", "outer", tools::MakeProgramImage(outer.Finish()));
  ASSERT_TRUE(RegisterUserProgram(1, "lib", "add_ten"));
  ASSERT_TRUE(RegisterUserProgram(2, "lib", "outer"));

  ScriptAssembler assembler;
  assembler.Emit("push_i8", {std::int64_t{0}}).Emit("call_user", {std::int64_t{2}}).Emit("ret");
  ThreadHarness harness;
  harness.Load(assembler.Finish());
  CThread& thread = harness.thread();
  // Running one instruction at a time lets the program count be sampled while the inner call is
  // still active; after the run it is back at 1.
  std::uint32_t deepest = 0;
  while (harness.Run(1) == kHandlerNext) deepest = std::max(deepest, thread.GetProgramCount());
  EXPECT_EQ(deepest, 5u);  // main, then two programs per level
  // The inner program adds 10 to 0, then the outer one adds 100 after control has come back to it.
  EXPECT_EQ(thread.Pop(), 110u);
  EXPECT_EQ(thread.GetProgramCount(), 1u);
  EXPECT_EQ(thread.GetCodeBytesUsed(), assembler.Finish().size());
}

TEST_F(ProgramImagesTest, RegisteringChecksTheSlotNumber) {
  files_.Add("lib", "add_ten", AddTenProgram());
  ScriptAssembler assembler;
  const Label archive = assembler.NewLabel();
  const Label name = assembler.NewLabel();
  // slot, archive pointer, name pointer: the slot comes in as a value on the stack.
  assembler.Emit("push_code_pointer", {archive}).Emit("push_code_pointer", {name});
  assembler.Emit("register_user").Emit("ret");
  assembler.Bind(archive);
  assembler.String("lib");
  assembler.Bind(name);
  assembler.String("add_ten");
  const Bytes code = assembler.Finish();

  // push_code_pointer is not this family's instruction: stand in for it.
  ScopedHandler code_pointer(0x05, [](CThread& thread) -> std::uint32_t {
    // The displacement counts from the start of the instruction, not from behind its operand: in
    // an instruction starting at 3, a displacement of 10 gives 0x1000000D.
    const std::int16_t k = thread.FetchInt16();
    thread.Push(0x10000000 | (thread.GetInstructionStart() + static_cast<std::uint32_t>(k)));
    return kHandlerNext;
  });
  {
    ThreadHarness harness;
    harness.Load(code);
    // The slot is pushed before the run, so it lies below the two pointers the program pushes. 239
    // is the highest number accepted; 240, or 0xF0, is already refused.
    harness.thread().Push(239);
    EXPECT_EQ(harness.Run(), kHandlerThreadEnded);
    EXPECT_TRUE(IsUserProgramRegistered(239));
  }
  {
    ThreadHarness harness;
    harness.Load(code);
    harness.thread().Push(240);
    EXPECT_THROW(harness.Run(), FatalScriptExit);
    EXPECT_NE(boxes_.boxes().back().text.find(
                  "無効なユーザー定義命令・プログラム番号 [ 240 ] が指定されました"),
              std::string::npos);
  }
}

// Codes from a slot number and codes of the management range give different messages: $FF05 is an
// empty slot, $FFF2 and $FFFF are undefined management instructions. $07 has no handler at all and
// is reported as a basic instruction.
TEST_F(ProgramImagesTest, FailuresOfTheFamilyAreFatal) {
  struct Case {
    Bytes code;
    std::string message;
  };
  const Case cases[] = {
      {{0xFF, 0x05}, "未定義のユーザー定義命令 $FF05 を検出しました"},
      {{0xFF, 0xF2}, "未定義のユーザー定義命令・管理命令 $FFF2 を検出しました"},
      {{0xFF, 0xFF}, "未定義のユーザー定義命令・管理命令 $FFFF を検出しました"},
      {{0x07}, "未定義の基本命令 $07 を検出しました"},
  };
  for (const Case& c : cases) {
    ThreadHarness harness;
    harness.Load(c.code);
    EXPECT_THROW(harness.Run(), FatalScriptExit);
    // The recorder gathers boxes over all cases, so the last one belongs to the current case.
    EXPECT_NE(boxes_.boxes().back().text.find(c.message), std::string::npos)
        << boxes_.boxes().back().text;
  }
}

TEST_F(ProgramImagesTest, UserProgramThatDoesNotFitIsFatal) {
  files_.Add("lib", "big", tools::MakeProgramImage(Bytes(64, 0x17)));
  ASSERT_TRUE(RegisterUserProgram(0, "lib", "big"));
  // The 3 bytes of code and the 16 of the mediation program fit into 80, but 64 more make at least
  // 83.
  ThreadHarness harness(80);
  harness.Load({0xFF, 0x00, 0x17});
  EXPECT_THROW(harness.Run(), FatalScriptExit);
  EXPECT_NE(boxes_.boxes().back().text.find(
                "コード領域のサイズが不足しているので、ユーザー定義命令 $FF00 を実行できません"),
            std::string::npos);
  // The mediation program appended before the failure stays.
  EXPECT_EQ(harness.thread().GetProgramCount(), 2u);
}

TEST_F(ProgramImagesTest, RegisteringIntoAnOccupiedSlotEmptiesItFirst) {
  files_.Add("lib", "add_ten", AddTenProgram());
  ASSERT_TRUE(RegisterUserProgram(3, "lib", "add_ten"));
  // The old program is gone even though the new one could not be loaded, so a failed replacement
  // leaves the slot empty and unregistering it reports false.
  EXPECT_FALSE(RegisterUserProgram(3, "lib", "missing"));
  EXPECT_FALSE(IsUserProgramRegistered(3));
  EXPECT_FALSE(UnregisterUserProgram(3));
  ASSERT_TRUE(RegisterUserProgram(3, "lib", "add_ten"));
  EXPECT_TRUE(UnregisterUserProgram(3));
}

}  // namespace
}  // namespace kve

/*
 * Checks pushes, loads, stores, jumps and conditions by running short scripts and comparing the
 * values left on the stack, or the end of the fatal message. Most tables run in a 64-byte frame,
 * so a distance d below SP is stack offset 64 - d. Later tests cover SP moved out of range, a
 * complete script with a function and a loop, and the opcode tables that the instruction families
 * fill. The last one runs a fixed program image with the file loader replaced, and must undo that
 * global set-up at its end.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "interpreter/instructions/basic_instruction_families.h"
#include "interpreter/instructions/call_instructions.h"
#include "interpreter/instructions/user_defined_instructions.h"
#include "interpreter/run/script_exit.h"
#include "interpreter/services/service_hooks.h"
#include "interpreter/vm/group_dispatch.h"
#include "tests/interpreter/program_runner.h"

namespace kve {
namespace {

using testing::EndsWith;
using testing::RunProgram;
using tools::Label;
using tools::Local;
using tools::ScriptAssembler;
using tools::Typed;

std::int64_t I(std::int64_t v) { return v; }
std::uint32_t U(std::int64_t v) { return static_cast<std::uint32_t>(v); }

struct Case {
  std::string name;
  std::function<void(ScriptAssembler&)> build;
  std::vector<std::uint32_t> expected;
};

// The fatal message is checked as well as the stack, so a script that stopped early is reported
// with its reason. SP starts at 64, and the expected addresses in the tables depend on that.
void RunCases(std::span<const Case> cases) {
  for (const Case& c : cases) {
    const auto outcome = RunProgram(c.build, 64);
    EXPECT_EQ(outcome.fatal_message, "") << c.name;
    EXPECT_EQ(outcome.stack, c.expected) << c.name;
  }
}

TEST(DataMovementInstructionsTest, Immediates) {
  std::vector<std::uint32_t> counted;
  std::vector<std::int32_t> values;
  for (std::int32_t i = 0; i < 128; ++i) {
    // Runs from -5 to 126995, so the list holds a negative number and numbers too wide for 16
    // bits.
    values.push_back(i * 1000 - 5);
    counted.push_back(U(i * 1000 - 5));
  }
  // Addresses carry their area in the upper bits: 0x20000000 for the stack area, where 64 - 16
  // gives 48, and 0x10000000 for the code area. The code pointer is counted from its own
  // instruction, which starts at 3, so -3 leads to offset 0.
  const Case cases[] = {
      {"i8", [](auto& s) { s.Emit("push_i8", {I(-1)}); }, {0xFFFFFFFF}},
      {"i16", [](auto& s) { s.Emit("push_i16", {I(-2)}); }, {0xFFFFFFFE}},
      {"i32", [](auto& s) { s.Emit("push_i32", {I(0x12345678)}); }, {0x12345678}},
      {"form 0x7F pushes 128 values", [&](auto& s) { s.PushVarList(values); }, counted},
      {"form 0x83 pushes the low half of 8 bytes",
       [](auto& s) { s.Byte(0x03).Byte(0x83).U32(0x89ABCDEF).U32(0x01234567); },
       {0x89ABCDEF}},
      {"form 0x81 pushes an i16",
       [](auto& s) { s.Byte(0x03).Byte(0x81).U16(0x8000); },
       {0xFFFF8000}},
      {"form 0x84 reads only the form byte",
       [](auto& s) { s.Byte(0x03).Byte(0x84).Emit("push_i8", {I(7)}); },
       {7}},
      {"stack pointer", [](auto& s) { s.Emit("push_stack_pointer", {I(16)}); }, {0x20000000 | 48}},
      {"code pointer, counted from the start after the 3-byte frame set-up",
       [](auto& s) { s.Emit("push_code_pointer", {I(-3)}); },
       {0x10000000}},
      {"push sp", [](auto& s) { s.Emit("push_sp"); }, {64}},
  };
  RunCases(cases);
}

TEST(DataMovementInstructionsTest, LoadsAndStores) {
  const Case cases[] = {
      {"store then load widths sign-extend",
       [](auto& s) {
         // For store the address goes below the value; store_value_first further down takes them
         // the other way round.
         s.Emit("push_stack_pointer", {I(8)}).Emit("push_i32", {I(0x1234FF80)});
         s.Emit("store", {I(2)});
         // From 0x1234FF80, code 0 reads the byte 0x80 and code 1 the half 0xFF80; both extend to
         // 0xFFFFFF80. Code 2 returns the full word, and code 3 again a sign-extended narrow
         // value.
         for (std::int64_t w : {0, 1, 2, 3}) s.Emit("push_stack_pointer", {I(8)}).Emit("load", {w});
       },
       {0xFFFFFF80, 0xFFFFFF80, 0x1234FF80, 0xFFFFFF80}},
      {"value-first store keeps the low 16 bits",
       [](auto& s) {
         // Clears the word first, so that the upper half left alone by the 16-bit store reads as
         // 0.
         s.Emit("push_i32", {I(0)}).Emit("store_local", {Local{2, 8}});
         s.Emit("push_i32", {I(0x12345678)}).Emit("push_stack_pointer", {I(8)});
         s.Emit("store_value_first", {I(1)}).Emit("push_local", {Local{2, 8}});
       },
       {0x5678}},
      {"copy code bytes",
       [](auto& s) {
         s.Emit("push_stack_pointer", {I(8)});
         const std::uint8_t bytes[] = {1, 2, 3, 4};
         s.CopyCodeBytes(bytes);
         s.Emit("push_local", {Local{2, 8}});
       },
       {0x04030201}},
      {"copy code bytes onto the code being read, from its count byte on",
       [](auto& s) {
         const Label count = s.NewLabel();
         const Label bytes = s.NewLabel();
         s.Emit("push_code_pointer", {count});
         // The opcode is written by hand so that a label can be bound to the count byte behind it.
         s.Byte(0x0B);
         s.Bind(count);
         s.Byte(4);
         s.Bind(bytes);
         // The destination starts one byte before the source, so 4 1 2 3 4 becomes 1 2 3 4 4. Read
         // from the count byte this is 0x04030201, and from the next byte 0x04040302. Copying from
         // the last byte down would spread the 4 over the whole range. Execution must still
         // continue behind the four source bytes, although the count byte now holds 1.
         s.Byte(1).Byte(2).Byte(3).Byte(4);
         s.Emit("push_code_pointer", {count}).Emit("load", {I(2)});
         s.Emit("push_code_pointer", {bytes}).Emit("load", {I(2)});
       },
       {0x04030201, 0x04040302}},
      {"store many 16-bit elements, first at p",
       [](auto& s) {
         // The value pushed first goes to the lowest address: 1 fills the low half and -2, as
         // 0xFFFE, the high half.
         s.Emit("push_stack_pointer", {I(8)}).Emit("push_i8", {I(1)}).Emit("push_i8", {I(-2)});
         s.Emit("store_many", {I(1), I(2)}).Emit("push_local", {Local{2, 8}});
       },
       {0xFFFE0001}},
      {"store many with n = 0 pops only the pointer",
       [](auto& s) {
         // The 9 lies beneath the pointer and must survive, as a count of 0 takes no values.
         s.Emit("push_i8", {I(9)}).Emit("push_stack_pointer", {I(8)});
         s.Emit("store_many", {I(2), I(0)});
       },
       {9}},
      {"typed stores",
       [](auto& s) {
         // -3 fills the word with 0xFFFFFFFD; the byte store at SP - 7 then replaces its
         // second-lowest byte with 5, giving 0xFFFF05FD.
         s.Emit("push_stack_pointer", {I(8)}).Emit("store_typed", {Typed{2, -3}});
         s.Emit("store_local_typed", {I(7), Typed{0, 5}});  // the byte SP - 7
         s.Emit("push_local", {Local{2, 8}});
       },
       {0xFFFF05FD}},
      {"local arithmetic",
       [](auto& s) {
         // With -8 in the local the lines below give -8 + 10 = 2, 1 + -8 * 3 = -23, -8 shifted
         // right by 3 = -1, shifted left by 2 = -32, 5 * -8 = -40 and 64 / -8 = -8.
         s.Emit("push_i8", {I(-8)}).Emit("store_local", {Local{2, 12}});
         s.Emit("push_local_add", {Local{2, 12}, I(10)});
         s.Emit("push_i8", {I(1)}).Emit("push_local_mul_add", {Local{2, 12}, I(3)});
         s.Emit("push_local_shift", {Local{2, 12}, I(-3)});
         s.Emit("push_local_shift", {Local{2, 12}, I(2)});
         s.Emit("push_i8", {I(5)}).Emit("push_local_mul", {Local{2, 12}});
         s.Emit("push_i8", {I(64)}).Emit("push_div_by_local", {Local{2, 12}});
       },
       {2, U(-23), U(-1), U(-32), U(-40), U(-8)}},
      {"division by a zero local",
       [](auto& s) {
         s.Emit("push_i8", {I(0)}).Emit("store_local", {Local{2, 12}});
         s.Emit("push_i8", {I(64)}).Emit("push_div_by_local", {Local{2, 12}});
       },
       {0x80000000}},
      {"address loads",
       [](auto& s) {
         s.Emit("push_i32", {I(0x11223344)}).Emit("store_local", {Local{2, 16}});
         // stack-area address 48 read as 16 bits: 0x20000000 | 48 with width code 1 on top
         s.Emit("load_address", {I(0x60000000 | 48)});
         // SP - 16 is the same word at offset 48; 3 bytes further lies its highest byte, 0x11.
         s.Emit("push_stack_pointer", {I(16)}).Emit("load_at_offset", {Typed{0, 3}});
       },
       {0x3344, 0x11}},
  };
  RunCases(cases);
}

TEST(DataMovementInstructionsTest, JumpsAndConditions) {
  struct Condition {
    std::uint32_t mode;
    std::int32_t value;
    std::uint32_t taken;
  };
  // Mode 0 jumps on a nonzero value and mode 1 on zero. Mode 5 is taken for -1 but not for 0, and
  // modes 6 and 7 are not taken for the values tried here.
  const Condition conditions[] = {
      {0, 0, 0}, {0, 5, 1}, {1, 0, 1},  {2, 0, 0}, {2, 1, 1}, {3, 0, 1},
      {4, 0, 1}, {4, 1, 0}, {5, -1, 1}, {5, 0, 0}, {6, 1, 0}, {7, 0, 0},
  };
  for (const Condition& c : conditions) {
    // Both encodings must agree: the target either lies on the stack above the tested value or is
    // part of the instruction.
    for (bool from_stack : {false, true}) {
      const auto outcome = RunProgram([&](ScriptAssembler& s) {
        const Label taken = s.NewLabel(), end = s.NewLabel();
        s.Emit("push_i32", {I(c.value)});
        if (from_stack) {
          s.Emit("push_code_offset", {taken}).Emit("branch_if", {I(c.mode)});
        } else {
          s.Emit("branch_if_to", {I(c.mode), taken});
        }
        s.Emit("push_i8", {I(0)}).Emit("jump", {end});
        s.Bind(taken);
        s.Emit("push_i8", {I(1)});
        s.Bind(end);
      });
      EXPECT_EQ(outcome.stack, std::vector<std::uint32_t>{c.taken})
          << c.mode << " " << c.value << " " << from_stack;
    }
  }
  const auto via_stack = RunProgram([](ScriptAssembler& s) {
    const Label target = s.NewLabel();
    s.Emit("push_code_offset", {target}).Emit("jump_stack").Emit("push_i8", {I(1)});
    s.Bind(target);
    s.Emit("push_i8", {I(2)});
  });
  EXPECT_EQ(via_stack.stack, std::vector<std::uint32_t>{2});
}

TEST(DataMovementInstructionsTest, MisuseIsFatal) {
  struct Fatal {
    std::string name;
    std::function<void(ScriptAssembler&)> build;
    std::string message;
  };
  // The stack area has 0x1000 bytes and the code area 0x10000, so 0x1001 is the first SP refused,
  // while a jump to the code size itself is already out of range.
  const Fatal cases[] = {
      {"SP above the limit", [](auto& s) { s.Emit("push_i32", {I(0x1001)}).Emit("set_sp"); },
       "SPにスタック領域のサイズを超える値 [ $1001 ] が設定されました"},
      {"jump to 0", [](auto& s) { s.Emit("push_i8", {I(0)}).Emit("jump_stack"); },
       "ジャンプ／コール先にNULLポインタが指定されました"},
      {"jump past the code", [](auto& s) { s.Emit("push_i32", {I(0x10000)}).Emit("jump_stack"); },
       "IPにコード領域のサイズを超える値 [ $10000 ] が設定されました"},
      {"a local above SP",
       [](auto& s) {
         // 64 - 100 is -36. The message shows its low 28 bits under the stack area's tag 2, hence
         // $2FFFFFDC.
         s.Emit("push_local", {Local{2, 100}});
       },
       "無効なポインタ [ $2FFFFFDC ] にアクセスしようとしました"},
      {"a store running off the stack area",
       [](auto& s) {
         // Puts SP at 0xFFE. The word stored there would cover 0xFFE to 0x1001 and so cross the
         // end of the area at 0x1000.
         s.Emit("add_sp", {I(0x1000 - 64 - 2)}).Emit("push_i8", {I(0)});
         s.Emit("store_local", {Local{2, 0}});
       },
       "無効なポインタ [ $20000FFE ] にアクセスしようとしました"},
  };
  for (const Fatal& c : cases) {
    const auto outcome = RunProgram(c.build, 64);
    EXPECT_TRUE(EndsWith(outcome.fatal_message, c.message)) << c.name << outcome.fatal_message;
  }
}

// SP moved without a check by $12 is still bounded wherever it is used: a return from a SP
// near 2^32 neither wraps the room test of a call nor reads outside the stack area.
TEST(DataMovementInstructionsTest, UncheckedStackPointerStaysBounded) {
  for (std::int64_t k : {std::int64_t{-8}, std::int64_t{0x7FFFFFF0}}) {
    const auto ret = RunProgram([&](ScriptAssembler& s) { s.Emit("add_sp", {k}).Emit("ret"); });
    EXPECT_NE(ret.fatal_message, "") << k;
    const auto call = RunProgram([&](ScriptAssembler& s) {
      // SP becomes 2^32 - 4, and adding the 4 bytes of a return offset in 32 bits would wrap to 0
      // and seem to fit. The target is the offset of the push itself, which is not 0, so the room
      // test is what stops the call.
      s.Emit("add_sp", {I(-4)}).Emit("push_code_offset", {I(0)}).Emit("call_stack");
    });
    EXPECT_TRUE(EndsWith(call.fatal_message, "スタック領域が不足しています")) << k;
  }
}

TEST(DataMovementInstructionsTest, ScriptRunsFromStartToEnd) {
  // Sums 1..100 in a called function that keeps its counter and total in locals.
  const auto outcome = RunProgram(
      [](ScriptAssembler& s) {
        const Label function = s.NewLabel(), loop = s.NewLabel(), done = s.NewLabel();
        s.Emit("push_code_offset", {function}).Emit("call_stack").Emit("push_local", {Local{2, 8}});
        s.Emit("jump", {done});
        s.Bind(function);
        // The caller's SP is 16 and the call raises it to 20, so this makes it 32. The total then
        // lives at SP - 8 and the counter at SP - 4.
        s.Emit("add_sp", {I(12)});  // 8 bytes of locals above the return offset
        s.Emit("push_i8", {I(0)}).Emit("store_local", {Local{2, 8}});
        s.Emit("push_i8", {I(100)}).Emit("store_local", {Local{2, 4}});
        s.Bind(loop);
        s.Emit("push_local", {Local{2, 8}}).Emit("push_local", {Local{2, 4}}).Emit("add");
        s.Emit("store_local", {Local{2, 8}});
        s.Emit("push_local_add", {Local{2, 4}, I(-1)}).Emit("store_local", {Local{2, 4}});
        // Mode 2 is taken for 1 and not for 0, so the loop ends after the counter's last useful
        // value, 1, has been added.
        s.Emit("push_local", {Local{2, 4}}).Emit("branch_if_to", {I(2), loop});
        // 32 - 24 is stack offset 8, the word the caller reads as SP - 8 from its own SP of 16.
        s.Emit("push_local", {Local{2, 8}}).Emit("store_local", {Local{2, 24}});
        // Takes the 12 bytes back first, because ret expects the return offset directly below SP.
        s.Emit("add_sp", {I(-12)}).Emit("ret");
        s.Bind(done);
      },
      16);
  EXPECT_EQ(outcome.fatal_message, "");
  EXPECT_EQ(outcome.stack, std::vector<std::uint32_t>{5050});
}

// Every family registers its own opcodes; none registers one that another has.
TEST(DataMovementInstructionsTest, NoOpcodeIsRegisteredTwice) {
  using Register = void (*)(InstructionTable&);
  const Register families[] = {
      RegisterDataMovementInstructions, RegisterArithmeticInstructions,
      RegisterFixedPointInstructions,   RegisterMemoryStringInstructions,
      RegisterServiceInstructions,      RegisterCompoundInstructions,
      RegisterCallInstructions,         RegisterUserDefinedInstructions,
      RegisterGroupDispatchers,
  };
  std::array<int, 256> owners{};
  for (Register family : families) {
    // A fresh table for each family, as a shared one would let a second registration overwrite the
    // first unnoticed.
    InstructionTable table{};
    family(table);
    for (std::size_t op = 0; op < 256; ++op) {
      if (table[op] != nullptr) ++owners[op];
    }
  }
  // Zero is allowed here, since some opcodes belong to no family.
  for (std::size_t op = 0; op < 256; ++op) EXPECT_LE(owners[op], 1) << op;
  for (std::uint8_t undefined : {0x07, 0x3D, 0x41, 0x4A, 0x4F, 0x5C, 0x72, 0x73, 0x76, 0xE1, 0xEB,
                                 0xF3, 0xF6, 0xFC, 0xFD, 0xFE}) {
    EXPECT_EQ(BasicInstructionTable()[undefined], nullptr) << int{undefined};
  }
  // Checks the other direction for opcodes up to 0x7F: whatever a family registers must also be
  // present in the shared basic table.
  for (std::size_t op = 0; op <= 0x7F; ++op) {
    if (owners[op] == 0) continue;
    EXPECT_NE(BasicInstructionTable()[op], nullptr) << op;
  }
}

// The program-image fuzzer's input whose copy of code bytes overlapped the code being read, run
// as the fuzzer runs it: appended to a thread with small areas and registered as user-defined
// instruction 0. It ends by its own end or a fatal script error, touching nothing outside.
TEST(DataMovementInstructionsTest, FuzzedImageCopyingCodeOntoItselfEnds) {
  const std::vector<std::uint8_t> image = {
      0x0A, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x05, 0xFF, 0xFF, 0x0B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x31, 0x03, 0x2E, 0x38, 0x33, 0x00, 0x39, 0x39,
      0x39, 0x15, 0x33, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x65};
  testing::BoxRecorder boxes;
  // Returns the same image whatever name is asked for, and must be in place before the program is
  // registered. It refers to the local image, so it has to be removed before this test returns.
  SetDataFileLoader([&image](std::string_view, std::string_view, bool) {
    return std::optional<std::vector<std::uint8_t>>(image);
  });
  RegisterUserProgram(0, "fuzz", "image");
  CThread head(nullptr, 0, 0, 0, false, 0);
  CThread* thread = CreateScriptThread(&head, 64, 4096, 256);
  ASSERT_NE(thread->AppendProgram(image, "image"), kAppendProgramFailed);
  try {
    // The limit of 10000 instructions ends the run even if the image loops.
    RunThreadInstructions(*thread, 10000);
  } catch (const FatalScriptExit&) {
  }
  head.DeleteFollowingThreads();
  UnregisterAllUserPrograms();
  SetDataFileLoader(nullptr);
}

}  // namespace
}  // namespace kve

/*
 * Runs arithmetic, comparison, shift and branch instructions as tiny scripts and checks the words
 * they leave behind. Table rows hold operands and expected results; a loop turns each row into a
 * script for RunProgram and compares the whole resulting stack, so a leftover operand fails just
 * like a wrong value. The operator-code test also calls the two evaluation functions directly,
 * which ties them to the instruction that takes the same code. The last test expects a fatal
 * message instead of a result.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "interpreter/vm/operator_evaluation.h"
#include "tests/interpreter/program_runner.h"

namespace kve {
namespace {

using testing::RunProgram;
using tools::Label;
using tools::Local;
using tools::ScriptAssembler;

constexpr std::int64_t kMin = INT32_MIN;

// Keeps the low 32 bits, so a negative result can be written as the stack word it becomes: U(-3)
// is 0xFFFFFFFD.
std::uint32_t U(std::int64_t v) { return static_cast<std::uint32_t>(v); }

TEST(ArithmeticInstructionsTest, BinaryOperatorsOnTheStack) {
  struct Case {
    const char* mnemonic;
    // 64 bits let a row write both -1 and 0x80000000 without narrowing; the signed comparisons
    // then see 0x80000000 as less than 0.
    std::int64_t a, b;
    std::uint32_t expected;
  };
  // Division truncates toward zero, so -7 by 2 gives -3 with remainder -1, and a zero divisor
  // yields 0x80000000 for both div and mod. The mul row overflows: 0x10000 * 0x10001 is
  // 0x100010000, of which the low word 0x10000 stays. logical_and of 2 and 4 gives 1 although
  // their bitwise and is 0.
  const Case cases[] = {
      {"add", 0x7FFFFFFF, 1, 0x80000000},
      {"sub", 0, 1, 0xFFFFFFFF},
      {"mul", 0x10000, 0x10001, 0x10000},
      {"div", -7, 2, U(-3)},
      {"div", 7, 0, 0x80000000},
      {"div", kMin, -1, 0x80000000},  // wraps instead of trapping
      {"mod", -7, 2, U(-1)},
      {"mod", 7, 0, 0x80000000},
      {"mod", kMin, -1, 0},
      {"and", 0xF0F0, 0xFF00, 0xF000},
      {"or", 0xF0, 0x0F, 0xFF},
      {"xor", 0xFF, 0x0F, 0xF0},
      {"shl", 1, 33, 2},  // counts mod 32
      {"shr", -1, 28, 0xF},
      {"sar", -16, 2, U(-4)},
      {"eq", 5, 5, 1},
      {"ne", 5, 5, 0},
      {"le", -1, 0, 1},  // signed
      {"ge", -1, 0, 0},
      {"lt", 0x80000000, 0, 1},
      {"gt", 0x80000000, 0, 0},
      {"logical_and", 2, 4, 1},
      {"logical_and", 2, 0, 0},
      {"logical_or", 0, 0, 0},
      {"logical_or", 0, 9, 1},
  };
  for (const Case& c : cases) {
    const auto outcome = RunProgram([&](ScriptAssembler& a) {
      // a is pushed first and lies below b, which makes it the left operand: 0 then 1 under sub
      // gives 0xFFFFFFFF.
      a.Emit("push_i32", {c.a}).Emit("push_i32", {c.b}).Emit(c.mnemonic);
    });
    EXPECT_EQ(outcome.stack, std::vector<std::uint32_t>{c.expected})
        << c.mnemonic << " " << c.a << " " << c.b;
  }
}

TEST(ArithmeticInstructionsTest, ImmediateAndUnaryForms) {
  struct Case {
    std::string name;
    std::function<void(ScriptAssembler&)> build;
    std::vector<std::uint32_t> expected;
  };
  const Case cases[] = {
      {"not", [](auto& a) { a.Emit("push_i8", {std::int64_t{0}}).Emit("not"); }, {0xFFFFFFFF}},
      {"logical_not",
       [](auto& a) { a.Emit("push_i8", {std::int64_t{3}}).Emit("logical_not"); },
       {0}},
      {"add_imm",
       [](auto& a) { a.Emit("push_i8", {std::int64_t{3}}).Emit("add_imm", {std::int64_t{-5}}); },
       {U(-2)}},
      {"mul_imm",
       [](auto& a) { a.Emit("push_i8", {std::int64_t{3}}).Emit("mul_imm", {std::int64_t{1000}}); },
       {3000}},
      {"mul_add_imm",
       [](auto& a) {
         // The top value is multiplied and the one beneath is added: 10 + 3 * 4 = 22. Swapped
         // roles would give 43.
         a.Emit("push_i8", {std::int64_t{10}}).Emit("push_i8", {std::int64_t{3}});
         a.Emit("mul_add_imm", {std::int64_t{4}});
       },
       {22}},
      {"div_imm zero",
       [](auto& a) { a.Emit("push_i8", {std::int64_t{3}}).Emit("div_imm", {std::int64_t{0}}); },
       {0x80000000}},
      {"div_imm min by -1",
       [](auto& a) { a.Emit("push_i32", {kMin}).Emit("div_imm", {std::int64_t{-1}}); },
       {0x80000000}},
      {"shift_imm -3",
       [](auto& a) { a.Emit("push_i8", {std::int64_t{-8}}).Emit("shift_imm", {std::int64_t{-3}}); },
       {U(-1)}},
      {"shift_imm 4",
       [](auto& a) { a.Emit("push_i8", {std::int64_t{1}}).Emit("shift_imm", {std::int64_t{4}}); },
       {16}},
      {"select zero",
       [](auto& a) {
         // The condition lies deepest, then the value for nonzero, then the value for zero on top.
         // With 0, 1, 2 the result is 2.
         a.Emit("push_i8", {std::int64_t{0}}).Emit("push_i8", {std::int64_t{1}});
         a.Emit("push_i8", {std::int64_t{2}}).Emit("select");
       },
       {2}},
      {"select nonzero",
       [](auto& a) {
         a.Emit("push_i8", {std::int64_t{-1}}).Emit("push_i8", {std::int64_t{1}});
         a.Emit("push_i8", {std::int64_t{2}}).Emit("select");
       },
       {1}},
      {"mul_div 64-bit product",
       [](auto& a) {
         // 0x40000000 * 8 is 0x200000000, which needs more than 32 bits; divided by -16 it is
         // -0x20000000, or 0xE0000000. A product cut to 32 bits would be 0 and so would the
         // quotient.
         a.Emit("push_i32", {std::int64_t{0x40000000}}).Emit("push_i8", {std::int64_t{8}});
         a.Emit("push_i8", {std::int64_t{-16}}).Emit("mul_div");
       },
       {0xE0000000}},
      {"mul_div by zero",
       [](auto& a) {
         a.Emit("push_i8", {std::int64_t{1}}).Emit("push_i8", {std::int64_t{1}});
         a.Emit("push_i8", {std::int64_t{0}}).Emit("mul_div");
       },
       {0x80000000}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunProgram(c.build).stack, c.expected) << c.name;
  }
}

// The operator codes are ordered 0 =, 1 !=, 2 <, 3 <=, 4 >=, 5 >, unlike the opcodes $30-$35.
TEST(ArithmeticInstructionsTest, OperatorCodes) {
  struct Case {
    std::uint32_t code;
    std::int32_t a, b;
    std::uint32_t compare, arith;
  };
  // One code means different things to the two functions: code 2 is "less" for compare and a
  // product for arith, so 2 and 3 give 1 and 6. Compare codes 6 and 7 return the bitwise result
  // itself, 6 & 3 = 2 and 6 | 3 = 7, not a 0 or 1. Codes past the end of a list give 0 for compare
  // and 0x80000000 for arith, as code 11 shows.
  const Case cases[] = {
      {0, 2, 3, 0, 5},
      {1, 2, 3, 1, U(-1)},
      {2, 2, 3, 1, 6},
      {3, 3, 3, 1, 1},
      {3, INT32_MIN, -1, 1, 0x80000000},
      {3, 7, 0, 0, 0x80000000},
      {4, 2, 3, 0, 2},
      {4, INT32_MIN, -1, 0, 0},
      {4, -7, 0, 0, 0x80000000},
      {5, 4, 3, 1, 0},
      {6, 6, 3, 2, 7},
      {7, 6, 3, 7, 5},
      {8, 0, 3, 0, 0},
      {8, 1, 33, 1, 2},
      {9, 0, 3, 1, 0},
      {9, -16, 2, 1, 0x3FFFFFFC},
      {10, -16, 2, 0, U(-4)},
      {11, 1, 1, 0, 0x80000000},
  };
  for (const Case& c : cases) {
    const auto a = static_cast<std::uint32_t>(c.a), b = static_cast<std::uint32_t>(c.b);
    EXPECT_EQ(EvalCompareOperator(c.code, a, b), c.compare) << c.code;
    EXPECT_EQ(EvalArithOperator(c.code, a, b), c.arith) << c.code;
    // $36 evaluates the same comparison with b from the code.
    const auto outcome = RunProgram([&](ScriptAssembler& s) {
      s.Emit("push_i32", {std::int64_t{c.a}});
      s.Emit("compare_imm", {std::int64_t{c.code}, std::int64_t{c.b}});
    });
    EXPECT_EQ(outcome.stack, std::vector<std::uint32_t>{c.compare}) << c.code;
  }
}

TEST(ArithmeticInstructionsTest, StoreOperatorWritesWithItsWidth) {
  struct Case {
    // The top two bits give the width (0x00 is 8 bits, 0x40 is 16, 0x80 is 32), 0x20 picks the
    // comparison operators over the arithmetic ones, and the low bits are the operator code.
    std::uint32_t mode;
    bool immediate;
    std::int32_t a, b;
    std::uint32_t expected;  // the 32-bit word after the store into a word holding 0xAAAAAAAA
  };
  const Case cases[] = {
      {0x80 | 1, false, 10, 3, 7},                   // arithmetic 1 = minus, 32-bit
      {0x80 | 0x20 | 2, false, 1, 3, 1},             // comparison 2 = less
      {0x40 | 0, true, 0x1234, 0x1111, 0xAAAA2345},  // 16-bit sum
      {0x00 | 3, true, 9, 0, 0xAAAAAA00},            // 8-bit, division by zero keeps low byte
      {0x80 | 0x20 | 9, true, 0, 5, 1},              // logical or
  };
  for (const Case& c : cases) {
    const auto outcome = RunProgram(
        [&](ScriptAssembler& s) {
          s.Emit("push_i32", {std::int64_t{static_cast<std::int32_t>(0xAAAAAAAA)}});
          s.Emit("store_local", {Local{tools::kWidth32, 4}});
          // This is the address of the word just filled, pushed before the operands so that it
          // lies beneath them. Pushing values does not move SP, so distance 4 names the same word
          // here and in the final push_local.
          s.Emit("push_stack_pointer", {std::int64_t{4}});
          s.Emit("push_i32", {std::int64_t{c.a}});
          if (c.immediate) {
            s.Emit("store_operator_imm", {std::int64_t{c.mode}, std::int64_t{c.b}});
          } else {
            s.Emit("push_i32", {std::int64_t{c.b}}).Emit("store_operator", {std::int64_t{c.mode}});
          }
          s.Emit("push_local", {Local{tools::kWidth32, 4}});
        },
        16);
    EXPECT_EQ(outcome.stack, std::vector<std::uint32_t>{c.expected}) << c.mode;
  }
}

TEST(ArithmeticInstructionsTest, ComparingBranches) {
  // Each program pushes 1 when the branch is taken and 0 otherwise.
  struct Case {
    std::string name;
    std::function<void(ScriptAssembler&, Label)> branch;
    std::uint32_t taken;
  };
  // Bit 7 of the code chooses which outcome jumps, and the low bits hold the operator. The rows
  // cover both settings of the bit, with a true and a false comparison for the set one.
  const Case cases[] = {
      {"imm: bit 7 clear jumps when false",
       [](auto& s, Label l) {
         s.Emit("push_i8", {std::int64_t{2}});
         s.Emit("branch_compare_imm", {std::int64_t{2}, l, std::int64_t{1}});  // 2 < 1 fails
       },
       1},
      {"imm: bit 7 set jumps when true",
       [](auto& s, Label l) {
         s.Emit("push_i8", {std::int64_t{2}});
         s.Emit("branch_compare_imm", {std::int64_t{0x80 | 5}, l, std::int64_t{1}});  // 2 > 1
       },
       1},
      {"imm: bit 7 set, false",
       [](auto& s, Label l) {
         s.Emit("push_i8", {std::int64_t{2}});
         s.Emit("branch_compare_imm", {std::int64_t{0x80 | 0}, l, std::int64_t{1}});
       },
       0},
      {"stack: code 4 is >=",
       [](auto& s, Label l) {
         // Equal operands tell >= from >: 3 >= 3 holds, while 3 > 3 would fall through and leave
         // 0.
         s.Emit("push_i8", {std::int64_t{3}}).Emit("push_i8", {std::int64_t{3}});
         s.Emit("branch_compare", {std::int64_t{0x80 | 4}, l});
       },
       1},
      {"stack: bit 7 clear, true comparison falls through",
       [](auto& s, Label l) {
         s.Emit("push_i8", {std::int64_t{-1}}).Emit("push_i8", {std::int64_t{0}});
         s.Emit("branch_compare", {std::int64_t{2}, l});
       },
       0},
  };
  for (const Case& c : cases) {
    const auto outcome = RunProgram([&](ScriptAssembler& s) {
      const Label taken = s.NewLabel(), end = s.NewLabel();
      c.branch(s, taken);
      // The fall-through path must skip the taken path, or it would leave both 0 and 1 on the
      // stack.
      s.Emit("push_i8", {std::int64_t{0}}).Emit("jump", {end});
      s.Bind(taken);
      s.Emit("push_i8", {std::int64_t{1}});
      s.Bind(end);
    });
    EXPECT_EQ(outcome.stack, std::vector<std::uint32_t>{c.taken}) << c.name;
  }
}

TEST(ArithmeticInstructionsTest, BranchOutsideTheCodeIsFatal) {
  const auto outcome = RunProgram([](ScriptAssembler& s) {
    s.Emit("push_i8", {std::int64_t{1}});
    // 1 = 1 holds, so the jump is tried. Its displacement counts from the start of the branch, at
    // offset 2 behind push_i8: 2 - 100 is -98, shown as $FFFFFF9E.
    s.Emit("branch_compare_imm", {std::int64_t{0x80 | 0}, std::int64_t{-100}, std::int64_t{1}});
  });
  EXPECT_TRUE(testing::EndsWith(outcome.fatal_message,
                                "IPにコード領域のサイズを超える値 [ $FFFFFF9E ] が設定されました"))
      << outcome.fatal_message;
}

}  // namespace
}  // namespace kve

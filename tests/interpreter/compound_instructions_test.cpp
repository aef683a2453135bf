/*
 * Checks instructions that fuse several loads, stores, sums or calls into one, by running short
 * scripts in a frame of locals and comparing the values left on the stack. Locals are named by
 * width code and distance below SP. Many rows first build a small array with a pointer and an
 * index to it, then reach the same elements by different addressing forms. The call test checks
 * direct and indirect calls, and then their fatal cases.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/interpreter/program_runner.h"

namespace kve {
namespace {

using testing::EndsWith;
using testing::RunProgram;
using tools::Label;
using tools::Local;
using tools::LocalList;
using tools::ScriptAssembler;
using tools::Typed;

std::int64_t I(std::int64_t v) { return v; }
std::uint32_t U(std::int64_t v) { return static_cast<std::uint32_t>(v); }

// Width code 2 is a full 32-bit word. The push does not move SP, so distance means the same before
// and after it.
void SetLocal(ScriptAssembler& s, std::uint32_t distance, std::int64_t value) {
  s.Emit("push_i32", {value}).Emit("store_local", {Local{2, distance}});
}

struct Case {
  std::string name;
  std::function<void(ScriptAssembler&)> build;
  std::vector<std::uint32_t> expected;
};

// Locals used below: an array of four words at SP - 64 .. SP - 52, a pointer to it at SP - 4,
// an index at SP - 8.
constexpr std::uint32_t kArray = 64, kPointer = 4, kIndex = 8;

// Element i lands at distance 64 - 4 * i with value 100 + i, so the last one, 103, is at SP - 52.
// The index 2 picks element 102 when scaled by 4.
void SetUpArray(ScriptAssembler& s) {
  for (std::uint32_t i = 0; i < 4; ++i) SetLocal(s, kArray - 4 * i, 100 + i);
  s.Emit("push_stack_pointer", {I(kArray)}).Emit("store_local", {Local{2, kPointer}});
  SetLocal(s, kIndex, 2);
}

TEST(CompoundInstructionsTest, FusedSequences) {
  std::vector<Local> many;
  std::vector<std::uint32_t> counted;
  // Byte-wide locals at distances 300 down to 45; the frame of 320 bytes used below has room for
  // them.
  for (std::uint32_t i = 0; i < 256; ++i) many.push_back(Local{0, 300 - i});
  const Case cases[] = {
      {"store and push several locals",
       [](auto& s) {
         s.Emit("push_i8", {I(1)}).Emit("push_i8", {I(2)}).Emit("push_i16", {I(-300)});
         // Values are popped in descriptor order, so the first descriptor gets the top value: -300
         // goes to the 16-bit local, 2 to the word and 1 to the byte. Pushing the same list then
         // yields them in reverse of the original order.
         s.Emit("store_locals", {LocalList{{Local{1, 12}, Local{2, 16}, Local{0, 20}}}});
         s.Emit("push_locals", {LocalList{{Local{1, 12}, Local{2, 16}, Local{0, 20}}}});
       },
       {U(-300), 2, 1}},
      {"store 256 locals at once",
       [&](auto& s) {
         // The remainder keeps values within a signed byte. The last one, 255 % 100 = 55, goes to
         // the first local at 300, and the first one, 0, to the last local at 45.
         for (int i = 0; i < 256; ++i) s.Emit("push_i8", {I(i % 100)});
         s.Emit("store_locals", {LocalList{many}});
         s.Emit("push_local", {Local{0, 300}}).Emit("push_local", {Local{0, 45}});
       },
       {55, 0}},  // the first descriptor takes the top value
      {"loads through a local pointer",
       [](auto& s) {
         SetUpArray(s);
         // Two routes to one element: the stored pointer plus 8, then the pushed array address
         // plus index 2 * 4. Both load 102.
         s.Emit("load_local_offset", {Local{2, kPointer}, Typed{2, 8}});
         s.Emit("push_stack_pointer", {I(kArray)});
         s.Emit("load_local_scaled", {Local{2, kIndex}, Typed{2, 4}});
       },
       {102, 102}},
      {"stores of sums and products",
       [](auto& s) {
         SetUpArray(s);
         s.Emit("push_stack_pointer", {I(kArray)});
         // The sum 2 + 0x7FFF = 0x8001 is stored with 16-bit width code 1 over the element 100,
         // whose upper half is 0. The scaled store below adds the pushed 1 to 2 * 10 and writes
         // 21.
         s.Emit("store_local_offset", {Local{2, kIndex}, Typed{1, 0x7FFF}});
         s.Emit("push_stack_pointer", {I(kArray - 4)}).Emit("push_i8", {I(1)});
         s.Emit("store_local_scaled", {Local{2, kIndex}, Typed{2, 10}});
         s.Emit("push_local", {Local{2, kArray}}).Emit("push_local", {Local{2, kArray - 4}});
       },
       {U(100 & 0xFFFF0000) | 0x8001, 21}},
      {"select into a local",
       [](auto& s) {
         s.Emit("push_i8", {I(0)}).Emit("push_i8", {I(5)}).Emit("push_i8", {I(6)});
         s.Emit("select_to_local", {Local{2, 12}}).Emit("push_local", {Local{2, 12}});
         s.Emit("push_i8", {I(1)}).Emit("push_i8", {I(5)}).Emit("push_i8", {I(6)});
         s.Emit("select_to_local", {Local{2, 12}}).Emit("push_local", {Local{2, 12}});
       },
       {6, 5}},
      {"stores through the pointer word",
       [](auto& s) {
         SetUpArray(s);
         // The width code in Local belongs to the value stored, not to the pointer: the pointer is
         // still read as a full address while 0xFFFE is written as 16 bits at pointer + 4.
         s.Emit("push_i16", {I(-2)}).Emit("store_at_local", {Local{1, kPointer}, I(4)});
         s.Emit("store_imm_at_local", {Local{2, kPointer}, I(12), I(-7)});
         s.Emit("push_local", {Local{2, kArray - 4}}).Emit("push_local", {Local{2, kArray - 12}});
       },
       {0xFFFE, U(-7)}},
      {"copies",
       [](auto& s) {
         SetUpArray(s);
         // The destination is pushed before the source. 8 bytes carry 100 and 101 to SP - 32 and
         // SP - 28; copy_from_locals then names its source by distance and moves 102 to SP - 24.
         s.Emit("push_stack_pointer", {I(32)}).Emit("push_stack_pointer", {I(kArray)});
         s.Emit("copy_bytes_imm", {I(8)});
         s.Emit("push_stack_pointer", {I(24)}).Emit("copy_from_locals", {I(kArray - 8), I(4)});
         s.Emit("push_local", {Local{2, 32}}).Emit("push_local", {Local{2, 28}});
         s.Emit("push_local", {Local{2, 24}});
       },
       {100, 101, 102}},
      {"local sums",
       [](auto& s) {
         SetUpArray(s);
         // With index 2 this stores 2 + 40 = 42. The next line writes 2 + 1 = 3 through the
         // pointer at offset 4, which is the element at SP - 60, and the one after it stores 1000
         // + 2 * -3 = 994.
         s.Emit("store_local_sum_local", {I(16), Local{2, kIndex}, I(40)});
         s.Emit("store_local_sum_indirect", {I(kPointer), I(4), Local{2, kIndex}, I(1)});
         s.Emit("store_local_scaled_local", {I(20), I(1000), Local{2, kIndex}, I(-3)});
         s.Emit("store_local_scaled_sum", {I(24), I(kIndex), I(5), Local{2, kIndex}, I(7)});
         for (std::uint32_t d : {16u, kArray - 4, 20u, 24u}) s.Emit("push_local", {Local{2, d}});
       },
       {42, 3, 994, 21}},
      {"store a local sum at an address",
       [](auto& s) {
         SetLocal(s, kIndex, 2);
         // 2 + 0x140 is 0x142, and the byte width cuts it to 0x42. SP is 320 here, so distance 320
         // reads back stack offset 0.
         s.Emit("store_local_sum_at", {I(0x20000000 | 0), Local{0, kIndex}, I(0x140)});
         s.Emit("push_local", {Local{0, 320}});  // stack offset 0
       },
       {0x42}},
      {"element pushes",
       [](auto& s) {
         SetUpArray(s);
         // The element at pointer + 8 is 102, giving 1 + 102 * 3 = 307. The next two lines give
         // 1000 + 2 * -2 = 996 and 2 + 10 + 2 * 5 = 22.
         s.Emit("push_i8", {I(1)}).Emit("push_local_element", {Local{2, kPointer}, I(8), I(3)});
         s.Emit("push_local_scaled_imm", {I(1000), I(kIndex), I(-2)});
         s.Emit("push_local_sum", {I(kIndex), I(10), I(kIndex), I(5)});
         // An absolute stack address instead of a distance: 320 - 64 = 256 is where the array
         // starts, and index 2 * 4 leads to 102.
         s.Emit("push_static_element", {I(0x20000000 | (320 - kArray)), Local{2, kIndex}, I(4)});
         s.Emit("push_local_array_element", {I(kArray), Local{2, kIndex}, I(4)});
       },
       {307, 996, 22, 102, 102}},
  };
  for (const Case& c : cases) {
    const auto outcome = RunProgram(c.build, 320);
    EXPECT_EQ(outcome.fatal_message, "") << c.name;
    EXPECT_EQ(outcome.stack, c.expected) << c.name;
  }
}

TEST(CompoundInstructionsTest, Calls) {
  const auto outcome = RunProgram(
      [](ScriptAssembler& s) {
        const Label function = s.NewLabel(), end = s.NewLabel();
        s.Emit("call", {function});
        s.Emit("push_code_offset", {function}).Emit("store_local", {Local{2, 4}});
        // width code 2 in the top bits, stack offset 4
        s.Emit("call_indirect", {I(0xA0000004)});
        // Keeps the main path from running into the function body a third time.
        s.Emit("jump", {end});
        s.Bind(function);
        // The frame is 8 bytes and the return offset adds 4, so SP is 12 inside the function.
        // Seeing 12 twice shows that the first return gave its 4 bytes back.
        s.Emit("push_sp").Emit("ret");
        s.Bind(end);
      },
      8);
  EXPECT_EQ(outcome.fatal_message, "");
  EXPECT_EQ(outcome.stack, (std::vector<std::uint32_t>{12, 12}));

  struct Fatal {
    std::string name;
    std::function<void(ScriptAssembler&)> build;
    std::string message;
  };
  const Fatal cases[] = {
      {"indirect call of 0",
       [](auto& s) {
         SetLocal(s, 4, 0);
         s.Emit("call_indirect", {I(0xA0000004)});
       },
       "コール先にNULLポインタが指定されました"},
      {"call past the code", [](auto& s) { s.Emit("call", {I(0x7FFF)}); }, ""},
      {"call without room",
       [](auto& s) {
         // Leaves SP at 0xFFD, three bytes short of the end of the area, one fewer than the return
         // offset needs.
         s.Emit("add_sp", {I(0x1000 - 8 - 3)});
         s.Emit("call", {I(0)});
       },
       "スタック領域が不足しています"},
  };
  for (const Fatal& c : cases) {
    const auto fatal = RunProgram(c.build, 8);
    // Needed for the row with an empty message, since any text ends with an empty string.
    EXPECT_NE(fatal.fatal_message, "") << c.name;
    EXPECT_TRUE(EndsWith(fatal.fatal_message, c.message)) << c.name << fatal.fatal_message;
  }
}

}  // namespace
}  // namespace kve

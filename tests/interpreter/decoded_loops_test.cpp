// Decoded hot loops against the plain table loop: generated loops of every instruction that can be
// decoded, with exits in the middle, slices of every length, locals that leave the stack area, and
// the code, the table and the programs changing under a decoded loop.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "interpreter/memory/script_memory.h"
#include "interpreter/vm/child_thread.h"
#include "interpreter/vm/decoded_loops.h"
#include "interpreter/vm/instruction_table.h"
#include "tests/interpreter/dispatch_cases.h"
#include "tests/interpreter/interpreter_test_support.h"
#include "tests/interpreter/reference_dispatch.h"
#include "tests/support/benchmark_programs.h"
#include "tools/script_assembler.h"

namespace kve {
namespace {

using testing::AppendU16;
using testing::AppendU32;
using testing::DispatchCase;
using tools::Local;
using I = std::int64_t;

// Loops are decoded after the given number of branches back for the life of the object.
class ScopedHotness {
 public:
  explicit ScopedHotness(std::uint32_t branches)
      : saved_(decoded_loops_detail::HotnessThreshold()) {
    decoded_loops_detail::SetHotnessThreshold(branches);
  }
  ~ScopedHotness() { decoded_loops_detail::SetHotnessThreshold(saved_); }
  ScopedHotness(const ScopedHotness&) = delete;
  ScopedHotness& operator=(const ScopedHotness&) = delete;

 private:
  std::uint32_t saved_;
};

// Loops of random decodable instructions on locals below SP, counted down in the local at
// distance 4, with forward exits in the middle and several forms of the branch back.
class LoopGenerator {
 public:
  explicit LoopGenerator(std::uint32_t seed) : random_(seed) {}

  DispatchCase Make() {
    DispatchCase c;
    c.code_size = 0x200;
    c.stack_size = 128;
    c.sp = 64;
    c.evaluation_words = Pick<std::uint32_t>({8, 16, 6, 1, 0});
    c.stack_seed = Below(1000);
    for (std::uint32_t i = Below(6); i > 0; --i) c.pushes.push_back(Word());
    std::vector<std::uint8_t>& code = c.code;
    code = {0x00, static_cast<std::uint8_t>(1 + Below(40)), 0x0F, 0x04, 0x80};  // counter := n
    const std::uint32_t start = static_cast<std::uint32_t>(code.size());
    std::vector<std::size_t> exits;  // displacements to patch to the loop's end
    for (std::uint32_t i = 1 + Below(10); i > 0; --i) {
      if (Below(8) == 0) {
        exits.push_back(MidBranch(code));
      } else {
        Instruction(code);
      }
    }
    BranchBack(code, start);
    for (const std::size_t at : exits) {
      const std::uint32_t from = static_cast<std::uint32_t>(at) - 2;  // the branch's opcode
      code[at] = static_cast<std::uint8_t>(code.size() - from);
      code[at + 1] = 0;
    }
    code.insert(code.end(), {0x00, 0x07, 0x12, 0x40, 0x17});  // push_i8 7, add_sp -64, ret
    c.limit = Below(3) == 0 ? 1 + Below(30) : 5000;
    c.runs = 200;
    return c;
  }

 private:
  std::uint32_t Word() { return static_cast<std::uint32_t>(random_()); }
  std::uint32_t Below(std::uint32_t n) { return Word() % n; }
  template <typename T>
  T Pick(std::initializer_list<T> items) {
    return items.begin()[Below(static_cast<std::uint32_t>(items.size()))];
  }
  // Mostly a 32-bit local other than the counter; sometimes another width, and rarely one
  // beyond SP, which only the handler can reach.
  std::uint32_t Distance() { return Below(50) == 0 ? 64 + 4 * Below(4) : 8 + 4 * Below(14); }
  std::uint32_t Descriptor() {
    const std::uint32_t width = Below(5) == 0 ? Below(4) : 2;
    return width << 14 | (Distance() + (width == 2 ? 0 : Below(4)));
  }
  void Leb(std::vector<std::uint8_t>& code) {
    tools::AppendSignedLeb128(code, static_cast<std::int32_t>(Pick<std::uint32_t>(
                                        {0, 1, 2, 3, 0xFFFFFFFF, 100, 0x80000000, Word()})));
  }

  void Instruction(std::vector<std::uint8_t>& code) {
    const std::uint32_t at = static_cast<std::uint32_t>(code.size());
    switch (Below(16)) {
      case 0:
        code.insert(code.end(), {0x00, static_cast<std::uint8_t>(Word())});
        break;
      case 1:
        code.push_back(Pick<std::uint8_t>({0x01, 0x06}));
        AppendU16(code, Word());
        break;
      case 2:
        code.push_back(0x02);
        AppendU32(code, Word());
        break;
      case 3:
        code.push_back(Pick<std::uint8_t>({0x0F, 0x19, 0x1D, 0x1E, 0xE8}));
        AppendU16(code, Descriptor());
        break;
      case 4:
        code.push_back(Pick<std::uint8_t>({0x1A, 0x1B}));
        AppendU16(code, Descriptor());
        Leb(code);
        break;
      case 5:
        code.push_back(0x1C);
        AppendU16(code, Descriptor());
        code.push_back(static_cast<std::uint8_t>(Word()));
        break;
      case 6:
        code.push_back(0x0E);
        AppendU16(code, Distance());
        Leb(code);
        break;
      case 7:
        code.push_back(0xF1);
        AppendU16(code, Distance());
        AppendU16(code, Descriptor());
        Leb(code);
        break;
      case 8:
      case 9:
        code.push_back(Pick<std::uint8_t>({0xF4, 0xF5}));
        AppendU16(code, Distance());
        AppendU16(code, code[at] == 0xF4 ? Word() : Distance());
        AppendU16(code, Word());
        AppendU16(code, Descriptor());
        AppendU16(code, Pick<std::uint32_t>({1, 2, 0xFFFF, Word()}));
        break;
      case 10:
        code.push_back(0xF8);
        AppendU32(code, Word());
        AppendU16(code, Distance());
        AppendU16(code, Word());
        break;
      case 11:
        code.push_back(0xF9);
        AppendU16(code, Distance());
        AppendU16(code, Word());
        AppendU16(code, Distance());
        AppendU16(code, Word());
        break;
      case 12:
        code.push_back(Pick<std::uint8_t>({0x2C, 0x2D, 0x2E, 0x2F}));
        Leb(code);
        break;
      case 13:
        code.insert(code.end(), {0x36, static_cast<std::uint8_t>(Below(11))});
        Leb(code);
        break;
      case 14:
        code.insert(code.end(), {0x3C, static_cast<std::uint8_t>(Word())});
        break;
      default:
        code.push_back(
            Pick<std::uint8_t>({0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A,
                                0x2B, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x38, 0x39, 0x3A, 0x40}));
        break;
    }
  }

  // A conditional branch forward out of the loop; the offset of its displacement.
  std::size_t MidBranch(std::vector<std::uint8_t>& code) {
    switch (Below(4)) {
      case 0:
        code.insert(code.end(), {0x19, 0x08, 0x80, 0x15, static_cast<std::uint8_t>(8 | Below(8))});
        break;
      case 1:
        code.insert(code.end(), {0x15, static_cast<std::uint8_t>(8 | Below(8))});
        break;
      case 2:
        code.insert(code.end(), {0x3B, static_cast<std::uint8_t>(Below(256))});
        break;
      default: {
        code.insert(code.end(), {0x37, static_cast<std::uint8_t>(Below(256)), 0, 0});
        tools::AppendSignedLeb128(code, static_cast<std::int32_t>(Below(5)) - 2);
        const std::size_t at = code.size() - 1 - 2;  // one-byte immediate
        return at;
      }
    }
    code.insert(code.end(), {0, 0});
    return code.size() - 2;
  }

  // The counter counted down and tested, or tested at the end by a compare, or a jump back
  // after a test.
  void BranchBack(std::vector<std::uint8_t>& code, std::uint32_t start) {
    const auto back = [&](std::uint32_t from) { AppendU16(code, start - from); };
    switch (Below(5)) {
      case 0:  // store_local_sum_local, push_local, branch_if > 0
      case 1:
        code.insert(code.end(), {0xF1, 0x04, 0x00, 0x04, 0x80, 0x7F});
        code.insert(code.end(), {0x19, 0x04, 0x80, 0x15, 0x0A});
        back(static_cast<std::uint32_t>(code.size()) - 2);
        break;
      case 2: {  // push_local, add_imm -1, store_local, push_local, branch_compare_imm
        code.insert(code.end(), {0x19, 0x04, 0x80, 0x2C, 0x7F, 0x0F, 0x04, 0x80});
        code.insert(code.end(), {0x19, 0x04, 0x80, 0x37, 0x85});  // > 0 holds: jump
        back(static_cast<std::uint32_t>(code.size()) - 2);
        code.push_back(0x00);
        break;
      }
      case 3: {  // counter and zero, branch_compare
        code.insert(code.end(), {0xF1, 0x04, 0x00, 0x04, 0x80, 0x7F});
        code.insert(code.end(), {0x19, 0x04, 0x80, 0x00, 0x00, 0x3B, 0x85});
        back(static_cast<std::uint32_t>(code.size()) - 2);
        break;
      }
      default: {  // leave when the counter is down, else jump back
        code.insert(code.end(), {0xF1, 0x04, 0x00, 0x04, 0x80, 0x7F});
        code.insert(code.end(), {0x19, 0x04, 0x80, 0x15, 0x0C, 0x07, 0x00});  // <= 0: out
        code.push_back(0x13);
        back(static_cast<std::uint32_t>(code.size()) - 1);
        break;
      }
    }
  }

  std::mt19937 random_;
};

TEST(DecodedLoopsTest, GeneratedLoopsMatchThePlainLoop) {
  for (const std::uint32_t threshold : {1u, 3u}) {
    const ScopedHotness hotness(threshold);
    LoopGenerator generator(threshold * 7717);
    for (int i = 0; i < 1500; ++i) {
      const DispatchCase c = generator.Make();
      ASSERT_EQ(testing::RunDispatchCase(c, RunThreadInstructions),
                testing::RunDispatchCase(c, testing::RunThroughTable))
          << testing::FormatDispatchCase(c);
    }
  }
}

// Slices of every length, each ending before, inside or after a decoded pass.
TEST(DecodedLoopsTest, SlicesEndWhereThePlainLoopEnds) {
  const ScopedHotness hotness(2);
  for (std::uint32_t limit = 1; limit <= 40; ++limit) {
    DispatchCase c;
    c.code = testing::SumProgram(30);
    c.code_size = 0x100;
    c.stack_size = 0x100;
    c.evaluation_words = 16;
    c.limit = limit;
    c.runs = 1000;
    ASSERT_EQ(testing::RunDispatchCase(c, RunThreadInstructions),
              testing::RunDispatchCase(c, testing::RunThroughTable))
        << limit;
  }
}

// After a decoded loop has run, SP is lowered until the loop's deepest local lies outside the stack
// area, and the loop is jumped to again: the decoded form is not entered, and the instruction
// reports the same fatal error.
TEST(DecodedLoopsTest, LocalLeavingTheStackAreaReportsAsBefore) {
  const ScopedHotness hotness(1);
  tools::ScriptAssembler s;
  const tools::Label loop = s.NewLabel();
  s.Emit("add_sp", {I(24)});
  s.Emit("push_i8", {I(5)}).Emit("store_local", {Local{2, 4}});
  s.Bind(loop);
  s.Emit("store_local_sum_local", {I(20), Local{2, 20}, I(1)});
  s.Emit("store_local_sum_local", {I(4), Local{2, 4}, I(-1)});
  s.Emit("push_local", {Local{2, 4}}).Emit("branch_if_to", {I(2), loop});
  s.Emit("add_sp", {I(-8)});
  s.Emit("push_i8", {I(5)}).Emit("store_local", {Local{2, 4}});
  s.Emit("jump", {loop});
  DispatchCase c;
  c.code = s.Finish();
  c.code_size = 0x100;
  c.stack_size = 0x100;
  c.evaluation_words = 16;
  c.limit = 100000;
  const std::string plain = testing::RunDispatchCase(c, testing::RunThroughTable);
  EXPECT_NE(plain.find("result=fatal"), std::string::npos) << plain;
  EXPECT_EQ(testing::RunDispatchCase(c, RunThreadInstructions), plain);
}

// A thread stopped after 100 passes of CountingLoop, the later ones decoded; the loop starts at
// offset 15.
class DecodedLoopThread : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kLoopStart = 15;
  static constexpr std::uint32_t kStepOffset = kLoopStart + 11 + 5;  // F1's constant

  void Start() {
    harness_.Load(testing::SumProgram(1000));
    ASSERT_EQ(RunThreadInstructions(thread(), 5 + 4 * 100), kHandlerNext);
    ASSERT_TRUE(thread().GetDecodedLoops().HasLoopAt(kLoopStart));
  }
  CThread& thread() { return harness_.thread(); }
  std::uint32_t Finish() {
    EXPECT_EQ(harness_.Run(), kHandlerThreadEnded);
    return thread().Pop();
  }

  // The sum once i has counted down from 1000 to 900 by ones and then, by twos, to 0.
  static std::uint32_t SumCountingByTwosFrom900() {
    std::uint32_t sum = 0;
    for (std::uint32_t i = 1000; i > 900; --i) sum += i;
    for (std::uint32_t i = 900; i > 0; i -= 2) sum += i;
    return sum;
  }

  ScopedHotness hotness_{2};
  testing::ThreadHarness harness_;
};

TEST_F(DecodedLoopThread, WriteThroughACodePointerTakesEffect) {
  Start();
  // i = 900 now.
  const std::span<std::uint8_t> code = TranslatePointer(0x10000000 | kStepOffset, thread());
  ASSERT_EQ(code[0], 0x7F);  // -1
  code[0] = 0x7E;            // -2
  EXPECT_EQ(Finish(), SumCountingByTwosFrom900());
}

// A child thread runs in a block of its owner's code area: a write by the owner reaches the
// child's decoded loop.
TEST_F(DecodedLoopThread, WriteByAnotherThreadOfTheCodeAreaTakesEffect) {
  DCTChildThread child(thread().GetListHead(), 64, 1);
  ASSERT_EQ(child.Attach(&thread(), 0x100, 0x100, 0), kResultOk);
  const std::uint32_t at =
      child.AppendProgram(tools::MakeProgramImage(testing::SumProgram(1000)), "c");
  ASSERT_NE(at, kAppendProgramFailed);
  child.SetInstructionPointer(at);
  ASSERT_EQ(RunThreadInstructions(child, 5 + 4 * 100), kHandlerNext);
  ASSERT_TRUE(child.GetDecodedLoops().HasLoopAt(at + kLoopStart));
  TranslatePointer(0x10000000 | (at + kStepOffset), thread())[0] = 0x7E;
  while (RunThreadInstructions(child, 1000) != kHandlerThreadEnded) {
  }
  EXPECT_EQ(child.Pop(), SumCountingByTwosFrom900());
}

TEST_F(DecodedLoopThread, ReadingTheCodeAreaKeepsTheLoop) {
  Start();
  EXPECT_EQ(TranslatePointer(0x10000000 | kStepOffset, thread())[0], 0x7F);
  ASSERT_EQ(RunThreadInstructions(thread(), 30), kHandlerNext);
  EXPECT_TRUE(thread().GetDecodedLoops().HasLoopAt(kLoopStart));
  EXPECT_EQ(Finish(), 500500u);
}

std::uint32_t g_sum_local_calls = 0;
InstructionHandler g_sum_local = nullptr;
std::uint32_t CountedSumLocal(CThread& thread) {
  ++g_sum_local_calls;
  return g_sum_local(thread);
}

TEST_F(DecodedLoopThread, SwappedEntryIsCalledEveryPass) {
  Start();
  g_sum_local = BasicInstructionTable()[0xF1];
  const testing::ScopedHandler swap(0xF1, CountedSumLocal);
  g_sum_local_calls = 0;
  EXPECT_EQ(Finish(), 500500u);
  EXPECT_EQ(g_sum_local_calls, 900u);
}

TEST_F(DecodedLoopThread, ProgramAppendedInPlaceRunsItsOwnCode) {
  Start();
  // The program gives way to one with the same loop counting in steps of three.
  thread().RemoveLastProgram();
  ASSERT_EQ(thread().AppendProgram(tools::MakeProgramImage(testing::SumProgram(999, -3)), "again"),
            0u);
  // The thread still stands in the loop with i = 900 and the sum so far.
  std::uint32_t expected = 0;
  for (std::uint32_t i = 1000; i > 900; --i) expected += i;
  for (std::uint32_t i = 900; i > 0 && i < 0x80000000u; i -= 3) expected += i;
  EXPECT_EQ(Finish(), expected);
}

}  // namespace
}  // namespace kve

// The dispatch loop against a recorded table of what the plain table-driven loop did with every
// instruction that stays inside its thread: single instructions with many operand and stack
// variants, instructions cut short by the code area's end, undefined opcodes and short runs.
// Each line of tests/data/interpreter/dispatch_record.txt holds a case and its outcome. With the
// environment variable KVE_RECORD_DISPATCH set, the test writes the table anew from the plain loop
// instead. Further cases run through both loops, and swapped table entries must be honoured.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/interpreter/dispatch_cases.h"
#include "tests/interpreter/interpreter_test_support.h"
#include "tests/interpreter/reference_dispatch.h"
#include "tests/support/benchmark_programs.h"

namespace kve {
namespace {

using testing::DispatchCase;

constexpr std::string_view kSeparator = " => ";

std::string TablePath() {
  const char* folder = std::getenv("KVE_TEST_DATA");
  return std::string(folder != nullptr ? folder : "tests/data") +
         "/interpreter/dispatch_record.txt";
}

TEST(DispatchLoopTest, ReproducesTheRecordedTable) {
  if (std::getenv("KVE_RECORD_DISPATCH") != nullptr) {
    std::ofstream out(TablePath(), std::ios::binary);
    for (const DispatchCase& c : testing::MakeDispatchCases(20, 6)) {
      out << testing::FormatDispatchCase(c) << kSeparator
          << testing::RunDispatchCase(c, testing::RunThroughTable) << '\n';
    }
    ASSERT_TRUE(out.good());
    GTEST_SKIP() << "recorded " << TablePath();
  }
  std::ifstream in(TablePath(), std::ios::binary);
  ASSERT_TRUE(in.good()) << TablePath();
  std::string line;
  int cases = 0;
  while (std::getline(in, line)) {
    const std::size_t separator = line.find(kSeparator);
    ASSERT_NE(separator, std::string::npos) << line;
    const auto c = testing::ParseDispatchCase(std::string_view(line).substr(0, separator));
    ASSERT_TRUE(c.has_value()) << line;
    EXPECT_EQ(testing::RunDispatchCase(*c, RunThreadInstructions),
              line.substr(separator + kSeparator.size()))
        << line.substr(0, separator);
    ++cases;
  }
  EXPECT_GT(cases, 1000);
}

void ExpectLoopsAgree(const std::vector<DispatchCase>& cases) {
  for (const DispatchCase& c : cases) {
    ASSERT_EQ(testing::RunDispatchCase(c, RunThreadInstructions),
              testing::RunDispatchCase(c, testing::RunThroughTable))
        << testing::FormatDispatchCase(c);
  }
}

// Many more cases than the table holds, each run through both loops.
TEST(DispatchLoopTest, MatchesThePlainLoop) {
  for (std::uint32_t seed = 1; seed <= 3; ++seed) {
    ExpectLoopsAgree(testing::MakeDispatchCases(seed * 7919, 12));
  }
  ExpectLoopsAgree(testing::MakeFusedSequenceCases(31, 3000));
}

// Slices of every length end where the plain loop's end, inside fused sequences too, and the
// thread goes on from there alike.
TEST(DispatchLoopTest, SlicesEndAtTheSameInstruction) {
  std::vector<DispatchCase> cases;
  for (DispatchCase c : testing::MakeFusedSequenceCases(77, 400)) {
    c.runs = 4;
    cases.push_back(c);
  }
  for (const std::vector<std::uint8_t>& code :
       {testing::SumProgram(6), testing::FibProgram(4), testing::CopyProgram(3)}) {
    for (std::uint32_t limit = 1; limit <= 7; ++limit) {
      DispatchCase c;
      c.code = code;
      c.code_size = 0x100;
      c.stack_size = 0x100;
      c.evaluation_words = 16;
      c.limit = limit;
      c.runs = 1000;
      cases.push_back(c);
    }
  }
  ExpectLoopsAgree(cases);
}

std::uint32_t g_stub_calls = 0;

std::uint32_t EndTurnStub(CThread&) {
  ++g_stub_calls;
  return kHandlerEndTurn;
}

// Every entry, inline forms and group dispatchers included, can be swapped for another handler.
TEST(DispatchLoopTest, SwappedEntriesAreCalled) {
  for (std::uint32_t op = 0; op < 256; ++op) {
    if (BasicInstructionTable()[op] == nullptr) continue;
    testing::ThreadHarness harness;
    std::vector<std::uint8_t> code(32, 0);
    code[0] = static_cast<std::uint8_t>(op);
    harness.Load(code);
    testing::ScopedHandler swap(static_cast<std::uint8_t>(op), EndTurnStub);
    g_stub_calls = 0;
    EXPECT_EQ(harness.Run(1), kHandlerEndTurn) << op;
    EXPECT_EQ(g_stub_calls, 1u) << op;
  }
}

// A local stored, pushed again and tested: each of the three goes to its swapped entry.
TEST(DispatchLoopTest, FusedSequencesHonourSwappedEntries) {
  struct Sequence {
    std::vector<std::uint8_t> code;
    std::uint8_t ops[3];      // the fused opcodes
    std::uint32_t starts[3];  // and where each of them starts
  };
  const Sequence sequences[] = {
      {{0x12, 0x08,              // add_sp 8
        0x00, 0x05,              // push_i8 5
        0x0F, 0x04, 0x80,        // store_local (32-bit, 4)
        0x19, 0x04, 0x80,        // push_local (32-bit, 4)
        0x15, 0x0A, 0x00, 0x00,  // branch_if > 0 to itself
        0x00, 0x00},
       {0x0F, 0x19, 0x15},
       {4, 7, 10}},
      {{0x12, 0x08,                    // add_sp 8
        0xF1, 0x04, 0x00, 0x04, 0x80,  // store_local_sum_local: local 4 := L(4) + 1
        0x01,                          //
        0x19, 0x04, 0x80,              // push_local (32-bit, 4)
        0x15, 0x0A, 0xF7, 0xFF,        // branch_if > 0 back to the sum
        0x00, 0x00},
       {0xF1, 0x19, 0x15},
       {2, 8, 11}},
  };
  for (const Sequence& sequence : sequences) {
    for (std::uint32_t i = 0; i < 3; ++i) {
      const std::uint8_t op = sequence.ops[i];
      testing::ThreadHarness harness;
      harness.Load(sequence.code);
      testing::ScopedHandler swap(op, EndTurnStub);
      g_stub_calls = 0;
      EXPECT_EQ(harness.Run(10), kHandlerEndTurn) << int{op};
      EXPECT_EQ(g_stub_calls, 1u) << int{op};
      EXPECT_EQ(harness.thread().GetInstructionStart(), sequence.starts[i]) << int{op};
    }
  }
}

std::uint32_t CountingStub(CThread&) {
  ++g_stub_calls;
  return kHandlerNext;
}

std::uint32_t SwapPushI8(CThread&) {
  SetBasicInstructionHandler(0x00, CountingStub);
  return kHandlerNext;
}

// A handler that swaps an entry while the thread runs: the next instruction already sees it.
TEST(DispatchLoopTest, EntriesSwappedDuringARunTakeEffectAtOnce) {
  testing::ScopedHandler swapper(0x4B, SwapPushI8);
  testing::ScopedHandler keep_push_i8(0x00, BasicInstructionTable()[0x00]);
  testing::ThreadHarness harness;
  harness.Load({0x00, 0x07, 0x4B, 0x00, 0x00, 0x17});
  g_stub_calls = 0;
  EXPECT_EQ(harness.Run(), kHandlerThreadEnded);
  EXPECT_EQ(g_stub_calls, 2u);
  // Only the first push ran as push_i8: the stand-in neither fetches nor pushes.
  EXPECT_EQ(harness.thread().GetEvaluationIndex(), 1u);
}

}  // namespace
}  // namespace kve

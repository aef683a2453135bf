// The real engine program runs the interpreter benchmark's programs as subroutines of a start
// program: a loop summing down to 1, Fibonacci through recursive calls and a loop copying words
// through pointers. The engine's scheduler cuts them into time slices, so their loops stop and go
// on inside fused sequences too; their answers land in a file the test reads back.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/game/game_script.h"
#include "tests/support/benchmark_programs.h"
#include "tests/support/engine_game.h"

namespace kve {
namespace {

using testing::kResults;
using testing::Script;

constexpr std::int32_t kSumCount = 100000;
constexpr std::int32_t kFibArgument = 18;
constexpr std::int32_t kCopyWords = 1000;

std::vector<std::uint8_t> LoopsScript() {
  Script s;
  tools::ScriptAssembler& a = s.assembler();
  const tools::Label sum = a.NewLabel(), fib = a.NewLabel(), copy = a.NewLabel();
  a.Emit("call", {sum}), s.Keep(0x00);
  a.Emit("call", {fib}), s.Keep(0x04);
  a.Emit("call", {copy}), s.Keep(0x08);
  s.Text("loops.bin"), s.Value(kResults), s.Value(12), s.System(0x32);
  a.Emit("ret");
  // Each program returns to its caller with its answer on the evaluation stack.
  a.Bind(sum), a.Bytes(testing::SumProgram(kSumCount));
  a.Bind(fib), a.Bytes(testing::FibProgram(kFibArgument));
  a.Bind(copy), a.Bytes(testing::CopyProgram(kCopyWords));
  return s.Image();
}

TEST(ScriptLoopsGameTest, BenchmarkProgramsGiveTheirAnswersInTheEngine) {
  testing::GameFolder game;
  game.Write("launcher._vk", LoopsScript());
  const testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");
  const std::uint32_t sum =
      static_cast<std::uint32_t>(std::int64_t{kSumCount} * (kSumCount + 1) / 2);
  EXPECT_EQ(testing::ReadWords(game.path() / "loops.bin"),
            (std::vector<std::uint32_t>{sum, 2584, 0}));
}

}  // namespace
}  // namespace kve

// The real engine program runs a script that runs a routine on every worker of the engine's pool
// ($8148): each worker counts itself under a script lock in the save-data area; two more routines
// ask for a box and set the window title, which a worker may not do, so each worker's refusal is
// shown after its run. The script goes on after the runs and writes what it saw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tests/game/game_script.h"
#include "tests/support/engine_game.h"

namespace kve {
namespace {

using testing::kResults;
using testing::ReadWords;
using testing::Script;

void RunOnEveryWorker(Script& s, const tools::Label& routine) {
  s.Value(64), s.Value(0x10), s.Value(0x100);
  s.assembler().Emit("push_code_offset", {routine});
  s.System81(0x48);
}

std::vector<std::uint8_t> ParallelScript() {
  Script s;
  tools::ScriptAssembler& a = s.assembler();
  const tools::Label count = a.NewLabel();
  const tools::Label ask = a.NewLabel();
  const tools::Label title = a.NewLabel();
  const tools::Label end = a.NewLabel();
  s.System(0xB0), s.Keep(0);  // a script lock
  RunOnEveryWorker(s, count);
  RunOnEveryWorker(s, ask);
  RunOnEveryWorker(s, title);
  s.Value(1), s.Keep(8);
  s.Text("parallel.bin"), s.Value(kResults), s.Value(12), s.System(0x32);
  a.Emit("jump", {end});
  // counter += 1 under the lock.
  a.Bind(count);
  s.Value(kResults), a.Emit("load", {std::int64_t{2}}), s.System(0xB5);
  s.Value(kResults + 4), a.Emit("load", {std::int64_t{2}}), a.Emit("add_imm", {std::int64_t{1}});
  s.Keep(4);
  s.Value(kResults), a.Emit("load", {std::int64_t{2}}), s.System(0xB6);
  a.Emit("ret");
  a.Bind(ask);
  s.Text("続けますか?"), s.Value(1), a.Emit("yes_no_box");
  a.Emit("ret");
  a.Bind(title);
  s.Text("worker title"), s.System(0x66);
  a.Emit("ret");
  a.Bind(end);
  return s.Image();
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

TEST(ParallelRunGameTest, EveryWorkerRunsTheRoutineAndRefusalsAreShownAfterEachRun) {
  testing::GameFolder game;
  game.Write("launcher._vk", ParallelScript());
  const testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");
  const std::vector<std::uint32_t> words = ReadWords(game.path() / "parallel.bin");
  ASSERT_EQ(words.size(), 3u) << run.output;
  // The engine's pool: one worker per logical processor, at most 64.
  const std::uint32_t workers = std::clamp(std::thread::hardware_concurrency(), 1u, 64u);
  EXPECT_EQ(words[1], workers);
  EXPECT_EQ(words[2], 1u);  // the script went on
  EXPECT_EQ(Count(run.output, "使用が禁止されている命令を検出しました"), 2 * workers) << run.output;
  EXPECT_EQ(Count(run.output, "Interpreter Number [ "), 2 * workers);
  EXPECT_EQ(Count(run.output, "続けますか?"), 0u);
}

}  // namespace
}  // namespace kve

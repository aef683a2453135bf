// Ctrl-C and SIGTERM on the real engine program: it ends through its quit message, also while a
// message box waits for an answer or a script saves in a loop, and leaves no process, no taken
// lock and no half-written save behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/game/game_script.h"
#include "tests/support/engine_game.h"
#include "tests/support/virtual_display.h"
#include "tools/script_assembler.h"

namespace kve {
namespace {

using namespace std::chrono_literals;

// Asks "ready" in a yes/no box whose default is No. No (also the answer of a dismissed box)
// keeps the thread running for ever; Yes ends it with a fatal error.
std::vector<std::uint8_t> AskThenRunProgram() {
  tools::ScriptAssembler assembler;
  const tools::Label text = assembler.NewLabel();
  const tools::Label fail = assembler.NewLabel();
  const tools::Label loop = assembler.NewLabel();
  assembler.Emit("push_code_pointer", {text});
  assembler.Emit("push_i8", {std::int64_t{0}});
  assembler.Emit("yes_no_box");
  assembler.Emit("branch_compare_imm", {std::int64_t{0x80}, fail, std::int64_t{1}});
  assembler.Bind(loop);
  assembler.Emit("jump", {loop});
  assembler.Bind(fail);
  assembler.EmitGroup(0x90, 0xFF);
  assembler.Bind(text);
  assembler.String("ready");
  return tools::MakeProgramImage(assembler.Finish());
}

std::vector<std::uint8_t> FailingProgram() {
  tools::ScriptAssembler assembler;
  assembler.EmitGroup(0x90, 0xFF);
  return tools::MakeProgramImage(assembler.Finish());
}

// Waits (without a time limit of its own: the test's time-out catches a hang) until the
// condition holds.
template <typename Condition>
void WaitUntil(Condition condition) {
  while (!condition()) std::this_thread::sleep_for(10ms);
}

// The lock is free again: another engine on the same game runs its program.
void ExpectTheNextEngineRuns(const testing::GameFolder& game) {
  game.Write("launcher._vk", FailingProgram());
  std::filesystem::remove(game.path() / "KVEError.txt");
  const testing::EngineRun next = game.RunGame();
  ASSERT_FALSE(next.timed_out) << next.output;
  EXPECT_NE(game.ErrorReport().find("launcher._vk"), std::string::npos) << next.output;
}

class QuitSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(QuitSignalTest, EndsTheRunningEngineThroughItsQuitMessage) {
  testing::GameFolder game;
  game.Write("launcher._vk", AskThenRunProgram());
  testing::EngineProcess engine = game.Start({game.path().string()});
  ASSERT_TRUE(engine.started());
  // Headless, the box is answered at once and its text written out: the scripts now run.
  WaitUntil([&] { return engine.Output().find("ready") != std::string::npos; });
  engine.Signal(GetParam());
  const testing::EngineRun run = engine.Wait();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(run.exit_code, 0) << run.output;
  // The orderly shutdown closed the instance channel.
  EXPECT_FALSE(
      std::filesystem::exists(game.home() / "runtime" / "KVE_-_Main_window_for_Brindlecove.sock"));
  ExpectTheNextEngineRuns(game);
}

INSTANTIATE_TEST_SUITE_P(CtrlCAndTerm, QuitSignalTest, ::testing::Values(SIGINT, SIGTERM));

// Saves slot 1 over and over, for ever: each save is a handler slow enough that a slice of them
// would take minutes.
std::vector<std::uint8_t> SaveForEverProgram() {
  testing::Script s;
  const tools::Label loop = s.assembler().NewLabel();
  s.assembler().Bind(loop);
  s.Value(1), s.Text("again"), s.System(0x78);
  s.assembler().Emit("jump", {loop});
  return s.Image();
}

std::vector<std::string> TemporaryFiles(const testing::GameFolder& game) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(game.path())) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".tmp")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The first signal ends a script that saves in a loop; a quit leaves no half-written save behind,
// and what a kill left (or an older one) goes at the next start, while a file of the same
// extension that the engine did not make stays.
class SavingQuitTest : public ::testing::TestWithParam<int> {};

TEST_P(SavingQuitTest, EndsAtTheFirstSignalAndLeavesNoTemporarySave) {
  testing::GameFolder game;
  game.Write("launcher._vk", SaveForEverProgram());
  game.Write("kve1A2B.tmp", "left by a killed engine");
  game.Write("kvenote.tmp", "the player's own");
  testing::EngineProcess engine = game.Start({game.path().string()});
  ASSERT_TRUE(engine.started());
  WaitUntil([&] { return std::filesystem::exists(game.path() / "KVE0001.cad"); });
  EXPECT_FALSE(std::filesystem::exists(game.path() / "kve1A2B.tmp"));
  std::this_thread::sleep_for(200ms);  // well into the loop
  engine.Signal(GetParam());
  const testing::EngineRun run = engine.Wait(20s);
  ASSERT_FALSE(run.timed_out) << "the signal was not seen: " << run.output;
  if (GetParam() == SIGKILL) {
    game.Write("launcher._vk", FailingProgram());
    ASSERT_FALSE(game.RunGame().timed_out);
  } else {
    EXPECT_EQ(run.exit_code, 0) << run.output;
  }
  EXPECT_EQ(TemporaryFiles(game), std::vector<std::string>{"kvenote.tmp"});
}

INSTANTIATE_TEST_SUITE_P(Signals, SavingQuitTest, ::testing::Values(SIGINT, SIGTERM, SIGKILL));

// Under a real window system the box is one of the engine's own dialog windows.
class OpenBoxTest : public ::testing::TestWithParam<int> {};

TEST_P(OpenBoxTest, EndsTheEngineAndItsBoxAndFreesTheLock) {
  testing::VirtualDisplay display;
  if (!display.available()) GTEST_SKIP() << "Xvfb is not available";
  testing::GameFolder game;
  game.Write("launcher._vk", AskThenRunProgram());
  // The sanitizer build's leak check cannot tell what the window system's libraries, loaded
  // and unloaded at run time, leave behind; the headless runs check the engine's own memory.
  testing::EngineProcess engine =
      game.Start({game.path().string()}, {{"SDL_VIDEODRIVER", "x11"},
                                          {"DISPLAY", display.name()},
                                          {"LSAN_OPTIONS", "detect_leaks=0"}});
  ASSERT_TRUE(engine.started());
  WaitUntil([&] {
    for (const std::string& title : display.WindowTitles()) {
      if (title == "確認") return true;
    }
    return false;
  });
  engine.Signal(GetParam());
  const testing::EngineRun run = engine.Wait();
  ASSERT_FALSE(run.timed_out) << run.output;
  // Killed outright it cannot answer; asked to quit it ends in order.
  if (GetParam() != SIGKILL) {
    EXPECT_EQ(run.exit_code, 0) << run.output;
  }
  ExpectTheNextEngineRuns(game);
}

INSTANTIATE_TEST_SUITE_P(Signals, OpenBoxTest, ::testing::Values(SIGINT, SIGTERM, SIGKILL));

}  // namespace
}  // namespace kve

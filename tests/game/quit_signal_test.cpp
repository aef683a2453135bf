// Ctrl-C and SIGTERM on the real engine program: it ends through its quit message, also while a
// message box waits for an answer, and leaves no process and no taken lock behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>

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

// The real engine program on game folders made by our own tools: what a player sees when a game
// starts from a plain start program.
#include <gtest/gtest.h>

#include "tests/support/engine_game.h"
#include "tools/script_assembler.h"

namespace kve {
namespace {

// A start program that runs into an undefined group instruction, so the engine writes its error
// report and ends.
std::vector<std::uint8_t> FailingProgram() {
  tools::ScriptAssembler assembler;
  assembler.EmitGroup(0x90, 0xFF);
  return tools::MakeProgramImage(assembler.Finish());
}

TEST(StartProgramTest, PlainStartProgramRunsAndReportsItsFatalError) {
  testing::GameFolder game;
  game.Write("launcher._vk", FailingProgram());
  const testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(game.ErrorReport().find("launcher._vk"), std::string::npos) << game.ErrorReport();
}

}  // namespace
}  // namespace kve

// What the start-up chain makes before the start program runs, seen from outside the running
// engine: the worker pool's threads.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/threads/worker_pool.h"
#include "tests/support/engine_game.h"
#include "tools/script_assembler.h"

namespace kve {
namespace {

// Shows a Yes/No box (headless, its text goes to the output and the default answer comes back at
// once) and then runs on for ever.
std::vector<std::uint8_t> WaitingProgram(const std::string& text) {
  tools::ScriptAssembler assembler;
  const tools::Label message = assembler.NewLabel();
  const tools::Label loop = assembler.NewLabel();
  assembler.Emit("push_code_pointer", {message});
  assembler.Emit("push_i8", {std::int64_t{1}});
  assembler.Emit("yes_no_box");
  assembler.Bind(loop);
  assembler.Emit("jump", {loop});
  assembler.Bind(message);
  assembler.String(text);
  return tools::MakeProgramImage(assembler.Finish());
}

std::size_t ThreadCount(int pid) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    ++count;
  }
  return count;
}

// One worker per logical processor: the engine's main thread is worker 0, the others are threads
// of the pool, parked while the start program runs. The background loader has a thread of its
// own besides them.
TEST(EngineServicesTest, TheWorkerPoolExistsWhileTheStartProgramRuns) {
  testing::GameFolder game;
  game.Write("launcher._vk", WaitingProgram("the start program runs"));
  testing::EngineProcess engine = game.Start({game.path().string()});
  ASSERT_TRUE(engine.WaitForOutput("the start program runs")) << engine.Output();
  EXPECT_GE(ThreadCount(engine.pid()), GetEngineWorkerCount() + 1) << engine.Output();
}

}  // namespace
}  // namespace kve

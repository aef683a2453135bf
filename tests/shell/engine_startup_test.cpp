/*
 * Runs the engine's entry function with recording subsystems and a main loop that only counts its
 * calls, then compares the log with the full order of start-up and shutdown steps. The same order
 * is expected after a normal run, a failed step and a quit thrown from the loop, while an
 * unsupported processor must leave the log empty. The last test uses the real step runner to check
 * the tables of extra steps that a program installs.
 */
#include "shell/engine_startup.h"

#include <set>
#include <string>
#include <vector>

#include "interpreter/run/script_exit.h"
#include "platform/dialogs/message_box.h"
#include "shell/engine_subsystems.h"
#include "shell/main_window.h"
#include "shell/startup_state.h"
#include "tests/shell/shell_test_support.h"

namespace kve {
namespace {

class RecordingSubsystems : public EngineSubsystems {
 public:
  bool Start(StartupStep step) override {
    // Start-up steps are logged under their own number and shutdown steps with 100 added, so one
    // list shows the order of both: step 3 gives 3 when started and 103 when stopped.
    log.push_back(static_cast<int>(step));
    return failing.count(step) == 0;
  }
  void Stop(ShutdownStep step) override {
    log.push_back(100 + static_cast<int>(step));
    // Sampled during the step, because the window is already gone when the engine's entry function
    // returns.
    if (step == ShutdownStep::kMainWindow) window_at_its_step = GetMainWindow() != 0;
    if (step == ShutdownStep::kRunningFlag) running_at_shutdown = IsEngineRunning();
  }

  std::vector<int> log;
  std::set<StartupStep> failing;
  bool window_at_its_step = false;
  // Starts at 1 so that the check for 0 fails if the shutdown step that samples it is not reached.
  std::uint32_t running_at_shutdown = 1;
};

// Relies on both step enumerations counting from 1 without gaps up to their count constants.
std::vector<int> FullSequence() {
  std::vector<int> sequence;
  for (int i = 1; i <= kStartupStepCount; ++i) sequence.push_back(i);
  for (int i = 1; i <= kShutdownStepCount; ++i) sequence.push_back(100 + i);
  return sequence;
}

class EngineStartupTest : public testing::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    SetEngineSubsystems(&subsystems_);
    // The loop returns at once, so the engine goes straight on to its shutdown. The running flag
    // is sampled here because it is cleared again by the end.
    SetMainLoopEntry([this] {
      ++loops_;
      running_in_loop_ = IsEngineRunning();
    });
  }

  RecordingSubsystems subsystems_;
  int loops_ = 0;
  std::uint32_t running_in_loop_ = 0;
};

TEST_F(EngineStartupTest, EveryStepRunsInOrderAndTheLoopRunsWhenStartUpSucceeded) {
  // The registered program runs once on the way out and is used up, which is why taking it
  // afterwards yields nothing.
  RegisterExitProgram({"\\opt\\", "update.sh", ""});
  EXPECT_EQ(EngineMain("\"Do not\" \"Do not use mutex.\"", "9.9"), 0);
  EXPECT_EQ(subsystems_.log, FullSequence());
  EXPECT_EQ(loops_, 1);
  EXPECT_EQ(running_in_loop_, 1u);
  EXPECT_EQ(subsystems_.running_at_shutdown, 0u);
  EXPECT_TRUE(subsystems_.window_at_its_step);
  EXPECT_EQ(GetMainWindow(), 0u);
  EXPECT_EQ(GetWindowTitle(), "Palmivert - Quorvane ( 9.9 )");
  EXPECT_EQ(services_.installer_source, "Do not");
  EXPECT_EQ(services_.calls, (std::vector<std::string>{"Run \\opt\\ update.sh"}));
  EXPECT_FALSE(TakeExitProgram());
}

TEST_F(EngineStartupTest, FailingStepsDecideOnlyWhenTheyAreTheDeciders) {
  struct Case {
    StartupStep step;
    bool loop_runs;
  };
  // Failures in the first three rows are tolerated. Each of the last three keeps the main loop
  // from running.
  const Case cases[] = {
      {StartupStep::kSound, true},          {StartupStep::kDirectInput, true},
      {StartupStep::kEngineServices, true}, {StartupStep::kDirect3D, false},
      {StartupStep::kMainWindow, false},    {StartupStep::kCursors, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.step));
    // One recorder serves all rows, so without clearing, the log would hold the sequences of
    // earlier rows too.
    subsystems_.log.clear();
    subsystems_.failing = {c.step};
    loops_ = 0;
    EXPECT_EQ(EngineMain("", ""), 0);
    // A failed start-up still runs every step and the whole shutdown.
    EXPECT_EQ(subsystems_.log, FullSequence());
    EXPECT_EQ(loops_, c.loop_runs ? 1 : 0);
    EXPECT_EQ(IsEngineRunning(), 0u);
  }
}

TEST_F(EngineStartupTest, UnsupportedProcessorShowsItsBoxAndStartsNothing) {
  struct NoSse2 : testing::RecordingServices {
    bool ProcessorHasSse2() override { return false; }
  } services;
  SetShellServices(&services);
  std::string shown;
  platform::SetMessageBoxResponder([&](const platform::MessageBoxRequest& request) {
    shown = request.caption + ": " + request.text;
    // The box has no owner because the check comes before any start-up step, and so before a main
    // window exists.
    EXPECT_EQ(request.owner, 0u);
    EXPECT_EQ(request.icon, platform::BoxIcon::kError);
    return 1;
  });
  EXPECT_EQ(EngineMain("", ""), 0);
  EXPECT_EQ(shown, "Error!!: This hardware does not support SSE2 instructions");
  EXPECT_TRUE(subsystems_.log.empty());
  EXPECT_EQ(loops_, 0);
}

TEST_F(EngineStartupTest, AQuitFromTheLoopStillShutsDown) {
  // The exception must be caught inside the engine's entry function, which still returns 0 and
  // runs the complete shutdown.
  SetMainLoopEntry([] { throw UserQuitRequest{}; });
  EXPECT_EQ(EngineMain("", ""), 0);
  EXPECT_EQ(subsystems_.log, FullSequence());
}

// The steps of the libraries above the shell, installed by the program's entry, run within their
// own step, after the shell's own part of it and in table order.
std::vector<std::string> program_step_log;
void MakePool() { program_step_log.push_back("pool"); }
void MakeManager() { program_step_log.push_back("manager"); }
void DeleteManager() { program_step_log.push_back("-manager"); }
void DeletePool() { program_step_log.push_back("-pool"); }

TEST(ProgramStepsTest, RunInTheirStepInTableOrder) {
  static constexpr ProgramStartupStep kStartup[] = {
      {StartupStep::kEngineServices, MakePool},
      {StartupStep::kEngineServices, MakeManager},
  };
  // Lists the manager before the pool, the reverse of their creation, since rows of the same step
  // run from top to bottom.
  static constexpr ProgramShutdownStep kShutdown[] = {
      {ShutdownStep::kGraphics, DeleteManager},
      {ShutdownStep::kGraphics, DeletePool},
  };
  InstallProgramSteps(kStartup, kShutdown);
  EngineSubsystemSteps steps;
  program_step_log.clear();
  // This step has no row in the table, so it must add nothing to the log. The knobs step below
  // does the same for shutdown.
  EXPECT_TRUE(steps.Start(StartupStep::kMainWindow));
  EXPECT_TRUE(steps.Start(StartupStep::kEngineServices));
  EXPECT_EQ(program_step_log, (std::vector<std::string>{"pool", "manager"}));
  steps.Stop(ShutdownStep::kKnobs);
  steps.Stop(ShutdownStep::kGraphics);
  EXPECT_EQ(program_step_log, (std::vector<std::string>{"pool", "manager", "-manager", "-pool"}));
  // Empty tables uninstall the extra steps. The start that follows must leave the log at its 4
  // entries.
  InstallProgramSteps({}, {});
  steps.Start(StartupStep::kEngineServices);
  EXPECT_EQ(program_step_log.size(), 4u);
}

}  // namespace
}  // namespace kve

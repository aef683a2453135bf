#include "interpreter/run/main_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/files/engine_folders.h"
#include "interpreter/run/engine_run_state.h"
#include "interpreter/run/main_loop_services.h"
#include "interpreter/run/procedure.h"
#include "interpreter/run/procedure_services.h"
#include "interpreter/run/script_exit.h"
#include "interpreter/run/wait_procedures.h"
#include "interpreter/services/independent_procedures.h"
#include "interpreter/services/script_events.h"
#include "interpreter/vm/fatal_error.h"
#include "interpreter/vm/program_loading.h"
#include "tests/interpreter/interpreter_test_support.h"
#include "tools/script_assembler.h"

namespace kve {
namespace {

using testing::BoxRecorder;
using testing::FolderDataFiles;
using testing::ManualEngineClock;
using testing::ScopedHandler;

// What the stand-in handlers saw.
struct Seen {
  std::uint32_t thread = 0;
  int frame = 0;
  std::uint32_t value = 0;
};

struct Record {
  int frames = 0;  // frames presented so far
  std::uint64_t counted = 0;
  std::vector<Seen> seen;
  int starts = 0;
  std::vector<std::uint32_t> start_ids;
  bool ring_clear_at_restart = false;
  int cancels = 0;
};
Record* g_record = nullptr;

// $4A n: returns n.
std::uint32_t ReturnCode(CThread& thread) { return thread.FetchUInt8(); }
// $4B: counts.
std::uint32_t Count(CThread&) {
  ++g_record->counted;
  return kHandlerNext;
}
// $4C d: jumps d bytes from the instruction start.
std::uint32_t JumpBack(CThread& thread) {
  const std::int8_t delta = thread.FetchInt8();
  thread.SetInstructionPointer(thread.GetInstructionStart() + delta);
  return kHandlerNext;
}
// $4D: records the thread, the frame and the value on top of the stack; ends the turn.
std::uint32_t Note(CThread& thread) {
  g_record->seen.push_back({thread.GetId(), g_record->frames, thread.Pop()});
  return kHandlerEndTurn;
}
// $4E d: continues with the thread whose id is this one's + d.
std::uint32_t SwitchTo(CThread& thread) {
  SetSwitchTarget(thread.GetId() + thread.FetchUInt8());
  return kHandlerSwitchThread;
}
// $4F ms end-by-input: waits.
std::uint32_t Wait(CThread& thread) {
  const std::uint8_t ms = thread.FetchUInt8();
  const std::uint8_t by_input = thread.FetchUInt8();
  thread.SetProcedure(std::make_unique<CProcWaitTimingEx>(&thread, ms, by_input, 1));
  return kHandlerReexamine;
}
// $3D n: starts program "sub<n>" in a new thread.
std::uint32_t Start(CThread& thread) {
  const std::string name = "sub" + std::to_string(thread.FetchUInt8());
  LoadProgramIntoThread("installer.arc", name, 64, 0x1000, 0x1000, thread);
  return kHandlerNext;
}
// $41: fails with an exception that is no script error.
std::uint32_t Throw(CThread&) { throw std::runtime_error("broken"); }
// $07: a fatal script error.
std::uint32_t Fatal(CThread& thread) { ReportFatalScriptError("stand-in failure", thread); }
// $5C: asks for a restart at the first start and ends the thread at the second.
std::uint32_t RestartOnce(CThread& thread) {
  g_record->start_ids.push_back(thread.GetId());
  if (g_record->starts++ == 0) return kHandlerRestart;
  std::vector<std::uint32_t> ring(kFrameTimeRingSize, 1);
  GetRecentFrameTimes(ring, kFrameTimeRingSize);
  g_record->ring_clear_at_restart =
      std::all_of(ring.begin(), ring.end(), [](auto v) { return v == 0; });
  return kHandlerThreadEnded;
}
// $73: makes this thread the exclusive one.
std::uint32_t MakeExclusive(CThread& thread) {
  SetExclusiveThread(&thread);
  return kHandlerNext;
}

// A threaded procedure that stays alive for three frames after it was cancelled.
class Lingering : public CProcUsingThread {
 public:
  explicit Lingering(CThread* owner) : CProcUsingThread(owner) {
    IncrementThreadedProcedureCount();
  }
  ~Lingering() override { DecrementThreadedProcedureCount(); }
  std::int32_t Step() override {
    ProcessMessages();
    if (IsCancelled() && left_-- == 3) ++g_record->cancels;
    return left_ < 0 ? 1 : 0;
  }

 private:
  int left_ = 3;
};
// $72: waits on a Lingering procedure.
std::uint32_t Linger(CThread& thread) {
  thread.SetProcedure(std::make_unique<Lingering>(&thread));
  return kHandlerReexamine;
}

class MainLoopTest : public ::testing::Test {
 protected:
  MainLoopTest()
      : handlers_{{0x4A, &ReturnCode},  {0x4B, &Count},         {0x4C, &JumpBack},
                  {0x4D, &Note},        {0x4E, &SwitchTo},      {0x4F, &Wait},
                  {0x3D, &Start},       {0x41, &Throw},         {0x07, &Fatal},
                  {0x5C, &RestartOnce}, {0x73, &MakeExclusive}, {0x72, &Linger}} {
    g_record = &record_;
    GetMainLoopServices().present_frame = [this] {
      ++record_.frames;
      clock_.Advance(16);
      return 1;
    };
  }
  ~MainLoopTest() override {
    GetMainLoopServices() = {};
    GetProcedureServices() = {};
    SetContinueAfterError(false);
    ClearFirstErrorText();
    ClearScriptEvents();
    g_record = nullptr;
  }
  void Program(const std::string& name, const std::vector<std::uint8_t>& code) {
    files_.Add("installer.arc", name, tools::MakeProgramImage(code));
  }

  ManualEngineClock clock_;
  BoxRecorder boxes_;
  FolderDataFiles files_;
  Record record_;
  ScopedHandler handlers_[12];
};

TEST_F(MainLoopTest, LastThreadEndingEndsTheLoopInTheSameFrame) {
  Program("launcher._vk", {0x4A, 0x04});
  EXPECT_EQ(MainLoop(), 0u);
  EXPECT_EQ(record_.frames, 1);
}

// The particle and rain steps run each frame between the bitmap movies and the frame timing.
TEST_F(MainLoopTest, ParticleAndRainStepsRunInTheirOrder) {
  std::vector<std::string> steps;
  MainLoopServices& s = GetMainLoopServices();
  s.tick_bitmap_movies = [&steps] { steps.push_back("movies"); };
  s.emit_particles = [&steps] { steps.push_back("emit"); };
  s.particle_redraw_timers = [&steps] { steps.push_back("refresh"); };
  s.advance_rain = [&steps] { steps.push_back("advance"); };
  s.rain_redraw_timer = [&steps] { steps.push_back("paint"); };
  s.end_frame_timing = [&steps](std::uint32_t) { steps.push_back("timing"); };
  Program("launcher._vk", {0x4A, 0x04});
  MainLoop();
  ASSERT_GE(steps.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(steps.begin(), steps.begin() + 6),
            (std::vector<std::string>{"movies", "emit", "refresh", "advance", "paint", "timing"}));
}

TEST_F(MainLoopTest, MissingStartProgramEndsTheLoopWithABox) {
  EXPECT_EQ(MainLoop(), 0u);
  EXPECT_EQ(record_.frames, 0);
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(boxes_.boxes()[0].caption, "Error!!");
}

TEST_F(MainLoopTest, StartProgramIsTheInstallerArchiveAndLauncherOfTheFileServices) {
  files_.Add("other.arc", "first._vk",
             tools::MakeProgramImage(std::vector<std::uint8_t>{0x4A, 0x04}));
  SetInstallerFileNames("other.arc", "first._vk");
  MainLoop();
  SetInstallerFileNames("installer.arc", "launcher._vk");
  EXPECT_EQ(record_.frames, 1);
  EXPECT_TRUE(boxes_.boxes().empty());
}

// A thread that never yields gives way after the slice, and the next thread runs in the same pass.
TEST_F(MainLoopTest, TimeSliceThenTheNextThreadRuns) {
  Program("launcher._vk", {0x3D, 0x01, 0x4B, 0x4C, 0xFF});
  Program("sub1", {0x4A, 0x06});
  MainLoop();
  // One slice: one instruction started sub1, every other of the rest counted. Then sub1 quit in
  // the same pass, so the spinning thread ran no more and all were torn down after one frame.
  EXPECT_EQ(record_.counted, 0x400000u / 2);
  EXPECT_EQ(record_.frames, 1);
}

TEST_F(MainLoopTest, SwitchTargetContinuesWithThatThread) {
  struct Case {
    std::uint8_t offset;
    std::vector<std::pair<std::uint32_t, int>> expected;  // (id - main id, frame)
  };
  const Case cases[] = {
      // Main (id m) switches to sub2 (m + 2): sub1 is passed over in this pass.
      {2, {{2, 0}, {1, 1}}},
      // No thread has the id: the pass ends at once.
      {9, {{1, 1}, {2, 1}}},
  };
  for (const Case& c : cases) {
    record_ = {};
    Program("launcher._vk", {0x3D, 0x01, 0x3D, 0x02, 0x4E, c.offset, 0x4A, 0x04});
    Program("sub1", {0x4D, 0x4A, 0x04});
    Program("sub2", {0x4D, 0x4A, 0x04});
    MainLoop();
    ASSERT_EQ(record_.seen.size(), c.expected.size()) << int(c.offset);
    const std::uint32_t main_id = record_.seen[0].thread - c.expected[0].first;
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(record_.seen[i].thread - main_id, c.expected[i].first) << int(c.offset);
      EXPECT_EQ(record_.seen[i].frame, c.expected[i].second) << int(c.offset);
    }
  }
}

TEST_F(MainLoopTest, RestartResetsAndStartsAgainWithANewThread) {
  int resets = 0;
  GetMainLoopServices().allow_window_close = [&resets] { ++resets; };
  Program("launcher._vk", {0x3D, 0x01, 0x5C});
  Program("sub1", {0x4D, 0x4A, 0x04});
  PostScriptEvent(5, 0, 0);
  MainLoop();
  EXPECT_EQ(resets, 2);
  ASSERT_EQ(record_.start_ids.size(), 2u);
  EXPECT_GT(record_.start_ids[1], record_.start_ids[0]);
  EXPECT_TRUE(record_.ring_clear_at_restart);
  // The other thread ran in the pass that asked for the restart (and again after it).
  ASSERT_EQ(record_.seen.size(), 2u);
  EXPECT_EQ(record_.seen[0].frame, 0);
  ScriptEvent event;
  EXPECT_FALSE(TakeScriptEvent(event));
}

// After quit the loop runs on until the threaded procedure has ended; its thread is cancelled once.
TEST_F(MainLoopTest, QuitWaitsForThreadedProceduresThenTearsDown) {
  Program("launcher._vk", {0x3D, 0x01, 0x72, 0x4D, 0x4A, 0x04});
  Program("sub1", {0x4A, 0x06});
  MainLoop();
  EXPECT_EQ(record_.cancels, 1);
  EXPECT_TRUE(record_.seen.empty());  // the waiting thread never ran again
  EXPECT_EQ(GetThreadedProcedureCount(), 0u);
  EXPECT_EQ(record_.frames, 5);
}

TEST_F(MainLoopTest, WaitsAcrossFramesAndResumesWithTheResult) {
  std::uint32_t input = 0;
  GetProcedureServices().poll_input = [&input](std::uint32_t level) {
    EXPECT_EQ(level, 0x1FFFFu);
    return input;
  };
  // Timed out after 50 ms (16 ms a frame): 0 on the stack in the fourth frame.
  Program("launcher._vk", {0x4F, 50, 0x00, 0x4D, 0x4A, 0x04});
  MainLoop();
  ASSERT_EQ(record_.seen.size(), 1u);
  EXPECT_EQ(record_.seen[0].frame, 4);
  EXPECT_EQ(record_.seen[0].value, 0u);
  // Ended by a button of the fixed set: 1 on the stack.
  record_ = {};
  GetMainLoopServices().present_frame = [&] {
    if (++record_.frames == 2) input = 0x100;
    return 1;
  };
  Program("launcher._vk", {0x4F, 200, 0x01, 0x4D, 0x4A, 0x04});
  MainLoop();
  ASSERT_EQ(record_.seen.size(), 1u);
  EXPECT_EQ(record_.seen[0].frame, 2);
  EXPECT_EQ(record_.seen[0].value, 1u);
}

TEST_F(MainLoopTest, ScriptFailuresQuitOrEndTheThreadInContinueMode) {
  struct Case {
    std::uint8_t opcode;
    bool continue_mode;
    bool sub_runs_later;
    const char* box_text;  // part of the one box shown
  };
  const Case cases[] = {
      {0x07, false, false, "stand-in failure"},
      {0x07, true, true, "stand-in failure"},
      {0x41, false, false, "何らかの問題が発生しました"},
      {0x41, true, true, "何らかの問題が発生しました"},
  };
  for (const Case& c : cases) {
    record_ = {};
    BoxRecorder boxes;
    ClearFirstErrorText();
    SetContinueAfterError(c.continue_mode);
    Program("launcher._vk", {0x3D, 0x01, c.opcode});
    Program("sub1", {0x4D, 0x4A, 0x04});
    MainLoop();
    EXPECT_EQ(!record_.seen.empty(), c.sub_runs_later) << int(c.opcode);
    ASSERT_EQ(boxes.boxes().size(), 1u) << int(c.opcode);
    EXPECT_NE(boxes.boxes()[0].text.find(c.box_text), std::string::npos) << int(c.opcode);
    ScriptEvent event;
    EXPECT_EQ(TakeScriptEvent(event), c.continue_mode) << int(c.opcode);
    if (c.continue_mode) {
      EXPECT_EQ(event.code, kScriptEventThreadFailed);
    }
    if (c.opcode == 0x41) {
      EXPECT_EQ(boxes.boxes()[0].flags, 0x1040u);
    }
  }
}

// A failing step ends the engine with a box naming the step; the user's choice to quit ends it
// without one.
TEST_F(MainLoopTest, ExceptionInAFrameStepEndsTheEngine) {
  for (const bool user_quit : {false, true}) {
    record_ = {};
    BoxRecorder boxes;
    GetMainLoopServices().pump_messages = [this, user_quit]() -> std::int32_t {
      if (record_.frames == 2) {
        if (user_quit) throw UserQuitRequest{};
        throw std::runtime_error("lost");
      }
      return 0;
    };
    Program("launcher._vk", {0x4D, 0x4C, 0xFF});
    MainLoop();
    EXPECT_EQ(record_.frames, 2);
    if (user_quit) {
      EXPECT_TRUE(boxes.boxes().empty());
      continue;
    }
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "プロック [ 17 ] で例外が発生しました");
    EXPECT_EQ(boxes.boxes()[0].caption, "エラー");
    EXPECT_EQ(boxes.boxes()[0].flags, 0x1040u);
  }
}

// Suspended scripts do not run while the frames go on; the image-job pool is installed around
// every pass that runs.
TEST_F(MainLoopTest, SuspensionAndTheImageJobPool) {
  std::vector<bool> pool_calls;
  GetMainLoopServices().set_image_job_pool = [&pool_calls](bool install) {
    pool_calls.push_back(install);
  };
  GetMainLoopServices().present_frame = [this] {
    ++record_.frames;
    clock_.Advance(16);
    if (record_.frames == 1) {
      SuspendScriptExecution();
      SetScriptResumeDelay(40);  // due in the third frame from now
    }
    return 1;
  };
  Program("launcher._vk", {0x4D, 0x4D, 0x4A, 0x04});
  MainLoop();
  ASSERT_EQ(record_.seen.size(), 2u);
  EXPECT_EQ(record_.seen[0].frame, 0);
  // Frames 1 to 3 ran without scripts; frame 4 found the deadline passed and ended the suspension.
  EXPECT_EQ(record_.seen[1].frame, 5);
  // Passes in frames 0, 5 and 6, each between an install and a removal.
  EXPECT_EQ(pool_calls, (std::vector<bool>{true, false, true, false, true, false}));
  EXPECT_FALSE(IsScriptExecutionSuspended());

  pool_calls.clear();
  SetPoolForImageJobs(0);
  record_ = {};
  MainLoop();
  EXPECT_TRUE(pool_calls.empty());
  SetPoolForImageJobs(1);
}

// After a frame in which nothing was presented, with vertical synchronisation on, an idle sleep
// of 0 waits for the vertical blank.
TEST_F(MainLoopTest, IdleAfterAnEmptyFrame) {
  struct Case {
    std::int32_t presented;
    bool vsync;
    std::uint32_t idle_sleep;
    int blank_waits;
  };
  const Case cases[] = {
      {-1, true, 0, 2}, {-1, true, 1, 0}, {-1, false, 0, 0}, {0, true, 0, 0}, {1, true, 0, 0}};
  for (const Case& c : cases) {
    int blank_waits = 0;
    MainLoopServices& s = GetMainLoopServices();
    s.present_frame = [&c] { return c.presented; };
    s.is_vertical_sync_on = [&c] { return c.vsync; };
    s.wait_for_vertical_blank = [&blank_waits] { return ++blank_waits > 0; };
    SetIdleSleep(c.idle_sleep);
    Program("launcher._vk", {0x4D, 0x4A, 0x04});
    MainLoop();
    EXPECT_EQ(blank_waits, c.blank_waits) << c.presented << c.vsync << c.idle_sleep;
  }
  SetIdleSleep(1);
}

// A frame that showed nothing and left the scripts nothing to run at once waits for the next
// frame (or a message); a thread whose time slice ran out, or a presented frame, goes on at once.
TEST_F(MainLoopTest, AnIdleFrameWaitsForTheNextFrame) {
  struct Case {
    const char* what;
    std::int32_t presented;
    bool busy;
    bool waits;
  };
  const Case cases[] = {
      {"idle", -1, false, true},
      {"slice used up", -1, true, false},
      {"presented", 1, false, false},
  };
  // Long enough that no frame of the test comes near it; the stand-in wait does not sleep.
  constexpr std::uint32_t kInterval = 60000;
  for (const Case& c : cases) {
    std::vector<std::uint32_t> waits;
    MainLoopServices& s = GetMainLoopServices();
    s.present_frame = [&] {
      ++record_.frames;
      return c.presented;
    };
    s.frame_interval = [] { return kInterval; };
    s.wait_for_messages = [&waits](std::uint32_t ms) { waits.push_back(ms); };
    if (c.busy) {
      // The first thread spins; the second ends the engine in the third frame.
      Program("launcher._vk", {0x3D, 0x01, 0x4B, 0x4C, 0xFF});
      Program("sub1", {0x4D, 0x4D, 0x4A, 0x06});
    } else {
      Program("launcher._vk", {0x4D, 0x4D, 0x4A, 0x04});
    }
    MainLoop();
    EXPECT_EQ(record_.frames, 3) << c.what;
    EXPECT_EQ(!waits.empty(), c.waits) << c.what;
    for (std::uint32_t ms : waits) {
      EXPECT_GE(ms, 1u) << c.what;
      EXPECT_LE(ms, kInterval) << c.what;
    }
    record_ = {};
  }
}

// The quit message ends the engine even when a script asked for a restart in the same frame.
TEST_F(MainLoopTest, QuitMessageWinsOverARestart) {
  GetMainLoopServices().pump_messages = [] { return -1; };
  Program("launcher._vk", {0x5C});
  MainLoop();
  EXPECT_EQ(record_.start_ids.size(), 1u);
}

TEST_F(MainLoopTest, QuitMessageFromThePumpEndsTheEngine) {
  GetMainLoopServices().pump_messages = [this] { return record_.frames == 3 ? -1 : 0; };
  Program("launcher._vk", {0x4D, 0x4C, 0xFF});
  MainLoop();
  EXPECT_EQ(record_.frames, 3);
  EXPECT_EQ(record_.seen.size(), 3u);
}

// A thread that made itself exclusive and ended must not leave the others frozen.
TEST_F(MainLoopTest, DeletedExclusiveThreadReleasesTheOthers) {
  Program("launcher._vk", {0x3D, 0x01, 0x4E, 0x01, 0x4D, 0x4A, 0x04});
  Program("sub1", {0x73, 0x4A, 0x04});
  MainLoop();
  EXPECT_EQ(GetExclusiveThread(), nullptr);
  ASSERT_EQ(record_.seen.size(), 1u);
  EXPECT_EQ(record_.seen[0].frame, 1);
}

TEST_F(MainLoopTest, FrameTimesNewestFirst) {
  int frame = 0;
  GetMainLoopServices().present_frame = [&] {
    ++record_.frames;
    clock_.Advance(10 * ++frame);
    return 1;
  };
  Program("launcher._vk", {0x4D, 0x4C, 0xFF});
  GetMainLoopServices().pump_messages = [this] { return record_.frames == 4 ? -1 : 0; };
  MainLoop();
  std::vector<std::uint32_t> times(kFrameTimeRingSize);
  ASSERT_TRUE(GetRecentFrameTimes(times, 5));
  EXPECT_EQ(times[0], 40u);
  EXPECT_EQ(times[1], 30u);
  EXPECT_EQ(times[2], 20u);
  EXPECT_EQ(times[3], 10u);
  EXPECT_FALSE(GetRecentFrameTimes(times, 0));
  EXPECT_FALSE(GetRecentFrameTimes(times, 601));
  EXPECT_TRUE(GetRecentFrameTimes(times, 600));
}

// Mode 0 steps the independent procedures before the frame is shown; mode 1 handles their
// messages then and steps them after it.
TEST_F(MainLoopTest, IndependentProceduresAreSteppedByTheirMode) {
  struct Calls : IndependentProcedures {
    std::uint32_t StepIndependentProcs() override {
      order->push_back("step");
      return 1;
    }
    void UpdateIndependentProcMessages() override { order->push_back("messages"); }
    std::vector<std::string>* order = nullptr;
  };
  std::vector<std::string> order;
  Calls calls;
  calls.order = &order;
  SetIndependentProcedures(&calls);
  GetMainLoopServices().present_frame = [&] {
    order.push_back("present");
    return 1;
  };
  for (std::uint32_t mode : {0u, 1u}) {
    order.clear();
    SetIndependentProcMode(mode);
    Program("launcher._vk", {0x4A, 0x04});
    MainLoop();
    const std::vector<std::string> expected =
        mode == 0 ? std::vector<std::string>{"step", "present"}
                  : std::vector<std::string>{"messages", "present", "step"};
    EXPECT_EQ(order, expected);
  }
  SetIndependentProcMode(0);
  SetIndependentProcedures(nullptr);
}

// The reset lets the independent procedures (which hold windows) go before the knob lists, the
// input and the scene.
TEST_F(MainLoopTest, TheResetDeletesTheProceduresBeforeTheScene) {
  struct Deletions : IndependentProcedures {
    void DeleteAllIndependentProcs() override { order->push_back("procedures"); }
    std::vector<std::string>* order = nullptr;
  };
  std::vector<std::string> order;
  Deletions deletions;
  deletions.order = &order;
  SetIndependentProcedures(&deletions);
  MainLoopServices& services = GetMainLoopServices();
  services.clear_knobs_and_watched_handles = [&] { order.push_back("knobs"); };
  services.reset_input = [&] { order.push_back("input"); };
  services.reset_scene = [&] { order.push_back("scene"); };
  Program("launcher._vk", {0x4A, 0x04});
  MainLoop();
  ASSERT_GE(order.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 4),
            (std::vector<std::string>{"procedures", "knobs", "input", "scene"}));
  SetIndependentProcedures(nullptr);
}

}  // namespace
}  // namespace kve

/*
 * Tests services behind script instructions: the event queue, two-byte group instructions,
 * procedures that make a thread wait, feature hooks and native plug-ins. The procedure tests put
 * lambdas in place of the host's services, move a manual clock and call PollProcedure by hand; it
 * returns 1 once the wait has ended and 0 while it goes on. An ended wait may leave its results on
 * the thread's evaluation stack, where the tests pop them. The plug-in tests load real libraries
 * built for them. Services, settings and instruction tables are shared between tests, so fixtures
 * and tests reset what they change.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "interpreter/run/procedure.h"
#include "interpreter/run/procedure_services.h"
#include "interpreter/run/script_exit.h"
#include "interpreter/run/wait_procedures.h"
#include "interpreter/services/feature_hooks.h"
#include "interpreter/services/script_events.h"
#include "interpreter/services/script_plugins.h"
#include "interpreter/services/service_hooks.h"
#include "interpreter/vm/group_dispatch.h"
#include "platform/files/path.h"
#include "tests/interpreter/interpreter_test_support.h"
#include "tests/support/build_paths.h"
#include "tests/support/temp_folder.h"

namespace kve {
namespace {

using testing::BoxRecorder;
using testing::ManualEngineClock;
using testing::ScopedHandler;
using testing::ThreadHarness;

// ---- Script events

TEST(ScriptEventsTest, EmptyQueueLeavesTheRecordAlone) {
  ClearScriptEvents();
  // Filled with recognizable values, so that a write to the record by a failed take would show.
  ScriptEvent event{7, 8, 9};
  EXPECT_FALSE(TakeScriptEvent(event));
  EXPECT_EQ(event.code, 7u);
  EXPECT_EQ(event.b, 9u);
}

// Events posted before start-up are kept; events from several threads keep each poster's order.
TEST(ScriptEventsTest, PostersOnSeveralThreadsKeepTheirOrder) {
  ClearScriptEvents();
  PostScriptEvent(kScriptEventFromScript, 1, 2);
  InitScriptEventQueue();
  constexpr int kThreads = 4;
  constexpr std::uint32_t kEach = 2000;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    // t is copied because the loop goes on changing it while the poster runs.
    posters.emplace_back([t] {
      for (std::uint32_t i = 0; i < kEach; ++i) PostScriptEvent(100 + t, i, 0);
    });
  }
  // All posters must be done before the queue is drained, or a false from TakeScriptEvent could
  // mean "not posted yet" instead of "empty".
  for (std::thread& poster : posters) poster.join();
  ScriptEvent event;
  ASSERT_TRUE(TakeScriptEvent(event));
  EXPECT_EQ(event.code, kScriptEventFromScript);
  EXPECT_EQ(event.a, 1u);
  // Holds the value of a expected next from each poster. Posters may interleave freely, so codes
  // 100, 102, 100 with a = 0, 0, 1 pass, but an event overtaking another of its own poster fails.
  std::vector<std::uint32_t> next(kThreads, 0);
  std::uint32_t taken = 0;
  while (TakeScriptEvent(event)) {
    // A code below 100 wraps round to a huge number, so the bound check catches it before it is
    // used as an index.
    const std::uint32_t poster = event.code - 100;
    ASSERT_LT(poster, static_cast<std::uint32_t>(kThreads));
    EXPECT_EQ(event.a, next[poster]++);
    ++taken;
  }
  EXPECT_EQ(taken, kThreads * kEach);
  PostScriptEvent(1, 0, 0);
  ClearScriptEvents();
  EXPECT_FALSE(TakeScriptEvent(event));
  ShutdownScriptEventQueue();
}

// ---- Group dispatch

std::uint32_t PushSeven(CThread& thread) {
  thread.Push(7);
  // Ends the run after this instruction, so the test can check the stack; kHandlerNext would carry
  // on straight into the fatal $D0.
  return kHandlerEndTurn;
}

TEST(GroupDispatchTest, SubOpcodeSelectsTheHandlerAndEmptyEntriesAreFatal) {
  // An opcode that does not lead to a group has no table, hence null.
  EXPECT_EQ(GroupInstructionTable(0x82), nullptr);
  InstructionTable* table = GroupInstructionTable(0x90);
  ASSERT_NE(table, nullptr);
  (*table)[0x21] = &PushSeven;
  ThreadHarness harness;
  // The first byte picks the group's table and the second the entry in it. 0x90 0x21 reaches
  // PushSeven; 0xD0 0x05 meets an empty entry, and both bytes appear in the message as $D005.
  harness.Load({0x90, 0x21, 0xD0, 0x05});
  EXPECT_EQ(harness.Run(), kHandlerEndTurn);
  EXPECT_EQ(harness.thread().Pop(), 7u);
  BoxRecorder boxes;
  // The second run goes on where the first one stopped, at 0xD0.
  EXPECT_THROW(harness.Run(), FatalScriptExit);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_NE(boxes.boxes()[0].text.find("未定義の評価命令 $D005 を検出しました"), std::string::npos);
  (*table)[0x21] = nullptr;
}

// ---- Procedures

class ProcedureTest : public ::testing::Test {
 protected:
  // The services hold lambdas that refer to locals of the test body, which are gone by now. They
  // are cleared before harness_ is destroyed, so a procedure that dies with its thread cannot call
  // into them.
  ~ProcedureTest() override {
    GetProcedureServices() = {};
    SetWaitsPermitted(1);
    SetRedrawOnChange(1, 0);
  }
  ManualEngineClock clock_;
  ThreadHarness harness_;
  // Must stay below harness_: members are initialized in order of declaration, and this one calls
  // harness_.thread().
  CThread& thread_ = harness_.thread();
};

TEST_F(ProcedureTest, SerialIdsCountAndNameTheInputLevelRemovedAtTheEnd) {
  std::vector<std::uint32_t> removed;
  GetProcedureServices().remove_input_level = [&removed](std::uint32_t level) {
    removed.push_back(level);
  };
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  {
    CProcedure a(&thread_);
    CProcedure b(&thread_);
    first = a.GetSerialId();
    second = b.GetSerialId();
  }
  EXPECT_EQ(second, first + 1);
  // Each procedure removes the input level that carries its own serial id. Locals are destroyed in
  // reverse order, so b's id comes first.
  EXPECT_EQ(removed, (std::vector<std::uint32_t>{second, first}));
}

TEST_F(ProcedureTest, CancelStopsTheDrainingAndEndsTheWaitWithItsDefault) {
  thread_.SetProcedure(std::make_unique<CProcWaitTimingEx>(&thread_, 1000, 0, 0));
  thread_.PostProcedureMessage(kProcedureCancel, 0, 0);
  thread_.PostProcedureMessage(kProcedureEndRequest, 0, 0);
  // Taken before the poll to show that the wait pushes exactly one value, its default 0, although
  // two messages are queued.
  const std::uint32_t depth = thread_.GetEvaluationIndex();
  EXPECT_EQ(thread_.PollProcedure(false), 1);
  EXPECT_EQ(thread_.GetEvaluationIndex(), depth + 1);
  EXPECT_EQ(thread_.Pop(), 0u);
}

TEST_F(ProcedureTest, WaitsNotPermittedEndAtOnceUnlessKeptWaiting) {
  SetWaitsPermitted(0);
  thread_.SetProcedure(std::make_unique<CProcWaitTiming>(&thread_, 100));
  // Ends at the first poll although the clock has not moved. The same wait below stays, because
  // the keep-waiting message is queued before its first poll.
  EXPECT_EQ(thread_.PollProcedure(false), 1);
  thread_.SetProcedure(std::make_unique<CProcWaitTiming>(&thread_, 100));
  thread_.PostProcedureMessage(kProcedureKeepWaiting, 0, 0);
  EXPECT_EQ(thread_.PollProcedure(false), 0);
  // The limit is inclusive: after 99 of 100 the wait goes on, and at exactly 100 it ends.
  clock_.Advance(99);
  EXPECT_EQ(thread_.PollProcedure(false), 0);
  clock_.Advance(1);
  EXPECT_EQ(thread_.PollProcedure(false), 1);
}

TEST_F(ProcedureTest, EndByInputUsesTheFixedBitsAndTheAdvanceMask) {
  struct Case {
    std::uint32_t bits;
    std::uint32_t mask;
    std::int32_t step;
  };
  // Bits 0x00000001 and 0x80000000 end the wait although the mask 0x2000 lacks them. 0x00002000
  // ends it through the mask. 0x00000002 does nothing under mask 0x2000 but ends the wait once the
  // mask is 0x0002.
  const Case cases[] = {
      {0x00000001, 0x2000, 1}, {0x80000000, 0x2000, 1}, {0x00002000, 0x2000, 1},
      {0x00000002, 0x2000, 0}, {0x00000002, 0x0002, 1},
  };
  std::uint32_t bits = 0;
  std::vector<std::uint32_t> registered;
  ProcedureServices& services = GetProcedureServices();
  // Reads bits by reference, so changing the variable between polls acts as new input.
  services.poll_input = [&bits](std::uint32_t) { return bits; };
  services.register_click_target = [&](std::uint32_t level) { registered.push_back(level); };
  services.remove_click_target = [&](std::uint32_t level) { std::erase(registered, level); };
  for (const Case& c : cases) {
    // No input during the first poll, which shows that the wait holds by itself before the case's
    // bits arrive.
    bits = 0;
    SetProcedureAdvanceMask(c.mask);
    thread_.SetProcedure(std::make_unique<CProcWaitTimingEx>(&thread_, 1000, 1, 3));
    EXPECT_EQ(registered, std::vector<std::uint32_t>{0x3FFFF});
    EXPECT_EQ(thread_.PollProcedure(false), 0);
    bits = c.bits;
    EXPECT_EQ(thread_.PollProcedure(false), c.step) << std::hex << c.bits;
    // A wait that ignored its input would otherwise still be pending when the next case sets its
    // procedure. The cancel also gives the Pop below a value: 0 here, against 1 for an end by
    // input.
    if (c.step == 0) {  // end it with a cancel
      thread_.PostProcedureMessage(kProcedureCancel, 0, 0);
      EXPECT_EQ(thread_.PollProcedure(false), 1);
    }
    EXPECT_EQ(thread_.Pop(), c.step == 1 ? 1u : 0u);
    EXPECT_TRUE(registered.empty());
  }
  // The fixture's destructor does not touch the mask, so it is set here for the tests that follow.
  SetProcedureAdvanceMask(0x2000);
}

TEST_F(ProcedureTest, WindowMessageWait) {
  // Three states matter: a default record means that no message has come yet, one starting with
  // true carries a message, and an empty optional means that the record is gone.
  std::optional<WatchedWindowMessage> record = WatchedWindowMessage{};
  std::uint32_t watched = 0;
  bool unwatched = false;
  ProcedureServices& services = GetProcedureServices();
  services.watch_window_message = [&](CThread* key, std::uint32_t message) {
    EXPECT_EQ(key, &thread_);
    watched = message;
  };
  services.take_watched_window_message = [&](CThread*) { return record; };
  services.unwatch_window_message = [&](CThread*) { unwatched = true; };

  thread_.SetProcedure(std::make_unique<CProcWaitWndMsg>(&thread_, 0x8001));
  EXPECT_EQ(watched, 0x8001u);
  EXPECT_EQ(thread_.PollProcedure(false), 0);
  record = WatchedWindowMessage{true, 0x1234567800000011ULL, 22};
  EXPECT_EQ(thread_.PollProcedure(false), 1);
  EXPECT_TRUE(unwatched);
  // The 64-bit parameter is pushed first and cut to its low 32 bits, 0x1234567800000011 becoming
  // 0x11; 22 goes on top and is popped first.
  EXPECT_EQ(thread_.Pop(), 22u);
  EXPECT_EQ(thread_.Pop(), 0x11u);

  // Quitting: the cancel makes it push -1 twice.
  record = WatchedWindowMessage{};
  thread_.SetProcedure(std::make_unique<CProcWaitWndMsg>(&thread_, 0x8001));
  // Passing true is what signals quitting; the test posts no cancel message itself.
  EXPECT_EQ(thread_.PollProcedure(true), 1);
  EXPECT_EQ(thread_.Pop(), 0xFFFFFFFFu);
  EXPECT_EQ(thread_.Pop(), 0xFFFFFFFFu);

  // The record went away: a box and nothing pushed.
  BoxRecorder boxes;
  record.reset();
  thread_.SetProcedure(std::make_unique<CProcWaitWndMsg>(&thread_, 0x8001));
  const std::uint32_t depth = thread_.GetEvaluationIndex();
  EXPECT_EQ(thread_.PollProcedure(false), 1);
  // Nothing is pushed on this path even though the poll reports the wait as ended, unlike the two
  // cases above.
  EXPECT_EQ(thread_.GetEvaluationIndex(), depth);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].caption, "バグ発見！！");
}

TEST_F(ProcedureTest, RedrawOnChange) {
  int partial = 0;
  int full = 0;
  GetProcedureServices().request_redraw = [&partial] { ++partial; };
  GetProcedureServices().request_full_redraw = [&full] { ++full; };
  CProcedure procedure(&thread_);
  // Nothing has changed yet, so this asks for no redraw; the count of 1 at the end depends on it.
  procedure.RequestRedrawIfChanged();
  procedure.MarkChanged();
  procedure.RequestRedrawIfChanged();
  EXPECT_FALSE(procedure.IsChanged());
  SetRedrawOnChange(1, 1);
  procedure.MarkChanged();
  procedure.RequestRedrawIfChanged();
  // With 0 as the first argument neither redraw is requested, whatever the second says, yet the
  // changed mark is still cleared.
  SetRedrawOnChange(0, 1);
  procedure.MarkChanged();
  procedure.RequestRedrawIfChanged();
  EXPECT_FALSE(procedure.IsChanged());
  EXPECT_EQ(partial, 1);
  EXPECT_EQ(full, 1);
}

// ---- Feature hooks

TEST(FeatureHooksTest, EveryHookIsUnsupportedAndScriptsSeeOne) {
  EXPECT_EQ(StartupHook(), kFeatureNotSupported);
  for (std::uint32_t hook = 0; hook < kFeatureHookCount; ++hook) {
    EXPECT_EQ(FeatureHookScriptResult(CallFeatureHook(hook, 1, 2)), 1u);
  }
  // Scripts get small numbers instead of the codes: unsupported becomes 1, failed 2, and 0 stays
  // 0. A code such as 0x80000005 turns into -1, seen here as 0xFFFFFFFF.
  EXPECT_EQ(FeatureHookScriptResult(kFeatureFailed), 2u);
  EXPECT_EQ(FeatureHookScriptResult(0), 0u);
  EXPECT_EQ(FeatureHookScriptResult(0x80000005), 0xFFFFFFFFu);
}

// ---- Plug-ins

// $76: pops c, b, a and the id, calls the plug-in, pushes the result and the value's low word.
std::uint32_t CallPlugin(CThread& thread) {
  const std::uint32_t c = thread.Pop();
  const std::uint32_t b = thread.Pop();
  const std::uint32_t a = thread.Pop();
  const std::uint32_t id = thread.Pop();
  std::uint64_t value = 0;
  const ResultCode result = CallScriptPlugin(value, id, a, b, c);
  thread.Push(result);
  // Pushed last, so the tests pop the value before the result code.
  thread.Push(static_cast<std::uint32_t>(value));
  return kHandlerEndTurn;
}

class PluginTest : public ::testing::Test {
 protected:
  PluginTest() {
    // The plug-ins' folder is both the data folder and the game folder.
    SetDataFolderSource([this](std::uint32_t folder) {
      EXPECT_TRUE(folder == 0 || folder == kGameFolderNumber);
      // Reads the members at each call, so a test can move either folder after the fixture is
      // built.
      return folder == 0 ? data_folder_ : game_folder_;
    });
    SetMainWindowHandleSource([] { return std::uintptr_t{0x5A5A0}; });
  }
  // The folder source captures this and must be dropped before the fixture goes away.
  ~PluginTest() override {
    UnloadAllScriptPlugins();
    SetDataFolderSource(nullptr);
    SetMainWindowHandleSource(nullptr);
  }

  std::string data_folder_ = platform::PosixToEngineFolder(KVE_TEST_PLUGIN_DIR);
  // Copies data_folder_, so it has to be declared after it.
  std::string game_folder_ = data_folder_;
};

TEST_F(PluginTest, LoadCallFromAScriptAndUnload) {
  std::uint32_t id = 0;
  ASSERT_EQ(LoadScriptPlugin(id, KVE_TEST_PLUGIN_NAME), kPluginOk);
  // The script below carries the ids 1 and 2 as constants, so these two loads must yield exactly
  // them. Loading the same file twice gives two separate ids.
  EXPECT_EQ(id, 1u);
  std::uint32_t second = 0;
  ASSERT_EQ(LoadScriptPlugin(second, KVE_TEST_PLUGIN_NAME), kPluginOk);
  EXPECT_EQ(second, 2u);

  ScopedHandler push(0x00, &testing::TestPushI8);
  ScopedHandler call(0x76, &CallPlugin);
  ThreadHarness harness;
  // b + c, the window handle, an unknown id.
  harness.Load({0x00, 1, 0x00, 0, 0x00, 0,  0x00, 0,  0x76,  //
                0x00, 2, 0x00, 0, 0x00, 30, 0x00, 12, 0x76,  //
                0x00, 1, 0x00, 1, 0x00, 0,  0x00, 0,  0x76,  //
                0x00, 9, 0x00, 0, 0x00, 1,  0x00, 1,  0x76});
  CThread& thread = harness.thread();
  struct Expected {
    std::uint32_t result;
    std::uint32_t value;
  };
  // One entry per row of the script, whose pushes are id, a, b, c. With a = 0 the plug-in adds b
  // and c, so 30 + 12 gives 42; with a = 1 it returns the window handle. A zero value goes with
  // kPluginOk, and a non-zero one has its own code, which is no failure.
  const Expected expected[] = {{kPluginOk, 0},
                               {kPluginCallReturnedNonZero, 42},
                               {kPluginCallReturnedNonZero, 0x5A5A0},
                               {kPluginUnknownId, 0}};
  for (const Expected& e : expected) {
    EXPECT_EQ(harness.Run(), kHandlerEndTurn);
    EXPECT_EQ(thread.Pop(), e.value);
    EXPECT_EQ(thread.Pop(), e.result);
  }

  // A 64-bit result: non-zero, its low word stored.
  std::uint32_t word = 0;
  std::uint64_t value = 0;
  // Called from C++ because b is a host address, which may not fit in a script's 32-bit stack
  // entry. With a = 2 the plug-in stores c there.
  EXPECT_EQ(CallScriptPlugin(value, id, 2, reinterpret_cast<std::uintptr_t>(&word), 77),
            kPluginCallReturnedNonZero);
  EXPECT_EQ(word, 77u);
  EXPECT_EQ(static_cast<std::uint32_t>(value), 5u);

  EXPECT_EQ(UnloadScriptPlugin(id), kPluginOk);
  EXPECT_EQ(UnloadScriptPlugin(id), kPluginUnknownId);
  EXPECT_EQ(CallScriptPlugin(value, id, 0, 0, 0), kPluginUnknownId);
  // The second id still works after the first is unloaded, although both came from the same file.
  EXPECT_EQ(CallScriptPlugin(value, second, 0, 1, 2), kPluginCallReturnedNonZero);
}

TEST_F(PluginTest, FailuresLeaveTheIdCounterAlone) {
  std::uint32_t id = 99;
  EXPECT_EQ(LoadScriptPlugin(id, "missing.so"), kPluginLoadFailed);
  // This library is there but lacks the call function, so it gets a code of its own; id keeps its
  // 99 in both failures.
  EXPECT_EQ(LoadScriptPlugin(id, KVE_TEST_PLUGIN_WITHOUT_CALL_NAME), kPluginNoCallFunction);
  EXPECT_EQ(id, 99u);
  ASSERT_EQ(LoadScriptPlugin(id, KVE_TEST_PLUGIN_NAME), kPluginOk);
  EXPECT_GT(id, 0u);
}

// A plug-in is native code: nothing but a regular file named plainly in a data folder inside the
// game folder loads; the rest fails as a missing library does, and no id is given.
TEST_F(PluginTest, OnlyAPlainFileInTheGameFolderLoads) {
  const std::filesystem::path plugin =
      std::filesystem::path(KVE_TEST_PLUGIN_DIR) / KVE_TEST_PLUGIN_NAME;
  testing::TempFolder game;
  testing::TempFolder elsewhere;
  std::filesystem::create_directories(game.path() / "sub");
  // The copies are all of a plug-in that loads, so a refusal below is due to the name or the place
  // and not to the file's content.
  std::filesystem::copy_file(plugin, game.path() / "plugin.so");
  std::filesystem::copy_file(plugin, game.path() / "sub" / "inner.so");
  std::filesystem::copy_file(plugin, elsewhere.path() / "copy.so");
  std::filesystem::create_symlink(game.path() / "plugin.so", game.path() / "link.so");
  // EnginePath ends with a separator, which is why file names are appended to it directly below.
  game_folder_ = data_folder_ = game.EnginePath();
  const std::string names[] = {
      elsewhere.EnginePath() + "copy.so",                           // absolute
      "..\\" + elsewhere.path().filename().string() + "\\copy.so",  // climbs out
      "sub\\inner.so",                                              // not a plain name
      "sub/inner.so",
      "link.so",  // a symbolic link
      "sub",      // a folder
      "",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::uint32_t id = 99;
    EXPECT_EQ(LoadScriptPlugin(id, name), kPluginLoadFailed);
    EXPECT_EQ(id, 99u);
  }
  std::uint32_t id = 99;
  EXPECT_EQ(LoadScriptPlugin(id, "plugin.so"), kPluginOk);
  // A data folder that a script moved out of the game folder, and one below it.
  data_folder_ = elsewhere.EnginePath();
  // The name is plain and the file exists, but the data folder now lies outside the game folder.
  EXPECT_EQ(LoadScriptPlugin(id, "copy.so"), kPluginLoadFailed);
  data_folder_ = game.EnginePath() + "sub\\";
  // The same file was refused above as "sub\inner.so": a subfolder is accepted as the data folder,
  // not as part of the name.
  EXPECT_EQ(LoadScriptPlugin(id, "inner.so"), kPluginOk);
}

}  // namespace
}  // namespace kve

// Programs, threads, messages, timers, waits and the engine's run ($8040-$805F, $806A, $806B).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/files/engine_folders.h"
#include "interpreter/run/engine_run_state.h"
#include "interpreter/run/procedure.h"
#include "interpreter/run/scheduler.h"
#include "interpreter/run/script_exit.h"
#include "interpreter/run/wait_procedures.h"
#include "interpreter/vm/vm_thread.h"
#include "tests/interpreter/program_runner.h"
#include "tests/interpreter/system_test_support.h"

namespace kve {
namespace {

using testing::EndsWith;
using testing::PutText;
using testing::RunProgram;
using testing::System;
using testing::ThreadHarness;
using testing::WordAt;
using Words = std::vector<std::uint32_t>;

// Filler code: the tests need programs of a given length and do not look at what the bytes do.
std::vector<std::uint8_t> Code(std::size_t size) { return std::vector<std::uint8_t>(size, 0x17); }

TEST(ThreadInstructionTest, AppendAndRemovePrograms) {
  testing::FolderDataFiles files;
  files.Add("lib.arc", "lib", tools::MakeProgramImage(Code(40)));
  files.Add("lib.arc", "big", tools::MakeProgramImage(Code(0x200)));
  const std::uint32_t archive = PutText(0x100, "lib.arc");
  const std::uint32_t lib = PutText(0x120, "lib");
  ThreadHarness harness;
  std::uint32_t main_size = 0;
  const auto outcome = RunProgram(
      [&](auto& a) {
        System(a, 0x40, {archive, lib});
        System(a, 0x41);
        System(a, 0x41);  // the main program itself
        // The program as loaded is one byte longer than the code emitted in this lambda, and the
        // appended program must start right behind that byte.
        main_size = a.offset() + 1;
      },
      0, &harness);
  // Two values for three instructions: 0x40 pushes the offset of the new program, the first 0x41
  // the number of programs left, and the second 0x41 ends in the fatal error instead of pushing.
  ASSERT_EQ(outcome.stack.size(), 2u) << outcome.fatal_message;
  EXPECT_EQ(outcome.stack[0], main_size);  // appended behind the main program's code
  EXPECT_EQ(outcome.stack[1], 1u);
  EXPECT_TRUE(EndsWith(outcome.fatal_message, "メインプログラムが削除されてしまいました"))
      << outcome.fatal_message;

  const std::uint32_t none = PutText(0x140, "none");
  const auto missing = RunProgram([&](auto& a) { System(a, 0x40, {archive, none}); });
  EXPECT_TRUE(
      EndsWith(missing.fatal_message, "指定されたプログラム [ lib.arc : none ] は存在しません"))
      << missing.fatal_message;

  const std::uint32_t big = PutText(0x160, "big");
  // A code area of 0x100 bytes has room for the short main program but not for 0x200 bytes more.
  ThreadHarness small(0x100);
  const auto full = RunProgram([&](auto& a) { System(a, 0x40, {archive, big}); }, 0, &small);
  EXPECT_TRUE(EndsWith(full.fatal_message,
                       "コード領域のサイズが不足しているので、プログラム [ lib.arc : big ] "
                       "を読み込むことができません"))
      << full.fatal_message;
}

TEST(ThreadInstructionTest, MessagesBetweenThreads) {
  ThreadHarness harness;
  const std::uint32_t id = harness.thread().GetId();
  testing::PutWords(0x200, {21, 22});
  const auto outcome = RunProgram(
      [&](auto& a) {
        System(a, 0x46);
        // The id goes into the code as a constant, so the harness must exist before the program is
        // assembled.
        System(a, 0x47, {id});
        System(a, 0x47, {id + 100});
        System(a, 0x48, {id, 7});
        System(a, 0x4B, {3, 0x100});  // one value queued: one taken
        System(a, 0x49, {0x104});     // empty
        System(a, 0x4A, {id, 2, 0x200});
        System(a, 0x49, {0x108});
        System(a, 0x4C, {id, 1, 2, 3});  // no procedure to take it
      },
      0, &harness);
  // Nine instructions leave seven values because the two posts, 0x48 and 0x4A, push nothing. In
  // order: the own id, thread found, thread not found, one message taken, none waiting, one taken,
  // procedure message not delivered.
  EXPECT_EQ(outcome.stack, (Words{id, 1, 0, 1, 0, 1, 0})) << outcome.fatal_message;
  EXPECT_EQ(WordAt(0x100), 7u);
  EXPECT_EQ(WordAt(0x108), 21u);
  // The script posted 21 and 22 and took one. Messages leave in the order they came, so 22 is
  // still queued on the thread after the run.
  std::uint32_t left = 0;
  EXPECT_TRUE(harness.thread().ReceiveMessage(left));
  EXPECT_EQ(left, 22u);

  struct Case {
    std::string name;
    std::uint8_t sub;
    std::function<std::vector<std::int64_t>(std::uint32_t id)> pushed;
    std::string message;
  };
  // Asking about an unknown id with 0x47 just answers 0, but posting to one is fatal. So are a
  // count of 0 when posting and a negative count when taking.
  const Case cases[] = {
      {"post to nobody", 0x48,
       [](std::uint32_t id) {
         return std::vector<std::int64_t>{id + 100, 1};
       },
       "無効なスレッドハンドルが指定されました"},
      {"post many to nobody", 0x4A,
       [](std::uint32_t id) {
         return std::vector<std::int64_t>{id + 100, 1, 0x200};
       },
       "無効なスレッドハンドルが指定されました"},
      {"post none", 0x4A,
       [](std::uint32_t id) {
         return std::vector<std::int64_t>{id, 0, 0x200};
       },
       "無効なスレッドメッセージ数 [ 0 ] が指定されました"},
      {"take none", 0x4B,
       [](std::uint32_t) {
         // The count is pushed as the word 0xFFFFFFFE, and the message must show it signed again.
         return std::vector<std::int64_t>{-2, 0x100};
       },
       "無効なスレッドメッセージ数 [ -2 ] が指定されました"},
  };
  for (const Case& c : cases) {
    ThreadHarness fresh;
    const std::uint32_t own = fresh.thread().GetId();
    const auto failed = RunProgram([&](auto& a) { System(a, c.sub, c.pushed(own)); }, 0, &fresh);
    EXPECT_TRUE(EndsWith(failed.fatal_message, c.message))
        << c.name << ": " << failed.fatal_message;
  }
}

TEST(ThreadInstructionTest, ProcedureMessagesReachAWaitingThread) {
  ThreadHarness harness;
  CThread& waiting = *CreateScriptThread(&harness.head(), 64, 0x1000, 0x1000);
  // A wait of 1000 is still far from its end at the poll below, so it is the request and not the
  // time that finishes it.
  waiting.SetProcedure(std::make_unique<CProcWaitTimingEx>(&waiting, 1000, 0, 0));
  const auto outcome = RunProgram(
      [&](auto& a) {
        System(a, 0x4C, {waiting.GetId(), kProcedureEndRequest, 0, 0});
      },
      0, &harness);
  // The answer is 1 because the target has a procedure to take the message; the same instruction
  // gives 0 for a thread without one.
  EXPECT_EQ(outcome.stack, Words{1});
  EXPECT_EQ(waiting.PollProcedure(false), 1);  // the end request ended the wait
  EXPECT_EQ(waiting.Pop(), 0u);
}

TEST(ThreadInstructionTest, TimerWaits) {
  // Time stands still unless Advance is called, so the deadlines below can be met to the exact
  // unit.
  testing::ManualEngineClock clock;
  ThreadHarness harness;
  CThread& thread = harness.thread();
  // After the deadline: 0 at once, no wait.
  auto outcome = RunProgram(
      [](auto& a) {
        System(a, 0x58, {0});
        System(a, 0x5A);
      },
      0, &harness);
  // The handler's result is the same whether or not a wait began; the pushed value and the
  // thread's procedure tell the two cases apart.
  EXPECT_EQ(outcome.result, kHandlerReexamine);
  EXPECT_EQ(outcome.stack, Words{0});
  EXPECT_EQ(thread.GetProcedure(), nullptr);

  ThreadHarness timed;
  outcome = RunProgram(
      [](auto& a) {
        System(a, 0x58, {100});
        System(a, 0x59, {50});  // deadline 150, still ahead
        System(a, 0x5A);
      },
      0, &timed);
  // 0x58 pushes nothing. The first 1 is 0x59 saying that the deadline is still ahead, the second
  // is 0x5A saying that a wait was started.
  EXPECT_EQ(outcome.stack, (Words{1, 1}));
  ASSERT_NE(timed.thread().GetProcedure(), nullptr);
  // The wait ends on the deadline itself: 100 + 50 = 150, so the poll gives 0 at 149 and 1 at 150.
  clock.Advance(149);
  EXPECT_EQ(timed.thread().PollProcedure(false), 0);
  clock.Advance(1);
  EXPECT_EQ(timed.thread().PollProcedure(false), 1);
  EXPECT_EQ(RunProgram([](auto& a) {
              System(a, 0x58, {0});
              System(a, 0x59, {0});  // the deadline is now: not ahead
            }).stack,
            Words{0});

  ThreadHarness input;
  outcome = RunProgram([](auto& a) { System(a, 0x5C, {30, 0, 1}); }, 0, &input);
  EXPECT_EQ(outcome.result, kHandlerReexamine);
  ASSERT_NE(input.thread().GetProcedure(), nullptr);
  // Nothing but the time ends this wait: after the full 30 the poll gives 1, and the value popped
  // from the thread's own stack is 0.
  clock.Advance(30);
  EXPECT_EQ(input.thread().PollProcedure(false), 1);
  EXPECT_EQ(input.thread().Pop(), 0u);

  ThreadHarness message;
  outcome = RunProgram([](auto& a) { System(a, 0x54, {0x8001}); }, 0, &message);
  EXPECT_EQ(outcome.result, kHandlerReexamine);
  // The cast gives null for a missing procedure as well as for one of another type, so this one
  // check covers both.
  EXPECT_NE(dynamic_cast<CProcWaitWndMsg*>(message.thread().GetProcedure()), nullptr);
}

// The switch target runs next; the switching thread goes on in the following pass.
TEST(ThreadInstructionTest, SwitchRunsTheTargetAtOnce) {
  // All threads must be created before any code is assembled, because the first program carries
  // the third thread's id as a constant.
  ThreadHarness harness;
  CThread& first = harness.thread();
  CThread& second = *CreateScriptThread(&harness.head(), 64, 0x1000, 0x1000);
  CThread& third = *CreateScriptThread(&harness.head(), 64, 0x1000, 0x1000);
  // The threads all write to the word at 0x100, so its value after a pass shows which of them
  // stored last.
  auto store = [](tools::ScriptAssembler& a, std::int64_t value) {
    a.Emit("push_i32", {std::int64_t{0x100}})
        .Emit("store_typed", {tools::Typed{2, static_cast<std::int32_t>(value)}});
  };
  tools::ScriptAssembler a;
  store(a, 1);
  System(a, 0x5E, {third.GetId()});
  store(a, 3);
  System(a, 0x45);
  first.AppendProgram(tools::MakeProgramImage(a.Finish()), "first");
  tools::ScriptAssembler b;
  store(b, 99);  // skipped over in the first pass
  System(b, 0x45);
  second.AppendProgram(tools::MakeProgramImage(b.Finish()), "second");
  tools::ScriptAssembler c;
  store(c, 2);
  System(c, 0x5F);
  System(c, 0x45);
  third.AppendProgram(tools::MakeProgramImage(c.Finish()), "third");
  // Clears 0x100 along with the rest, so a word left by an earlier test cannot pass for a result.
  testing::ClearSaveData();
  EXPECT_EQ(RunVmThreads(harness.head()), kPassNormal);
  // First stored 1 and switched, third stored 2 and ended its turn. Had second run in this pass,
  // the word would be 99.
  EXPECT_EQ(WordAt(0x100), 2u);
  EXPECT_EQ(RunVmThreads(harness.head()), kPassNormal);
  EXPECT_EQ(WordAt(0x100), 99u);  // first stored 3, then second 99, and third ended
  // Each thread has reached its 0x45 by now, and the pass has taken the ended threads out of the
  // list, leaving the head alone.
  EXPECT_EQ(harness.head().next(), nullptr);
}

TEST(ThreadInstructionTest, StartingThreads) {
  testing::FolderDataFiles files;
  files.Add("t.arc", "worker", tools::MakeProgramImage(Code(8)));
  const std::uint32_t archive = PutText(0x100, "t.arc");
  const std::uint32_t worker = PutText(0x120, "worker");
  const std::uint32_t none = PutText(0x140, "none");
  ThreadHarness harness;
  auto outcome = RunProgram(
      [&](auto& a) {
        System(a, 0x44, {archive, worker, 64, 0x1000, 0x1000});
        System(a, 0x44, {archive, none, 64, 0x1000, 0x1000});  // the first thread: a box only
      },
      0, &harness);
  // 0x44 pushes the new thread's id, or 0 when the program cannot be loaded. The failure does not
  // stop this thread, so both values are there.
  ASSERT_EQ(outcome.stack.size(), 2u) << outcome.fatal_message;
  CThread* started = FindScriptThread(&harness.head(), outcome.stack[0]);
  ASSERT_NE(started, nullptr);
  EXPECT_NE(started, &harness.thread());
  EXPECT_EQ(started->GetEvaluationCapacity(), 64u);
  EXPECT_EQ(outcome.stack[1], 0u);
  ASSERT_EQ(outcome.boxes.size(), 1u);
  EXPECT_EQ(outcome.boxes[0].text, "指定されたプログラム [ t.arc : none ] は存在しません");

  // Any other thread ends with the error.
  tools::ScriptAssembler a;
  System(a, 0x44, {archive, none, 64, 0x1000, 0x1000});
  // The thread already holds the 8-byte worker, so the second program lands behind it at offset 8.
  // AppendProgram returns that offset, and the instruction pointer is moved to it.
  started->SetInstructionPointer(
      started->AppendProgram(tools::MakeProgramImage(a.Finish()), "second"));
  testing::BoxRecorder boxes;
  EXPECT_THROW(RunThreadInstructions(*started, 1000), FatalScriptExit);
  ASSERT_FALSE(boxes.boxes().empty());
  EXPECT_TRUE(
      EndsWith(boxes.boxes().back().text, "指定されたプログラム [ t.arc : none ] は存在しません"));
}

TEST(ThreadInstructionTest, RunControls) {
  struct Case {
    std::string name;
    std::uint8_t sub;
    std::vector<std::int64_t> pushed;
    std::uint32_t result;
  };
  const Case cases[] = {
      {"end the thread", 0x45, {}, kHandlerThreadEnded},
      {"end the turn", 0x5F, {}, kHandlerEndTurn},
      {"waits permitted, then end the turn", 0x50, {0}, kHandlerEndTurn},
      {"quit", 0x6A, {}, kHandlerQuit},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunProgram([&](auto& a) { System(a, c.sub, c.pushed); }).result, c.result) << c.name;
  }
  // The 0 was stored by the third case above. The setting belongs to no harness and outlives the
  // run, so it is put back to 1 for the tests that follow.
  EXPECT_EQ(GetWaitsPermitted(), 0u);
  SetWaitsPermitted(1);

  ThreadHarness harness;
  RunProgram(
      [](auto& a) {
        System(a, 0x52, {7});
        System(a, 0x53);
        System(a, 0x5D, {1});
      },
      0, &harness);
  EXPECT_EQ(GetIdleSleep(), 7u);
  EXPECT_EQ(GetRunNextInBackground(), 1u);
  EXPECT_EQ(GetExclusiveThread(), &harness.thread());
  // The exclusive thread is recorded outside the harness, so it is given up here while that thread
  // still exists.
  RunProgram([](auto& a) { System(a, 0x5D, {0}); }, 0, &harness);
  EXPECT_EQ(GetExclusiveThread(), nullptr);
  SetIdleSleep(0);
  SetRunNextInBackground(0);

  // A new installation source and start program, then a restart.
  testing::TempFolder folder;
  // The path and its NUL have to fit in the 0x100 bytes before the program name at 0x200, which is
  // written second and would cut off a longer path.
  const std::uint32_t source = PutText(0x100, folder.EnginePath() + "setup.arc");
  const std::uint32_t program = PutText(0x200, "start._vk");
  EXPECT_EQ(RunProgram([&](auto& a) {
              System(a, 0x6B, {source, program});
            }).result,
            kHandlerRestart);
  // The source path is split at its last folder: the file name becomes the installer archive and
  // the rest, with its closing separator, the data folder.
  std::string archive, launcher;
  GetInstallerFileNames(&archive, &launcher);
  EXPECT_EQ(archive, "setup.arc");
  EXPECT_EQ(launcher, "start._vk");
  EXPECT_EQ(GetEngineFolders().data_folder, folder.EnginePath());
  // The data folder now names the temporary folder of this test, so the engine folders are reset
  // before that folder goes away.
  ResetEngineFolders();
}

}  // namespace
}  // namespace kve

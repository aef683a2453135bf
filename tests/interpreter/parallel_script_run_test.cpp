// Parallel script runs ($8148) on an engine pool of a chosen size: as many workers as the
// caller's areas hold, numbered from 0; the shared local heap, which grows in place during the
// run; memory freed during the run; and the texts of workers that end otherwise, shown in worker
// order after the run while the caller goes on.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/threads/worker_pool.h"
#include "interpreter/memory/script_memory.h"
#include "interpreter/memory/shared_memory_blocks.h"
#include "interpreter/run/engine_run_state.h"
#include "interpreter/run/main_loop_services.h"
#include "interpreter/run/parallel_script_run.h"
#include "interpreter/services/script_locks.h"
#include "tests/interpreter/program_runner.h"
#include "tests/interpreter/system_test_support.h"

namespace kve {
namespace {

using Routine = std::function<void(tools::ScriptAssembler&)>;

constexpr std::int64_t kCounter = 0x100;
constexpr std::int64_t kWord = 0x104;
constexpr std::int64_t kSum = 0x10C;
constexpr const char* kForbidden = "使用が禁止されている命令を検出しました";

class ParallelRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakePool(8);
    lock_ = CreateScriptLock();
    ASSERT_NE(lock_, 0u);
    testing::ClearSaveData();
  }
  void TearDown() override {
    DestroyScriptLock(lock_);
    DeleteEngineWorkerPool();
    SetLogicalProcessorCountForTesting(0);
  }
  static void MakePool(std::uint32_t workers) {
    DeleteEngineWorkerPool();
    SetLogicalProcessorCountForTesting(workers);
    CreateEngineWorkerPool();
  }

  // The caller starts the routine on every worker that fits, then pushes 99 to show it went on.
  testing::ProgramOutcome RunParallel(const Routine& routine, std::int64_t stack_size = 0x100,
                                      std::int64_t code_size = 0x10,
                                      testing::ThreadHarness* harness = nullptr,
                                      std::int64_t ip = -1) {
    return testing::RunProgram(
        [&](tools::ScriptAssembler& a) {
          const tools::Label start = a.NewLabel();
          const tools::Label done = a.NewLabel();
          a.Emit("push_i32", {64}).Emit("push_i32", {code_size}).Emit("push_i32", {stack_size});
          if (ip < 0) {
            a.Emit("push_code_offset", {start});
          } else {
            a.Emit("push_i32", {ip});
          }
          a.EmitGroup(0x81, 0x48);
          a.Emit("push_i32", {99});
          a.Emit("jump", {done});
          a.Bind(start);
          routine(a);
          a.Emit("ret");
          a.Bind(done);
        },
        0, harness);
  }

  // counter += 1 under the script lock.
  Routine CountUnderLock() const {
    return [this](tools::ScriptAssembler& a) {
      testing::System(a, 0xB5, {lock_});
      a.Emit("push_i32", {kCounter}).Emit("load", {2}).Emit("add_imm", {1});
      a.Emit("push_i32", {kCounter}).Emit("store_value_first", {2});
      testing::System(a, 0xB6, {lock_});
    };
  }

  std::uint32_t lock_ = 0;
};

// Each box names its worker and ends with the text.
void ExpectWorkerBoxes(const testing::ProgramOutcome& outcome,
                       const std::vector<std::string>& texts) {
  ASSERT_EQ(outcome.boxes.size(), texts.size()) << outcome.fatal_message;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string& box = outcome.boxes[i].text;
    EXPECT_NE(box.find("Interpreter Number [ " + std::to_string(i) + " ]"), std::string::npos)
        << box;
    EXPECT_TRUE(testing::EndsWith(box, texts[i])) << box;
    EXPECT_EQ(outcome.boxes[i].caption, "Error!!");
  }
  EXPECT_EQ(outcome.stack, std::vector<std::uint32_t>{99});
}

// Stack blocks of 0x500 bytes: three fit in the caller's 0x1000.
TEST_F(ParallelRunTest, RunsTheWorkersThatFitNumberedFromZero) {
  testing::ThreadHarness harness(0x10000, 0x1000);
  const testing::ProgramOutcome counted = RunParallel(CountUnderLock(), 0x500, 0x10, &harness);
  EXPECT_EQ(counted.stack, std::vector<std::uint32_t>{99}) << counted.fatal_message;
  EXPECT_TRUE(counted.boxes.empty());
  EXPECT_EQ(testing::WordAt(kCounter), 3u);
  EXPECT_EQ(harness.thread().GetChildBlockCount(), 0u);

  // A fatal error in every worker: shown in worker order once all are done.
  testing::ThreadHarness again(0x10000, 0x1000);
  const testing::ProgramOutcome failed =
      RunParallel([](tools::ScriptAssembler& a) { a.Byte(0x07); }, 0x500, 0x10, &again);
  const std::string undefined = "未定義の基本命令 $07 を検出しました";
  ExpectWorkerBoxes(failed, {undefined, undefined, undefined});
  EXPECT_EQ(again.thread().GetChildBlockCount(), 0u);
}

TEST_F(ParallelRunTest, InstructionsThatNeedTheMainThreadEndTheirWorker) {
  struct Case {
    const char* what;
    Routine routine;
  };
  const std::vector<Case> cases = {
      {"end of turn", [](tools::ScriptAssembler& a) { testing::System(a, 0x5F); }},
      {"box",
       [](tools::ScriptAssembler& a) {
         a.Emit("push_i32", {kWord}).Emit("push_i32", {1}).Emit("yes_no_box");
       }},
      {"child thread",
       [](tools::ScriptAssembler& a) {
         testing::System81(a, 0x44, {16, 0x10, 0x10, 0});
       }},
      {"nested run",
       [](tools::ScriptAssembler& a) {
         testing::System81(a, 0x48, {16, 0x10, 0x10, 0});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const testing::ProgramOutcome outcome = RunParallel(c.routine);
    ExpectWorkerBoxes(outcome, std::vector<std::string>(8, kForbidden));
  }
}

// Worker 0 runs on the calling thread: its lock is given back as well, while a lock that the
// caller held before the run stays held.
TEST_F(ParallelRunTest, ALockLeftHeldIsGivenBackAndReported) {
  const std::uint32_t callers = CreateScriptLock();
  ASSERT_EQ(LockScriptLock(callers), 0);
  const testing::ProgramOutcome outcome =
      RunParallel([this](tools::ScriptAssembler& a) { testing::System(a, 0xB5, {lock_}); });
  std::vector<std::string> texts;
  for (int i = 0; i < 8; ++i) {
    texts.push_back("分散処理時におけるスレッド [ " + std::to_string(i) +
                    " ] の終了時点で予期しない錠前のアンロック（1回）が検出されました");
  }
  ExpectWorkerBoxes(outcome, texts);
  EXPECT_EQ(TryLockScriptLock(lock_), 0);
  EXPECT_EQ(UnlockScriptLock(lock_), 0);
  EXPECT_EQ(UnlockScriptLock(callers), 0);
  EXPECT_EQ(UnlockScriptLock(callers), 3);  // not held any more
  DestroyScriptLock(callers);
}

TEST_F(ParallelRunTest, AnEndlessLoopHitsTheInstructionLimit) {
  MakePool(1);
  const testing::ProgramOutcome outcome = RunParallel([](tools::ScriptAssembler& a) {
    const tools::Label loop = a.NewLabel();
    a.Bind(loop);
    a.Emit("jump", {loop});
  });
  ExpectWorkerBoxes(outcome, {"分散処理時におけるスレッド [ 0 ] "
                              "の処理は無限ループに陥っている可能性が高いと判断されました"});
}

// Every worker takes a block of the caller's local heap, writes it and reads it back, and gives
// it back; a block larger than the heap grows it in place, so the caller's data stays put.
TEST_F(ParallelRunTest, WorkersShareTheCallersLocalHeap) {
  testing::ThreadHarness harness;
  const std::uint32_t size = harness.thread().GetLocalHeapSize();
  const std::uint32_t kept = harness.thread().AllocLocal(16);
  std::uint8_t* const kept_host = harness.thread().LocalToHost(kept);
  const testing::ProgramOutcome shared = RunParallel(
      [this](tools::ScriptAssembler& a) {
        const tools::Local block{tools::kWidth32, 4};
        const tools::Local mismatches{tools::kWidth32, 8};
        a.Emit("add_sp", {16});
        a.Emit("push_i32", {0}).Emit("store_local", {mismatches});
        for (int round = 1; round <= 50; ++round) {
          a.Emit("push_i32", {64}).Emit("alloc_local").Emit("store_local", {block});
          a.Emit("push_i32", {round}).Emit("push_local", {block}).Emit("store_value_first", {2});
          a.Emit("push_local", {block}).Emit("load", {2}).Emit("push_i32", {round}).Emit("ne");
          a.Emit("push_local", {mismatches}).Emit("add").Emit("store_local", {mismatches});
          a.Emit("push_local", {block}).Emit("free_local");
        }
        // The mismatches join the count under the lock.
        testing::System(a, 0xB5, {lock_});
        a.Emit("push_i32", {kWord}).Emit("load", {2}).Emit("push_local", {mismatches}).Emit("add");
        a.Emit("push_i32", {kWord}).Emit("store_value_first", {2});
        testing::System(a, 0xB6, {lock_});
        a.Emit("add_sp", {-16});
        CountUnderLock()(a);
      },
      0x100, 0x10, &harness);
  EXPECT_TRUE(shared.boxes.empty()) << shared.boxes.front().text;
  EXPECT_EQ(testing::WordAt(kCounter), 8u);
  EXPECT_EQ(testing::WordAt(kWord), 0u);  // every block read back what its worker wrote
  EXPECT_EQ(harness.thread().GetLocalHeapSize(), size);

  MakePool(1);
  const testing::ProgramOutcome big = RunParallel(
      [](tools::ScriptAssembler& a) { a.Emit("push_i32", {0x10000}).Emit("alloc_local"); }, 0x100,
      0x10, &harness);
  EXPECT_TRUE(big.boxes.empty()) << big.boxes.front().text;
  EXPECT_GT(harness.thread().GetLocalHeapSize(), size);
  EXPECT_EQ(harness.thread().LocalToHost(kept), kept_host);
}

// Every worker takes blocks of the caller's local heap in a loop, two at a time and a third in
// between, of sizes that change by round, marks them and gives them back in either order. The
// workers read back their marks, and the totals and the heap afterwards are those of one worker
// (the totals times the workers).
TEST_F(ParallelRunTest, SharedLocalHeapUnderStressAgreesWithOneWorker) {
  static constexpr std::int64_t kRounds = 2000;
  const Routine stress = [this](tools::ScriptAssembler& a) {
    const tools::Local round{tools::kWidth32, 4};
    const tools::Local first{tools::kWidth32, 8};
    const tools::Local second{tools::kWidth32, 12};
    const tools::Local mismatches{tools::kWidth32, 16};
    const tools::Local sum{tools::kWidth32, 20};
    const tools::Label loop = a.NewLabel();
    const tools::Label odd = a.NewLabel();
    const tools::Label next = a.NewLabel();
    a.Emit("add_sp", {24});
    for (const tools::Local& local : {round, mismatches, sum}) {
      a.Emit("push_i32", {0}).Emit("store_local", {local});
    }
    a.Bind(loop);
    a.Emit("push_local", {round}).Emit("push_i32", {3}).Emit("mod").Emit("mul_imm", {8});
    a.Emit("add_imm", {16}).Emit("alloc_local").Emit("store_local", {first});
    a.Emit("push_i32", {24}).Emit("alloc_local").Emit("store_local", {second});
    a.Emit("push_local", {round}).Emit("push_local", {first}).Emit("store_value_first", {2});
    a.Emit("push_local", {round}).Emit("mul_imm", {7});
    a.Emit("push_local", {second}).Emit("store_value_first", {2});
    a.Emit("push_i32", {8}).Emit("alloc_local").Emit("free_local");
    for (const std::int64_t factor : {1, 7}) {
      const tools::Local block = factor == 1 ? first : second;
      a.Emit("push_local", {block}).Emit("load", {2});
      a.Emit("push_local", {round}).Emit("mul_imm", {factor}).Emit("ne");
      a.Emit("push_local", {mismatches}).Emit("add").Emit("store_local", {mismatches});
      a.Emit("push_local", {block}).Emit("load", {2});
      a.Emit("push_local", {sum}).Emit("add").Emit("store_local", {sum});
    }
    a.Emit("push_local", {round}).Emit("push_i32", {1}).Emit("and");
    a.Emit("branch_if_to", {0, odd});
    a.Emit("push_local", {second})
        .Emit("free_local")
        .Emit("push_local", {first})
        .Emit("free_local");
    a.Emit("jump", {next});
    a.Bind(odd);
    a.Emit("push_local", {first})
        .Emit("free_local")
        .Emit("push_local", {second})
        .Emit("free_local");
    a.Bind(next);
    a.Emit("push_local", {round}).Emit("add_imm", {1}).Emit("store_local", {round});
    a.Emit("push_local", {round}).Emit("push_i32", {kRounds}).Emit("ne");
    a.Emit("branch_if_to", {0, loop});
    testing::System(a, 0xB5, {lock_});
    for (const auto& [total, local] : {std::pair{kWord, mismatches}, std::pair{kSum, sum}}) {
      a.Emit("push_i32", {total}).Emit("load", {2}).Emit("push_local", {local}).Emit("add");
      a.Emit("push_i32", {total}).Emit("store_value_first", {2});
    }
    testing::System(a, 0xB6, {lock_});
    a.Emit("add_sp", {-24});
    CountUnderLock()(a);
  };
  struct Totals {
    std::uint32_t routines = 0;
    std::uint32_t mismatches = 0;
    std::uint32_t sum = 0;
    std::uint32_t heap_size = 0;
    std::uint32_t next_block = 0;
  };
  auto run = [&](std::uint32_t workers) {
    MakePool(workers);
    testing::ClearSaveData();
    testing::ThreadHarness harness;
    const std::uint32_t kept = harness.thread().AllocLocal(40);
    const testing::ProgramOutcome outcome = RunParallel(stress, 0x100, 0x10, &harness);
    EXPECT_EQ(outcome.stack, std::vector<std::uint32_t>{99}) << outcome.fatal_message;
    EXPECT_TRUE(outcome.boxes.empty()) << outcome.boxes.front().text;
    EXPECT_TRUE(harness.thread().FreeLocal(kept));
    // Every block given back and joined again: first fit starts at the bottom.
    return Totals{testing::WordAt(kCounter), testing::WordAt(kWord), testing::WordAt(kSum),
                  harness.thread().GetLocalHeapSize(), harness.thread().AllocLocal(16)};
  };
  const Totals one = run(1);
  const Totals eight = run(8);
  EXPECT_EQ(one.routines, 1u);
  EXPECT_EQ(eight.routines, 8u);
  EXPECT_EQ(one.mismatches, 0u);
  EXPECT_EQ(eight.mismatches, 0u);
  EXPECT_EQ(eight.sum, 8 * one.sum);
  EXPECT_EQ(eight.heap_size, one.heap_size);
  EXPECT_EQ(one.next_block, 0u);
  EXPECT_EQ(eight.next_block, 0u);
}

// Workers race: one frees a large global block and deletes a shared block while the others clear
// them, and every worker grows the local heap and clears its own block meanwhile. No worker may
// touch freed or moved memory (the sanitizers watch); a pointer used after its free ends only its
// worker, with the invalid-pointer text.
TEST_F(ParallelRunTest, FreesAllocationsAndClearsRaceOnEveryWorker) {
  constexpr std::uint32_t kGlobalSize = 0x4000000;
  constexpr std::uint32_t kSharedSize = 0x100000;
  static constexpr std::int64_t kTaken = 0x108;
  static constexpr std::int64_t kRoutines = 64;
  for (int attempt = 0; attempt < 3; ++attempt) {
    testing::ClearSaveData();
    testing::ThreadHarness harness;
    const std::uint32_t global = AllocGlobalMemory(kGlobalSize);
    ASSERT_NE(global, 0u);
    std::uint32_t shared = 0;
    ASSERT_EQ(CreateSharedBlock(shared, kSharedSize), kResultOk);
    const testing::ProgramOutcome outcome = RunParallel(
        [&](tools::ScriptAssembler& a) {
          const tools::Local first{tools::kWidth32, 4};
          const tools::Local block{tools::kWidth32, 8};
          const tools::Local scratch{tools::kWidth32, 12};
          const tools::Label cleared = a.NewLabel();
          a.Emit("add_sp", {16});
          // Each routine takes a ticket under the lock; the first frees, the others clear, each
          // its own bytes: what races is the frees against the clears, not one clear against
          // another (that would be the script's own race).
          testing::System(a, 0xB5, {lock_});
          a.Emit("push_i32", {kTaken}).Emit("load", {2}).Emit("store_local", {first});
          a.Emit("push_local", {first}).Emit("push_i32", {1}).Emit("add");
          a.Emit("push_i32", {kTaken}).Emit("store_value_first", {2});
          testing::System(a, 0xB6, {lock_});
          for (int round = 0; round < 4; ++round) {
            a.Emit("push_i32", {0x40000 << round}).Emit("alloc_local").Emit("store_local", {block});
            a.Emit("push_local", {block}).Emit("push_i32", {0x40000 << round}).Emit("clear_bytes");
            a.Emit("push_local", {block}).Emit("free_local");
          }
          a.Emit("push_local", {first}).Emit("branch_if_to", {std::int64_t{0}, cleared});
          testing::System(a, 0x21, {global});
          a.Emit("store_local", {scratch});
          testing::Group(a, 0x7F, 0x81, {shared});
          a.Emit("store_local", {scratch});
          a.Emit("jump", {cleared});
          a.Bind(cleared);
          // A shared handle is not a pointer that takes an offset: one routine clears that block.
          const tools::Label shared_done = a.NewLabel();
          a.Emit("push_local", {first}).Emit("push_i32", {1}).Emit("sub");
          a.Emit("branch_if_to", {std::int64_t{0}, shared_done});
          a.Emit("push_i32", {shared}).Emit("push_i32", {kSharedSize}).Emit("clear_bytes");
          a.Bind(shared_done);
          a.Emit("push_local", {first}).Emit("push_i32", {kGlobalSize / kRoutines}).Emit("mul");
          a.Emit("push_i32", {global}).Emit("add");
          a.Emit("push_i32", {kGlobalSize / kRoutines}).Emit("clear_bytes");
          a.Emit("add_sp", {-16});
        },
        0x100, 0x10, &harness);
    EXPECT_EQ(outcome.stack, std::vector<std::uint32_t>{99}) << outcome.fatal_message;
    for (const testing::ShownBox& box : outcome.boxes) {
      EXPECT_NE(box.text.find("無効なポインタ"), std::string::npos) << box.text;
    }
    EXPECT_FALSE(FreeGlobalMemory(global));  // freed once, by the run
    EXPECT_EQ(DeleteSharedBlock(shared, kSharedDataKind), kSharedNoSuchBlock);
  }
}

// Without a pool the run answers -1 and the instruction goes on; with the image-pool switch on,
// the image operations give the pool up for the run.
TEST_F(ParallelRunTest, PoolAbsentAndImagePoolHandedBack) {
  testing::ThreadHarness harness;
  DeleteEngineWorkerPool();
  EXPECT_EQ(RunParallelScriptRoutine(harness.thread(), 16, 0x10, 0x10, 0), kParallelNoWorkers);
  EXPECT_EQ(RunParallel(CountUnderLock()).stack, std::vector<std::uint32_t>{99});

  MakePool(2);
  std::vector<bool> installs;
  GetMainLoopServices().set_image_job_pool = [&installs](bool on) { installs.push_back(on); };
  SetPoolForImageJobs(1);
  const testing::ProgramOutcome outcome = RunParallel(CountUnderLock());
  SetPoolForImageJobs(0);
  GetMainLoopServices().set_image_job_pool = nullptr;
  EXPECT_EQ(outcome.stack, std::vector<std::uint32_t>{99});
  EXPECT_EQ(installs, (std::vector<bool>{false, true}));
  EXPECT_EQ(testing::WordAt(kCounter), 2u);
}

}  // namespace
}  // namespace kve

// Parallel script runs ($8148): a routine of 10^7 arithmetic instructions run by every worker,
// on a pool of 1 worker and of all workers. The yardstick is ideal scaling: n workers running n
// routines in the time one worker runs one. A second routine also takes and gives back a block of
// the caller's shared local heap every ten arithmetic instructions, so what sharing the heap costs
// shows. At the end: the speed-up per worker count against the ideal one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench/best_time_reporter.h"
#include "foundation/threads/worker_pool.h"
#include "interpreter/run/parallel_script_run.h"
#include "interpreter/services/service_hooks.h"
#include "interpreter/vm/vm_thread.h"
#include "tools/script_assembler.h"

namespace {

namespace tools = kve::tools;

constexpr std::int64_t kIterations = 1'000'000;  // ten arithmetic instructions each

// The routine as a program image: a loop of ten arithmetic instructions per round.
std::vector<std::uint8_t> Routine(bool with_heap) {
  tools::ScriptAssembler a;
  const tools::Local counter{tools::kWidth32, 4};
  const tools::Local value{tools::kWidth32, 8};
  const tools::Local block{tools::kWidth32, 12};
  const tools::Label loop = a.NewLabel();
  a.Emit("add_sp", {16});
  a.Emit("push_i32", {0}).Emit("store_local", {counter});
  a.Emit("push_i32", {1}).Emit("store_local", {value});
  a.Bind(loop);
  if (with_heap) a.Emit("push_i32", {32}).Emit("alloc_local").Emit("store_local", {block});
  a.Emit("push_local", {value});
  for (int i = 0; i < 10; ++i) a.Emit(i % 2 == 0 ? "add_imm" : "mul_imm", {std::int64_t{3 + i}});
  a.Emit("store_local", {value});
  if (with_heap) a.Emit("push_local", {block}).Emit("free_local");
  a.Emit("push_local", {counter}).Emit("add_imm", {1}).Emit("store_local", {counter});
  a.Emit("push_local", {counter}).Emit("push_i32", {kIterations}).Emit("ne");
  a.Emit("branch_if_to", {0, loop});
  a.Emit("add_sp", {-16});
  a.Emit("ret");
  return tools::MakeProgramImage(a.Finish());
}

void RunRoutine(benchmark::State& state, std::uint32_t workers, bool with_heap) {
  kve::SetLogicalProcessorCountForTesting(workers);
  kve::CreateEngineWorkerPool();
  int boxes = 0;
  kve::SetMessageBoxHandler([&boxes](std::string_view, std::string_view, std::uint32_t) {
    ++boxes;
    return 1;
  });
  kve::CThread head(nullptr, 0, 0, 0, false, 0);
  kve::CThread* thread = kve::CreateScriptThread(&head, 64, 0x10000, 0x10000);
  const std::uint32_t ip = thread->AppendProgram(Routine(with_heap), "routine");
  for (auto _ : state) {
    benchmark::DoNotOptimize(kve::RunParallelScriptRoutine(*thread, 64, 0x10, 0x100, ip));
  }
  if (boxes != 0) state.SkipWithError("a worker did not finish its routine");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * workers * kIterations *
                          10);
  head.DeleteFollowingThreads();
  kve::SetMessageBoxHandler(nullptr);
  kve::DeleteEngineWorkerPool();
  kve::SetLogicalProcessorCountForTesting(0);
}

std::uint32_t AllWorkers() { return std::clamp(std::thread::hardware_concurrency(), 1u, 64u); }

std::string Name(std::uint32_t workers, bool with_heap) {
  return "BM_ParallelRoutine/workers:" + std::to_string(workers) +
         "/heap:" + std::to_string(with_heap ? 1 : 0);
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint32_t all = AllWorkers();
  for (const bool with_heap : {false, true}) {
    for (const std::uint32_t workers : {1u, all}) {
      benchmark::RegisterBenchmark(Name(workers, with_heap).c_str(), RunRoutine, workers, with_heap)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
      if (all == 1) break;
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  kve::bench::BestTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // n routines on n workers against one on one: the speed-up is n x t1 / tn, ideally n.
  std::printf("\nspeed-up on %u workers against 1 (ideal %u)\n", all, all);
  for (const bool with_heap : {false, true}) {
    const double one = reporter.Best(Name(1, with_heap));
    const double many = reporter.Best(Name(all, with_heap));
    if (one == 0 || many == 0) continue;
    const double speed_up = all * one / many;
    std::printf("  %-36s %6.2f  (%.0f%% of ideal)\n",
                with_heap ? "arithmetic with local heap blocks" : "arithmetic", speed_up,
                100.0 * speed_up / all);
  }
  benchmark::Shutdown();
  return 0;
}

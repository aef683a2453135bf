// One strategy evaluation (EvaluateUnit) on a 64 x 64 map with hills and walls and 32 units of
// two sides, melee and ranged, two skills each (one with splash), on evaluators of 1, 2, 4 and 8
// workers. The yardstick is ideal scaling: the 1-worker time divided by n, from the same run.
// Worker counts above the processors the process may run on are not measured. At the end: the
// speed-up per worker count and its share of the ideal one.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/best_time_reporter.h"
#include "platform/system/processor.h"
#include "strategy/evaluator/slg_evaluator.h"
#include "strategy/fields/field_angles.h"
#include "strategy/fields/grid_field_manager.h"
#include "tests/strategy/evaluator_scene.h"

namespace {

constexpr std::uint32_t kWorkerCounts[] = {1, 2, 4, 8};
// Goals: the speed-up at 4 and at 8 workers.
constexpr double kGoal4 = 3.0;
constexpr double kGoal8 = 5.5;

std::string Name(std::uint32_t workers) {
  return "BM_EvaluateUnit/workers:" + std::to_string(workers);
}

void EvaluateUnit(benchmark::State& state, std::uint32_t workers) {
  kve::DCTELgclGrdFldMngr manager(1);
  const std::vector<kve::UnitRecord> records =
      kve::testing::FillEvaluatorScene(manager, 64, 32, 2024);
  kve::DCTESLGEvaluator evaluator(workers);
  evaluator.SetGroupCount(3);
  evaluator.LoadUnits(&manager, 32, records);
  // The unit that moves farthest, which has the most actions to weigh.
  std::uint32_t acting = 0;
  for (std::uint32_t i = 0; i < records.size(); ++i) {
    if (records[i][142] > records[acting][142]) acting = i;
  }
  std::vector<kve::EvaluationResult> results;
  // The first evaluation meets the pool's threads cold and makes their heaps; only the ones after
  // it are timed.
  evaluator.EvaluateUnit(results, acting, 1000);
  for (auto _ : state) {
    evaluator.EvaluateUnit(results, acting, 1000);
    benchmark::DoNotOptimize(results.data());
  }
  state.counters["candidates"] = static_cast<double>(evaluator.candidates().size());
}

}  // namespace

int main(int argc, char** argv) {
  kve::BuildAngleCache();
  const std::uint32_t processors = kve::platform::LogicalProcessorCount();
  for (const std::uint32_t workers : kWorkerCounts) {
    if (workers > processors) continue;
    benchmark::RegisterBenchmark(Name(workers).c_str(), EvaluateUnit, workers)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  kve::bench::BestTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nspeed-up against 1 worker (ideal: n)\n");
  const double one = reporter.Best(Name(1));
  for (const std::uint32_t workers : kWorkerCounts) {
    if (workers > processors) {
      std::printf("  %u workers: not measured (%u processors)\n", workers, processors);
      continue;
    }
    const double many = reporter.Best(Name(workers));
    if (one == 0 || many == 0) continue;
    const double speed_up = one / many;
    const double goal = workers == 4 ? kGoal4 : workers == 8 ? kGoal8 : 0;
    std::printf("  %u workers: %5.2f  (%.0f%% of ideal)%s\n", workers, speed_up,
                100.0 * speed_up / workers,
                goal == 0 ? "" : (speed_up >= goal ? "  goal met" : "  goal NOT MET"));
  }
  benchmark::Shutdown();
  kve::FreeAngleCache();
  return 0;
}

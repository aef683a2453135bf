// Instruction dispatch: one full time slice of a tight loop of two stand-in instructions (a
// counter and a jump back), which is the table lookup and indirect call per instruction plus the
// slice counter. Reports instructions per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "interpreter/run/scheduler.h"
#include "interpreter/vm/instruction_table.h"
#include "interpreter/vm/vm_thread.h"
#include "tools/script_assembler.h"

namespace {

std::uint64_t g_counted = 0;

std::uint32_t Count(kve::CThread&) {
  ++g_counted;
  return kve::kHandlerNext;
}

std::uint32_t JumpBack(kve::CThread& thread) {
  const std::int8_t delta = thread.FetchInt8();
  thread.SetInstructionPointer(thread.GetInstructionStart() + delta);
  return kve::kHandlerNext;
}

void BM_TimeSlice(benchmark::State& state) {
  kve::SetBasicInstructionHandler(0x4B, &Count);
  kve::SetBasicInstructionHandler(0x4C, &JumpBack);
  kve::CThread head(nullptr, 0, 0, 0, false, 0);
  kve::CThread* thread = kve::CreateScriptThread(&head, 64, 0x1000, 0x1000);
  const std::vector<std::uint8_t> code = {0x4B, 0x4C, 0xFF};
  thread->AppendProgram(kve::tools::MakeProgramImage(code), "loop");
  for (auto _ : state) {
    benchmark::DoNotOptimize(kve::RunThreadInstructions(*thread, kve::kTimeSlice));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kve::kTimeSlice);
  head.DeleteFollowingThreads();
  kve::SetBasicInstructionHandler(0x4B, nullptr);
  kve::SetBasicInstructionHandler(0x4C, nullptr);
}
BENCHMARK(BM_TimeSlice)->Unit(benchmark::kMillisecond);

}  // namespace

// Instruction dispatch: one full time slice of a tight loop of two stand-in instructions (a
// counter and a jump back), which is the table lookup and indirect call per instruction plus the
// slice counter. Reports instructions per second. Beside it, MOVE_OBJECT ($9033) on a sprite of a
// small scene: the group dispatch, the typed pops, the manager's look-up and the redraw rule of
// a display instruction, reported as display instructions per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "display/manager/display_object_functions.h"
#include "display/manager/dsp_obj_mngr.h"
#include "graphics/image_descriptor.h"
#include "instructions/display/display_instruction_rows.h"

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

void BM_MoveObject(benchmark::State& state) {
  kve::RegisterDisplayInstructions();
  auto manager = std::make_unique<kve::DCDspObjMngr>(0, 0, nullptr);
  kve::SetDspObjMngr(manager.get());
  manager->SetScreenFormat(64, 48, kve::kPixel24, 0);
  std::vector<std::uint8_t> pixels(64 * 48 * 4);
  const kve::ScreenTexture texture{pixels.data(), 64 * 4, 64, 48};
  manager->SetScreenTexture(&texture);
  const std::uint32_t sprite = manager->CreateSprite();

  // Each pass: three pushes, MOVE_OBJECT and the jump back.
  constexpr std::uint32_t kPerPass = 5;
  kve::tools::ScriptAssembler a;
  const kve::tools::Label loop = a.NewLabel();
  a.Bind(loop);
  a.Emit("push_i32", {std::int64_t{static_cast<std::int32_t>(sprite)}});
  a.Emit("push_i32", {std::int64_t{3}}).Emit("push_i32", {std::int64_t{4}});
  a.EmitGroup(0x90, 0x33);
  a.Emit("jump", {loop});
  kve::CThread head(nullptr, 0, 0, 0, false, 0);
  kve::CThread* thread = kve::CreateScriptThread(&head, 64, 0x1000, 0x1000);
  thread->AppendProgram(kve::tools::MakeProgramImage(a.Finish()), "moves");
  for (auto _ : state) {
    benchmark::DoNotOptimize(kve::RunThreadInstructions(*thread, kve::kTimeSlice));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kve::kTimeSlice /
                          kPerPass);
  head.DeleteFollowingThreads();
  kve::SetDspObjMngr(nullptr);
}
BENCHMARK(BM_MoveObject)->Unit(benchmark::kMillisecond);

}  // namespace

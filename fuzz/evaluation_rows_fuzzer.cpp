// Runs random rows of the evaluation group $D0 against the real handlers and field managers:
// random sub-opcodes of the group's rows with random argument words, among them grid sizes,
// coordinates, ids of live managers, units and cost tables, and pointers into the save-data area,
// whose words (the cells a grid is read from) are filled from the input too. Only a fatal script
// error may end a run; the sanitizers watch every read and write. Each input starts with two field
// managers, a space manager, a world map of 16 nodes and an evaluator with its thread, whose ids
// are arguments too; the evaluator's jobs run beside the script and shutdown waits for them.
//
// Input: a fill seed and mask choice, then steps of {row, argument count, then per argument a
// kind byte and its bytes}.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

#include "foundation/engine/engine_objects.h"
#include "foundation/saves/save_data_area.h"
#include "foundation/threads/worker_pool.h"
#include "fuzz/fuzz_input.h"
#include "interpreter/run/script_exit.h"
#include "interpreter/services/service_hooks.h"
#include "interpreter/vm/vm_thread.h"
#include "strategy/instructions/evaluation_instructions.h"
#include "strategy/services/evaluation_services.h"
#include "strategy/services/evaluator_services.h"
#include "strategy/services/space_services.h"
#include "strategy/services/world_map_services.h"
#include "tools/script_assembler.h"

namespace {

constexpr std::uint32_t kFilled = 0x2000;  // the part of the save-data area pointers reach
constexpr std::uint32_t kMasks[] = {0x3, 0xF, 0xFF, 0xFFFFFFFF};

std::uint32_t g_managers[2];
std::uint32_t g_space = 0;
std::uint32_t g_map = 0;
std::uint32_t g_evaluator = 0;

std::uint32_t Argument(kve::fuzz::Input& in) {
  switch (in.Byte() % 8) {
    case 0:
      return static_cast<std::uint32_t>(static_cast<std::int8_t>(in.Byte()));
    case 1:
      return (in.Byte() | in.Byte() << 8) * 4 % kFilled;  // a pointer into the save-data area
    case 2: {
      const std::uint32_t ids[] = {g_managers[0], g_managers[1], g_space, g_map, g_evaluator};
      return ids[in.Byte() % 5];
    }
    case 3:
      return 0x20000000u + in.Byte() % 4;  // a unit
    case 4:
      return in.U32();
    case 5:
      return 0;
    case 6:
      return 0x10000000u + in.Byte() % 2;  // a cost table
    default:
      return 1 + in.Byte() % 8;  // a grid size
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kve::SetMessageBoxHandler(
      [](std::string_view, std::string_view, std::uint32_t) { return kve::kBoxAnswerOk; });
  if (kve::GetSaveDataArea().empty()) kve::AllocateWorkBuffers();
  kve::RegisterEvaluationInstructions();
  // One worker per evaluator: no pool threads for each input.
  kve::SetLogicalProcessorCountForTesting(1);
  kve::RegisterStrategyEngineObjects(kve::EngineObjects::Instance());
  kve::EngineObjects::Instance().Build();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kve::fuzz::Input in(data, size);
  std::uint32_t seed = in.U32();
  const std::uint32_t mask = kMasks[in.Byte() % std::size(kMasks)];
  std::uint8_t* area = kve::GetSaveDataArea().data();
  for (std::uint32_t at = 0; at < kFilled; at += 4) {
    seed = seed * 1664525u + 1013904223u;
    const std::uint32_t value = (seed >> 8) & mask;
    std::memcpy(area + at, &value, 4);
  }
  kve::InitEvaluationServices();
  kve::CreateFieldManager(g_managers[0], 0, 1);
  kve::CreateFieldManager(g_managers[1], 0, static_cast<std::int32_t>(in.Byte() % 3));
  kve::CreateSpaceManager(g_space);
  kve::CreateWorldMap(g_map, 16, 4);
  kve::CreateEvaluatorThread(g_evaluator);

  const auto rows = kve::EvaluationInstructions();
  kve::tools::ScriptAssembler a;
  while (!in.empty()) {
    const std::uint8_t sub = rows[in.Byte() % rows.size()].sub;
    const std::uint32_t count = in.Byte() % 14;
    for (std::uint32_t i = 0; i < count; ++i) {
      a.Emit("push_i32", {std::int64_t{static_cast<std::int32_t>(Argument(in))}});
    }
    a.EmitGroup(0xD0, sub);
  }
  a.Emit("ret");
  kve::CThread head(nullptr, 0, 0, 0, false, 0);
  kve::CThread* thread = kve::CreateScriptThread(&head, 256, 0x10000, 0x1000);
  thread->AppendProgram(kve::tools::MakeProgramImage(a.Finish()), "fuzz");
  try {
    kve::RunThreadInstructions(*thread, 10000);
  } catch (const kve::FatalScriptExit&) {
  }
  head.DeleteFollowingThreads();
  kve::ShutdownEvaluationServices();
  // World maps outlive the services; each input starts without them.
  kve::EngineObjects::Instance()
      .Get<kve::WorldMapRegistry>(kve::EngineObject::kStrategyEvaluatorRecords)
      ->maps.clear();
  return 0;
}

// Loads random unit records on a small random battle map into the strategy evaluator, lets each
// unit choose its target and evaluates one unit on a pool of one or two workers; also runs the
// damage arithmetic on the records. The sanitizers watch every read and write.
//
// Input: map width and height, a word per cell, the unit count, then per unit its cell, facing
// and the record words the evaluator reads (side, group, target, hit points, times, climb, move,
// attack, scores and weights, skills), then the group count, the worker count, the unit to
// evaluate and the maximum.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "strategy/evaluator/evaluator_math.h"
#include "strategy/evaluator/slg_evaluator.h"
#include "strategy/fields/grid_field_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kve;
  fuzz::Input in(data, size);
  const std::int32_t width = 1 + static_cast<std::int32_t>(in.Below(8));
  const std::int32_t height = 1 + static_cast<std::int32_t>(in.Below(8));
  std::vector<FieldCell> cells(static_cast<std::size_t>(width * height));
  for (FieldCell& cell : cells) {
    const std::uint32_t word = in.U32();
    cell.ground = static_cast<std::int32_t>(word % 5);
    cell.extra_cost = static_cast<std::int32_t>(word >> 8 & 3);
    cell.flags = word >> 16 & 0xF;
  }
  DCTELgclGrdFldMngr manager(1);
  if (manager.SetGrid(width, height, cells) != 0) return 0;

  const std::uint32_t count = in.Below(kMaxEvaluatorUnits + 2);
  std::vector<UnitRecord> records(count);
  for (UnitRecord& record : records) {
    std::uint32_t id = 0;
    if (in.Byte() % 8 != 0 && manager.CreateUnit(id) == 0) {
      manager.SetUnitPosition(id, in.I32() % width, in.I32() % height);
      manager.SetUnitFacing(id, 2 + in.Below(4));
    }
    record[0] = static_cast<std::int32_t>(id);
    for (std::size_t word : {1u, 2u, 3u, 141u, 142u, 149u, 150u, 151u, 152u}) {
      record[word] = static_cast<std::int8_t>(in.Byte());
    }
    for (std::size_t word = 11; word < 43; ++word) record[word] = in.I32();
    for (std::size_t word : {4u, 5u, 7u, 8u, 75u, 108u}) record[word] = in.I32();
    for (std::size_t word = 143; word < 173; ++word) {
      if (word < 149 || word > 152) record[word] = in.I32();
    }
    for (std::size_t word = 77; word < 141; word += 1 + in.Below(16)) record[word] = in.I32();
    for (std::size_t skill = 0; skill < kSkillSlots; ++skill) {
      const std::size_t at = 173 + 22 * skill;
      if (in.Byte() % 4 != 0) continue;
      for (std::size_t offset : {0u, 1u, 2u, 3u, 10u, 11u, 12u, 13u}) {
        record[at + offset] = static_cast<std::int8_t>(in.Byte());
      }
      for (std::size_t offset : {4u, 8u, 14u, 15u, 16u, 17u, 18u, 19u, 20u, 21u}) {
        record[at + offset] = in.I32();
      }
    }
  }

  const std::int32_t groups = static_cast<std::int8_t>(in.Byte());
  DCTESLGEvaluator evaluator(1 + in.Below(2));
  evaluator.SetGroupCount(groups);
  evaluator.LoadUnits(&manager, count, records);
  for (std::uint32_t i = 0; i <= evaluator.unit_count(); ++i) evaluator.ChooseTarget(i);
  std::vector<EvaluationResult> results;
  evaluator.EvaluateUnit(results, in.Below(evaluator.unit_count() + 1), in.Below(64));
  for (std::size_t i = 0; i + 1 < records.size(); ++i) {
    StatPair pair;
    GetStatPair(pair, in.Below(3), records[i], records[i + 1]);
    const std::array<std::int32_t, 4> power{in.I32(), in.I32(), in.I32(), in.I32()};
    std::int32_t amount = 0;
    ComputeDamage(amount, in.Below(4), records[i], power, pair.a, records[i + 1], pair.b,
                  GroupFactor(records[i][2], records[i + 1][2], evaluator.group_count()),
                  RearFactor(in.U32()));
  }
  evaluator.LoadUnits(nullptr, 0, {});
  return 0;
}

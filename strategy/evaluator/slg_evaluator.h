// The evaluator that chooses actions for computer-controlled units: it keeps its own copy of the
// battle map and one slot per unit record, with the threat tables of the unit's attacks.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "strategy/evaluator/evaluator_math.h"
#include "strategy/fields/field_manager.h"

namespace kve {

inline constexpr std::uint32_t kMaxEvaluatorUnits = 64;
inline constexpr std::size_t kSkillSlots = 16;
// The basic attack, then one pattern per skill slot.
inline constexpr std::size_t kUnitPatterns = 1 + kSkillSlots;

struct EvaluatorUnit {
  UnitRecord record{};
  std::int32_t x = -1;
  std::int32_t y = -1;
  std::int32_t facing = 0;  // 0-3
  CellPosition destination{-1, -1};
  CellPosition step{-1, -1};
  bool moved = false;
  // Tables 1 and 2 of each pattern; empty when absent.
  std::array<std::array<std::vector<std::uint32_t>, 2>, kUnitPatterns> threats;
};

class DCTESLGEvaluator {
 public:
  DCTESLGEvaluator() = default;
  virtual ~DCTESLGEvaluator() = default;
  DCTESLGEvaluator(const DCTESLGEvaluator&) = delete;
  DCTESLGEvaluator& operator=(const DCTESLGEvaluator&) = delete;

  std::uint32_t LoadField(const DCTELgclFldMngr* manager);
  // Without a manager, only clears the field and the units.
  std::uint32_t LoadUnits(const DCTELgclFldMngr* manager, std::uint32_t count,
                          std::span<const UnitRecord> records);
  std::uint32_t LoadUnit(std::uint32_t index, const UnitRecord& record, bool rebuild);
  std::uint32_t ReadUnit(UnitRecord& out, std::uint32_t index) const;
  std::uint32_t SetGroupCount(std::int32_t count);
  // Picks the enemy the unit approaches (word 3) with the cell it attacks from and the farthest
  // cell on the way that it reaches this turn.
  std::uint32_t ChooseTarget(std::uint32_t index);

  std::int32_t group_count() const { return group_count_; }
  std::uint32_t unit_count() const { return static_cast<std::uint32_t>(units_.size()); }
  const EvaluatorUnit& unit(std::uint32_t index) const { return units_[index]; }
  const DCTELgclFldMngr* field() const { return field_.get(); }

 private:
  static bool AreEnemies(const EvaluatorUnit& a, const EvaluatorUnit& b);
  // For each slot, the cheapest move cost at which the unit can attack it and the cell for that
  // (-1 when it cannot); 0 for slots that are not enemies with an id.
  void FindApproaches(std::uint32_t index, std::vector<std::int32_t>& costs,
                      std::vector<CellPosition>& cells) const;

  std::unique_ptr<DCTELgclFldMngr> field_;
  // Scripts may evaluate before they set a group count; 1 keeps the group arithmetic defined.
  std::int32_t group_count_ = 1;
  std::vector<EvaluatorUnit> units_;
};

}  // namespace kve

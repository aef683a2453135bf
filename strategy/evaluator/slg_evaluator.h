// The evaluator that chooses actions for computer-controlled units: it keeps its own copy of the
// battle map and one slot per unit record, with the threat tables of the unit's attacks.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "foundation/threads/worker_pool.h"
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

inline constexpr std::int32_t kUnscored = std::numeric_limits<std::int32_t>::min();
inline constexpr std::size_t kCandidateFacings = 6;

// Candidate action kinds.
inline constexpr std::int32_t kActionMove = 0;
inline constexpr std::int32_t kActionAttack = 6;
inline constexpr std::int32_t kActionSkill = 7;

// One action of the acting unit, scored per facing it could end in.
struct Candidate {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t kind = kActionMove;
  std::int32_t skill = -1;
  CellPosition target{-1, -1};
  std::int32_t preferred_facing = -1;
  std::int32_t arrival_facing = -1;  // -1 for the unit's own cell
  std::int32_t move_cost = 0;
  std::int32_t target_move_cost = 0;  // -1 unreachable, 0 no target
  std::int32_t move_time = 0;
  std::int32_t on_route = 0;
  std::array<std::int32_t, kCandidateFacings> scores{kUnscored, kUnscored, kUnscored,
                                                     kUnscored, kUnscored, kUnscored};
};

// A ranked action as the script receives it; for a move only, kind is the facing to end in.
struct EvaluationResult {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t kind = 0;
  std::int32_t skill = -1;
  std::int32_t target_x = -1;
  std::int32_t target_y = -1;
  std::int32_t score = 0;
  bool operator==(const EvaluationResult&) const = default;
  auto operator<=>(const EvaluationResult&) const = default;
};
static_assert(sizeof(EvaluationResult) == 28);

class DCTESLGEvaluator {
 public:
  // The pool of worker_count workers (0 counts as 1) simulates the candidates.
  explicit DCTESLGEvaluator(std::uint32_t worker_count);
  virtual ~DCTESLGEvaluator();
  DCTESLGEvaluator(const DCTESLGEvaluator&) = delete;
  DCTESLGEvaluator& operator=(const DCTESLGEvaluator&) = delete;

  std::uint32_t LoadField(const DCTELgclFldMngr* manager);
  // Without a manager, only clears the field and the units.
  std::uint32_t LoadUnits(const DCTELgclFldMngr* manager, std::uint32_t count,
                          std::span<const UnitRecord> records);
  // LoadUnits with a copy of a manager made beforehand, which the evaluator keeps (null: a
  // manager without a grid).
  std::uint32_t AdoptUnits(std::unique_ptr<DCTELgclFldMngr> field, std::uint32_t count,
                           std::span<const UnitRecord> records);
  std::uint32_t LoadUnit(std::uint32_t index, const UnitRecord& record, bool rebuild);
  std::uint32_t ReadUnit(UnitRecord& out, std::uint32_t index) const;
  std::uint32_t SetGroupCount(std::int32_t count);
  // Picks the enemy the unit approaches (word 3) with the cell it attacks from and the farthest
  // cell on the way that it reaches this turn.
  std::uint32_t ChooseTarget(std::uint32_t index);
  // Lists, simulates and scores every action of the unit; results get the best `maximum` of
  // them, highest score first.
  std::uint32_t EvaluateUnit(std::vector<EvaluationResult>& results, std::uint32_t index,
                             std::uint32_t maximum);

  std::int32_t group_count() const { return group_count_; }
  std::uint32_t unit_count() const { return static_cast<std::uint32_t>(units_.size()); }
  const EvaluatorUnit& unit(std::uint32_t index) const { return units_[index]; }
  const DCTELgclFldMngr* field() const { return field_.get(); }
  std::uint32_t worker_count() const { return pool_->GetWorkerCount(); }
  // The candidates of the last evaluation.
  std::span<const Candidate> candidates() const { return candidates_; }

 private:
  // A slot as one candidate's simulation changes it.
  struct SimUnit {
    UnitRecord record;
    std::int32_t x;
    std::int32_t y;
    std::int32_t facing;
    bool moved;
  };
  struct TurnEntry {
    std::uint32_t index;
    std::int64_t time;
  };
  struct WorkerState {
    std::unique_ptr<DCTELgclFldMngr> field;
    std::vector<SimUnit> units;
    std::vector<TurnEntry> order;
    bool left = false;  // done with the evaluation under way
  };
  // What a worker takes next: a slot whose target it chooses, a candidate it evaluates, a wait
  // until the candidates are listed, or nothing more.
  enum class Piece { kTarget, kCandidate, kWait, kNone };

  static std::uint32_t PoolJob(void* context, std::uint32_t worker);
  std::uint32_t ChooseTargetIn(DCTELgclFldMngr& field, std::uint32_t index);
  Piece TakeNext(std::uint32_t& index);
  // Counts a target chosen; the worker that chose the last one lists the candidates and lets the
  // workers that wait go on.
  void FinishTarget(DCTELgclFldMngr& field);
  // Steps 2 to 5 before the simulations, in the worker's copy of the field: the acting unit's
  // candidates and the others' turns.
  void ListCandidates(DCTELgclFldMngr& field);
  // The copy of the field in which the target phase searched the slot's unlimited move field and
  // left it, or null when another slot of the same unit may have searched there after it.
  const DCTELgclFldMngr* SearchedField(std::uint32_t slot) const;
  // target_field holds the target's unlimited move field.
  void CreateCandidates(DCTELgclFldMngr& field, std::int32_t target,
                        const DCTELgclFldMngr* target_field,
                        const std::vector<CellPosition>& route);
  void EvaluateCandidate(Candidate& candidate, WorkerState& state) const;
  std::int32_t Damage(const UnitRecord& attacker, std::int32_t type, const std::int32_t* power,
                      const UnitRecord& defender, std::int64_t rear_factor) const;
  static bool AreEnemies(const EvaluatorUnit& a, const EvaluatorUnit& b);
  // For each slot, the cheapest move cost at which the unit can attack it and the cell for that
  // (-1 when it cannot); 0 for slots that are not enemies with an id.
  void FindApproaches(DCTELgclFldMngr& field, std::uint32_t index, std::vector<std::int32_t>& costs,
                      std::vector<CellPosition>& cells) const;

  std::unique_ptr<DCDstrbtdPrcssng> pool_;
  std::vector<WorkerState> workers_;
  std::unique_ptr<DCTELgclFldMngr> field_;
  // Scripts may evaluate before they set a group count; 1 keeps the group arithmetic defined.
  std::int32_t group_count_ = 1;
  std::vector<EvaluatorUnit> units_;

  // The evaluation under way; the three below under the pool's lock.
  std::uint32_t next_ = 0;
  std::uint32_t targets_chosen_ = 0;
  bool candidates_listed_ = false;
  std::uint32_t acting_ = 0;
  std::int32_t target_ = -1;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::vector<std::uint32_t> target_order_;
  // The worker that chose each slot's target.
  std::vector<std::uint32_t> searched_by_;
  std::vector<TurnEntry> turn_order_;
  std::vector<Candidate> candidates_;
  std::int32_t moved_enemy_weight_ = 50;
  std::int32_t follow_up_weight_ = 67;
};

}  // namespace kve

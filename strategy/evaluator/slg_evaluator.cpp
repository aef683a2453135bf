/*
 * Scores what one unit could do on its turn, by listing moves, attacks and skills from the cells
 * it can reach and playing out the other units' actions until its next turn. Loading stores the
 * records and builds a threat table set for the units on the field. EvaluateUnit then runs the
 * pool once: the workers choose targets, the one that finishes the last target lists the
 * candidates, and the workers score them. Each worker searches and moves units in its own copy of
 * the field, while units_, candidates_ and the cursor next_ are shared. During the run the cursor
 * and the phase flag change under the pool's lock.
 */
#include "strategy/evaluator/slg_evaluator.h"

#include <algorithm>

namespace kve {
namespace {

// Words of a unit record and of its skill slots.
constexpr std::size_t kUnitId = 0;
// A bit mask: two units are allied when their masks share a bit and hostile when they share none.
constexpr std::size_t kSides = 1;
constexpr std::size_t kGroup = 2;
constexpr std::size_t kTarget = 3;
constexpr std::size_t kRouteBase = 4;
constexpr std::size_t kRoutePerCost = 5;
constexpr std::size_t kHitPoints = 7;
constexpr std::size_t kMaxHitPoints = 8;
constexpr std::size_t kNextTime = 75;
constexpr std::size_t kDelay = 108;
constexpr std::size_t kMaxClimb = 141;
constexpr std::size_t kMove = 142;
constexpr std::size_t kMoveTimeBase = 143;
constexpr std::size_t kMoveTimePerCost = 144;
constexpr std::size_t kScorePerCost = 146;
constexpr std::size_t kWaitTime = 147;
constexpr std::size_t kWaitScore = 148;
// Range words come in threes, read at +0, +1 and +2 as range, height factor and arc height. The
// skill range words are laid out the same way.
constexpr std::size_t kAttackRange = 149;
constexpr std::size_t kAttackType = 152;
constexpr std::size_t kAttackPower = 153;
constexpr std::size_t kAttackTime = 157;
// Added to the attack time only when the move before the attack had a cost.
constexpr std::size_t kAttackMovedTime = 158;
constexpr std::size_t kAttackScore = 159;  // base, per point, kill bonus
// The threat weight rows below have the same three-word layout, because Scored reads them all.
constexpr std::size_t kBasicThreatWeights = 162;
constexpr std::size_t kSkillThreatWeights = 165;
constexpr std::size_t kEffectThreatWeights = 168;
constexpr std::size_t kMovedEnemyWeight = 171;
constexpr std::size_t kTargetCostScore = 172;
constexpr std::size_t kFirstSkill = 173;
constexpr std::size_t kSkillWords = 22;
// Words of a skill slot.
constexpr std::size_t kSkillPresent = 0;
constexpr std::size_t kSkillKind = 1;
constexpr std::size_t kSkillEffect = 2;
constexpr std::size_t kSkillType = 3;
constexpr std::size_t kSkillPower = 4;
constexpr std::size_t kSkillDuration = 8;
constexpr std::size_t kSkillRange = 10;
constexpr std::size_t kSkillSplash = 13;
constexpr std::size_t kSkillTime = 14;
constexpr std::size_t kSkillMovedTime = 15;
// Two rows of three score words, 16-18 and 19-21, complete the 22 words of a slot.
// EvaluateCandidate picks the row by whether the affected unit is allied to the user.
constexpr std::size_t kSkillAllyScore = 16;
constexpr std::size_t kSkillEnemyScore = 19;

// Skill kinds.
constexpr std::int32_t kSkillDamage = 0;
constexpr std::int32_t kSkillHeal = 1;
constexpr std::int32_t kSkillReduce = 2;
constexpr std::int32_t kSkillApply = 3;
constexpr std::int32_t kSkillApplyToEnemy = 4;

// Only a reservation to avoid early reallocations; the list can grow past it.
constexpr std::size_t kInitialCandidates = 4096;

// Slot 0 starts at word 173, slot 1 at 173 + 22 = 195.
std::size_t SkillAt(std::size_t slot) { return kFirstSkill + kSkillWords * slot; }

bool HasId(const UnitRecord& r) { return r[kUnitId] != 0; }
// A mask of zero shares no bit with anything, so such a unit has no allies, not even itself, and
// counts every unit with an id as hostile.
bool Allied(const UnitRecord& a, const UnitRecord& b) {
  return HasId(b) && (a[kSides] & b[kSides]) != 0;
}
bool Hostile(const UnitRecord& a, const UnitRecord& b) {
  return HasId(b) && (a[kSides] & b[kSides]) == 0;
}
// Kinds 0 and 4 need enemies, 1 to 3 allies, any other kind takes any unit.
bool FitsTargetRule(std::int32_t kind, const UnitRecord& user, const UnitRecord& unit) {
  if (kind == kSkillDamage || kind == kSkillApplyToEnemy) return Hostile(user, unit);
  if (kind >= kSkillHeal && kind <= kSkillApply) return Allied(user, unit);
  return HasId(unit);
}

std::uint32_t IdOf(const UnitRecord& r) { return static_cast<std::uint32_t>(r[kUnitId]); }

// A percentage of a value, truncated toward zero.
std::int64_t Percent(std::int64_t value, std::int64_t percent) {
  return SaturatingMul(value, percent) / 100;
}

// base + per point x amount (+ bonus).
std::int64_t Scored(const UnitRecord& r, std::size_t words, std::int64_t amount, bool bonus) {
  // With base 10, 2 per point and bonus 50, an amount of 30 that kills scores 2 * 30 + 10 + 50 =
  // 120. The base counts even when the amount is zero.
  std::int64_t score = SaturatingAdd(SaturatingMul(r[words + 1], amount), r[words]);
  return bonus ? SaturatingAdd(score, r[words + 2]) : score;
}

// The rear factor of an attack on the unit from the cell; 1.0 when the field cannot tell.
std::int64_t RearToward(const DCTELgclFldMngr& field, std::uint32_t unit, std::int32_t x,
                        std::int32_t y) {
  std::uint32_t angle = 0;
  if (field.AngleFromUnit(angle, x, y, unit) != 0) return kFactorOne;
  return RearFactor(angle);
}

// The seven words of a threat table at a cell, or null when the table has no such cell.
const std::uint32_t* EntryAt(const std::vector<std::uint32_t>& table, std::int32_t width,
                             std::int32_t x, std::int32_t y) {
  // A column past the width must be refused here, since it would land in the next row. A row past
  // the end is caught by the size test below, which also turns the empty table of an absent
  // pattern into null. Cell (3, 2) of a table 10 wide starts at word (2 * 10 + 3) * 7 = 161.
  if (x < 0 || y < 0 || x >= width) return nullptr;
  const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                          static_cast<std::size_t>(x)) *
                         kThreatWords;
  if (at + kThreatWords > table.size()) return nullptr;
  return table.data() + at;
}

AttackPattern PatternAt(const UnitRecord& record, std::size_t kind_word, std::size_t range_word,
                        std::size_t splash_word) {
  AttackPattern pattern;
  // Word 0 holds the unit's id and so can't be a kind or splash word; passing 0 for either means
  // the pattern has none. The basic attack does this for both.
  pattern.kind = kind_word == 0 ? 0 : static_cast<std::uint32_t>(record[kind_word]);
  pattern.range = static_cast<std::uint32_t>(record[range_word]);
  pattern.height_factor = static_cast<std::uint32_t>(record[range_word + 1]);
  pattern.arc_height = static_cast<std::uint32_t>(record[range_word + 2]);
  pattern.splash_radius = splash_word == 0 ? 0 : static_cast<std::uint32_t>(record[splash_word]);
  return pattern;
}

}  // namespace

DCTESLGEvaluator::DCTESLGEvaluator(std::uint32_t worker_count)
    : pool_(std::make_unique<DCDstrbtdPrcssng>(worker_count)) {
  pool_->SetJob(nullptr, nullptr);
  pool_->SetIndexedJob(&DCTESLGEvaluator::PoolJob, this);
  // Sized by the count the pool reports rather than the count asked for, because PoolJob indexes
  // this array with the pool's worker number.
  workers_.resize(pool_->GetWorkerCount());
}

DCTESLGEvaluator::~DCTESLGEvaluator() {
  LoadUnits(nullptr, 0, {});
  // Done in the body, so that the worker states its job refers to still exist while the pool is
  // torn down; members are destroyed only afterwards.
  pool_.reset();
}

std::uint32_t DCTESLGEvaluator::LoadField(const DCTELgclFldMngr* manager) {
  // The evaluator works on its own copy. Units already loaded keep the positions and threat tables
  // taken from the previous field until LoadUnit is called for them again.
  field_ = manager != nullptr ? manager->CloneFieldManager() : nullptr;
  return evaluator_codes::kOk;
}

std::uint32_t DCTESLGEvaluator::LoadUnits(const DCTELgclFldMngr* manager, std::uint32_t count,
                                          std::span<const UnitRecord> records) {
  if (manager == nullptr) {
    units_.clear();
    field_.reset();
    return evaluator_codes::kOk;
  }
  // Checked before cloning, so a refused call costs no copy and leaves the loaded units and field
  // as they were.
  if (count < 1 || count > kMaxEvaluatorUnits || records.size() < count) {
    return evaluator_codes::kBadCount;
  }
  return AdoptUnits(manager->CloneFieldManager(), count, records);
}

std::uint32_t DCTESLGEvaluator::AdoptUnits(std::unique_ptr<DCTELgclFldMngr> field,
                                           std::uint32_t count,
                                           std::span<const UnitRecord> records) {
  if (count < 1 || count > kMaxEvaluatorUnits || records.size() < count) {
    return evaluator_codes::kBadCount;
  }
  units_.clear();
  // The field must be in place before the loop, because LoadUnit reads positions and facings from
  // field_ and builds the threat tables there.
  field_ = std::move(field);
  units_.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) LoadUnit(i, records[i], true);
  return evaluator_codes::kOk;
}

// Without rebuild only the record, cell and facing are refreshed and the old threat tables stay.
// That holds good only while the cell, climb, move and attack ranges they were built from are
// unchanged.
std::uint32_t DCTESLGEvaluator::LoadUnit(std::uint32_t index, const UnitRecord& record,
                                         bool rebuild) {
  if (index >= units_.size()) return evaluator_codes::kBadIndex;
  EvaluatorUnit& slot = units_[index];
  slot.record = record;
  const auto id = static_cast<std::uint32_t>(record[kUnitId]);
  CellPosition cell;
  std::uint32_t facing = 0;
  // An empty slot, or a unit the field does not know, stands nowhere and contributes nothing.
  if (id == 0 || field_ == nullptr || field_->GetUnitPosition(cell, id) != 0 ||
      field_->GetUnitFacing(facing, id) != 0) {
    // A negative x is the mark for "not on the field" that the other methods test. The tables are
    // emptied even without rebuild, so EntryAt finds no threat from this unit.
    slot.x = -1;
    for (auto& tables : slot.threats) tables = {};
    return evaluator_codes::kOk;
  }
  slot.x = cell.x;
  slot.y = cell.y;
  // The field's directions 2-5 become facings 0-3, which serve as array indices; EvaluateCandidate
  // adds kDirectionUp when it puts a facing back.
  slot.facing = static_cast<std::int32_t>(facing) - 2;
  if (!rebuild) return evaluator_codes::kOk;

  std::array<AttackPattern, kUnitPatterns> patterns;
  std::array<bool, kUnitPatterns> present{};
  // Pattern 0 is the basic attack and pattern 1 + s is skill slot s. The threat tables use the
  // same index, and EvaluateCandidate goes back from pattern p to slot p - 1.
  patterns[0] = PatternAt(record, 0, kAttackRange, 0);
  present[0] = true;
  for (std::size_t s = 0; s < kSkillSlots; ++s) {
    const std::size_t at = kFirstSkill + kSkillWords * s;
    if (record[at + kSkillPresent] == 0) continue;
    patterns[1 + s] = PatternAt(record, at + kSkillKind, at + kSkillRange, at + kSkillSplash);
    present[1 + s] = true;
  }
  std::vector<AttackPattern> requested;
  for (std::size_t p = 0; p < kUnitPatterns; ++p) {
    if (present[p]) requested.push_back(patterns[p]);
  }
  ThreatRequest request;
  request.max_climb = record[kMaxClimb];
  request.move = record[kMove];
  request.patterns = requested;
  request.mark_units = false;
  request.double_move = true;
  field_->BuildThreatTables(id, request);
  for (std::size_t p = 0; p < kUnitPatterns; ++p) {
    for (std::size_t t = 0; t < 2; ++t) {
      slot.threats[p][t].clear();
      // Two tables are kept per pattern: EvaluateCandidate reads index 0 for a unit that has not
      // yet moved in its playout and index 1 for one that has.
      if (present[p]) field_->GetThreatTable(slot.threats[p][t], id, patterns[p], t == 1);
    }
  }
  return evaluator_codes::kOk;
}

bool DCTESLGEvaluator::AreEnemies(const EvaluatorUnit& a, const EvaluatorUnit& b) {
  return b.record[kUnitId] != 0 && (a.record[kSides] & b.record[kSides]) == 0;
}

// Fills, per slot, the cost and cell from which the unit could attack that enemy. A cost of 0
// stands for slots that are not enemies and -1 for enemies without an approach. The unit's move
// range must already have been computed in this field, since the costs and the reachable cells are
// read from it.
void DCTESLGEvaluator::FindApproaches(DCTELgclFldMngr& field, std::uint32_t index,
                                      std::vector<std::int32_t>& costs,
                                      std::vector<CellPosition>& cells) const {
  const EvaluatorUnit& r = units_[index];
  const auto id = static_cast<std::uint32_t>(r.record[kUnitId]);
  const std::size_t count = units_.size();
  costs.assign(count, 0);
  cells.assign(count, CellPosition{-1, -1});
  std::size_t unassigned = 0;
  for (std::size_t j = 0; j < count; ++j) {
    if (j == index || !AreEnemies(r, units_[j])) continue;
    costs[j] = -1;
    ++unassigned;
  }
  // For range 1 it is enough to look at the four cells beside each enemy, instead of testing every
  // reachable cell against every enemy.
  if (r.record[kAttackRange] == 1) {
    for (std::size_t j = 0; j < count; ++j) {
      if (costs[j] != -1) continue;
      std::int32_t steps[5];
      CellPosition around[4];
      if (field.GetNeighbourSteps(steps, around, id, units_[j].x, units_[j].y) != 0) continue;
      for (std::size_t k = 0; k < 4; ++k) {
        std::int32_t cost = 0;
        if (steps[k] < 0 || field.GetMoveCost(cost, id, around[k].x, around[k].y) != 0) continue;
        // -1 means nothing found yet; the strict comparison keeps the first of several equally
        // cheap neighbours.
        if (costs[j] == -1 || cost < costs[j]) {
          costs[j] = cost;
          cells[j] = around[k];
        }
      }
    }
    return;
  }
  std::vector<CellPosition> reachable;
  if (field.ListReachable(reachable, id, true) != 0) return;
  // An enemy takes the first listed cell that covers it, and a later cell does not replace it even
  // when cheaper, so the result depends on the order of ListReachable. The scan ends as soon as no
  // enemy is left unassigned.
  for (const CellPosition& from : reachable) {
    if (unassigned == 0) break;
    std::int32_t cost = 0;
    field.GetMoveCost(cost, id, from.x, from.y);
    AreaQuery query;
    query.x = from.x;
    query.y = from.y;
    query.range = r.record[kAttackRange];
    query.height_factor = r.record[kAttackRange + 1];
    query.arc_height = r.record[kAttackRange + 2];
    query.only_units = true;
    query.ignore_units = true;
    // Only the cells of the enemies still unassigned matter, so only they are tested.
    for (std::size_t j = 0; j < count; ++j) {
      if (costs[j] != -1 || !field.IsInArea(query, units_[j].x, units_[j].y)) continue;
      costs[j] = cost;
      cells[j] = from;
      --unassigned;
    }
  }
}

std::uint32_t DCTESLGEvaluator::ChooseTarget(std::uint32_t index) {
  if (field_ == nullptr) return evaluator_codes::kBadIndex;
  return ChooseTargetIn(*field_, index);
}

// Picks an enemy by approach cost and group relation, then stores it with the destination and the
// first step towards it. Other slots are only read for id, sides, cell and group, and only this
// unit's slot is written, so workers can run it side by side for different indices, each with its
// own field.
std::uint32_t DCTESLGEvaluator::ChooseTargetIn(DCTELgclFldMngr& field, std::uint32_t index) {
  if (index >= units_.size() || units_[index].x < 0) return evaluator_codes::kBadIndex;
  EvaluatorUnit& r = units_[index];
  const auto id = static_cast<std::uint32_t>(r.record[kUnitId]);
  MoveRangeRequest unlimited;
  unlimited.max_climb = r.record[kMaxClimb];
  unlimited.mark_units = false;
  field.ComputeMoveRange(id, unlimited);
  std::vector<std::int32_t> d;
  std::vector<CellPosition> c;
  FindApproaches(field, index, d, c);

  const std::int64_t groups = group_count_;
  const std::int64_t own = r.record[unit_words::kGroup];
  const auto group_of = [&](std::size_t j) {
    // The remainder of a negative number is negative in C++, hence the second step: with 4 groups,
    // -1 becomes (-1 + 4) % 4 = 3. The group count must be at least 1, which SetGroupCount
    // enforces for the values it takes.
    return ((std::int64_t{units_[j].record[unit_words::kGroup]} % groups) + groups) % groups;
  };
  const std::int64_t next = (((own + 1) % groups) + groups) % groups;
  const std::int64_t previous = (((own - 1) % groups) + groups) % groups;
  const auto favoured = [&](std::size_t j) { return group_of(j) == next; };
  const auto disfavoured = [&](std::size_t j) { return group_of(j) == previous; };
  const auto neutral = [&](std::size_t j) { return !favoured(j) && !disfavoured(j); };
  const std::int64_t move = r.record[kMove];

  const std::int32_t current = r.record[kTarget];
  std::int64_t best = -1;
  // The previous target is the starting choice while it still has a positive approach cost, so it
  // is given up only when another enemy beats it under the rules below.
  if (current >= 0 && static_cast<std::size_t>(current) < d.size() && d[current] > 0) {
    best = current;
  }
  for (std::size_t j = 0; j < d.size(); ++j) {
    if (d[j] <= 0 || static_cast<std::int64_t>(j) == best) continue;
    if (best < 0) {
      best = static_cast<std::int64_t>(j);
      continue;
    }
    const auto b = static_cast<std::size_t>(best);
    const std::int64_t dj = d[j];
    const std::int64_t db = d[b];
    bool take = false;
    if (dj < db) {
      // For a cheaper enemy j with three or more groups: a favoured j wins unless the best is
      // favoured too and costs less than twice as much; a neutral j beats a disfavoured best,
      // loses to a favoured one, and needs half the cost of a neutral one; a disfavoured j does
      // not win. Between two neutrals, cost 6 does not displace cost 10 (10 < 12), but cost 5
      // does.
      const bool keep =
          (!favoured(j) || (favoured(b) && db < 2 * dj)) &&
          (favoured(j) || disfavoured(j) || (!disfavoured(b) && (!neutral(b) || db < 2 * dj)));
      take = !keep;
    } else {
      // An enemy that is no cheaper can still win through a better group relation, if the extra
      // cost is below one move. With a best of 6 and a move of 4, a favoured enemy at 9 displaces
      // a neutral one, while at 10 it does not.
      take = dj < db + move && ((favoured(j) && !favoured(b)) || (neutral(j) && disfavoured(b)));
    }
    if (take) best = static_cast<std::int64_t>(j);
  }
  // The target is stored as an index into units_, not as a unit id, with -1 for none.
  r.record[kTarget] = static_cast<std::int32_t>(best);
  r.destination = best < 0 ? CellPosition{-1, -1} : c[static_cast<std::size_t>(best)];
  r.step = {r.x, r.y};
  if (best < 0) return evaluator_codes::kOk;
  std::vector<CellPosition> route;
  std::int32_t steps = 0;
  // Without a route the step stays on the unit's own cell, set above.
  if (field.GetRouteCells(&route, steps, id, r.destination.x, r.destination.y) != 0) {
    return evaluator_codes::kOk;
  }
  for (const CellPosition& cell : route) {
    std::int32_t cost = 0;
    // The last route cell that costs no more than the move wins, giving the place the unit reaches
    // this turn. EvaluateCandidate puts a unit there when it has nobody to attack.
    if (field.GetMoveCost(cost, id, cell.x, cell.y) == 0 && cost <= move) r.step = cell;
  }
  return evaluator_codes::kOk;
}

// Does one piece of work per call and returns 1, or 0 when this worker has nothing left to do. The
// field copy is made on the worker's first call and is kept from the target phase through to the
// last candidate.
std::uint32_t DCTESLGEvaluator::PoolJob(void* context, std::uint32_t worker) {
  auto& self = *static_cast<DCTESLGEvaluator*>(context);
  WorkerState& state = self.workers_[worker];
  // A worker that has already dropped its copy must not clone the field again in the same run;
  // EvaluateUnit clears the flag before the next one.
  if (state.left) return 0;
  // Each worker copies the field for itself, so the copies are made side by side.
  if (state.field == nullptr) state.field = self.field_->CloneFieldManager(false);
  std::uint32_t index = 0;
  switch (state.field == nullptr ? Piece::kNone : self.TakeNext(index)) {
    case Piece::kTarget: {
      const std::uint32_t slot = self.target_order_[index];
      // Recorded so that ListCandidates can find the copy that holds this unit's search result.
      self.searched_by_[slot] = worker;
      self.ChooseTargetIn(*state.field, slot);
      self.FinishTarget(*state.field);
      return 1;
    }
    case Piece::kCandidate:
      self.EvaluateCandidate(self.candidates_[index], state);
      return 1;
    case Piece::kWait:
      // The targets are all handed out but the candidates are not listed yet. Waiting, rather than
      // leaving, also keeps this worker's field copy alive for the listing, which may read routes
      // and costs from it.
      self.pool_->WaitForWake(worker);
      return 1;
    case Piece::kNone:
      break;
  }
  // Each worker frees its own copy, beside the others and into its own heap.
  state.field.reset();
  state.left = true;
  return 0;
}

// One cursor serves both phases: it runs through target_order_ and, after FinishTarget has reset
// it, through candidates_. The lock makes sure that no index is handed out twice.
DCTESLGEvaluator::Piece DCTESLGEvaluator::TakeNext(std::uint32_t& index) {
  const std::uint32_t entered = pool_->Lock();
  Piece piece = Piece::kNone;
  if (!candidates_listed_) {
    piece = Piece::kWait;
    if (next_ < target_order_.size()) {
      index = next_++;
      piece = Piece::kTarget;
    }
  } else if (next_ < candidates_.size()) {
    index = next_++;
    piece = Piece::kCandidate;
  }
  pool_->Unlock(entered);
  return piece;
}

void DCTESLGEvaluator::FinishTarget(DCTELgclFldMngr& field) {
  const std::uint32_t entered = pool_->Lock();
  // Counted after the search, under the lock, so exactly one worker sees the last target finished,
  // and by then the targets of all units are stored.
  const bool last = ++targets_chosen_ == target_order_.size();
  pool_->Unlock(entered);
  if (!last) return;
  // Runs outside the lock; until the flag below is set, TakeNext can only tell the other workers
  // to wait, so nobody reads the lists while they are being built.
  ListCandidates(field);
  const std::uint32_t again = pool_->Lock();
  // The flag and the cursor change under one lock. Otherwise TakeNext could see the candidate
  // phase with the cursor still at the end of the targets and skip candidates.
  candidates_listed_ = true;
  next_ = 0;
  pool_->Unlock(again);
  pool_->WakeWaiting(0);
}

// The power pointer must lead to four consecutive words. An unknown type yields 0, because
// ComputeDamage clears the amount before it refuses. A group number outside the group count also
// yields 0 through GroupFactor, whereas ChooseTargetIn wraps such numbers round.
std::int32_t DCTESLGEvaluator::Damage(const UnitRecord& attacker, std::int32_t type,
                                      const std::int32_t* power, const UnitRecord& defender,
                                      std::int64_t rear_factor) const {
  const auto damage_type = static_cast<std::uint32_t>(type);
  StatPair pair;
  GetStatPair(pair, damage_type, attacker, defender);
  std::int32_t amount = 0;
  ComputeDamage(amount, damage_type, attacker, std::span<const std::int32_t, 4>(power, 4), pair.a,
                defender, pair.b, GroupFactor(attacker[kGroup], defender[kGroup], group_count_),
                rear_factor);
  return amount;
}

// Besides filling the results, a run stores newly chosen targets in the records of the units on
// the field, and the next run starts from them. Without a field the call succeeds with no results.
std::uint32_t DCTESLGEvaluator::EvaluateUnit(std::vector<EvaluationResult>& results,
                                             std::uint32_t index, std::uint32_t maximum) {
  // This also excludes an empty units_, with which no target would ever finish and the workers
  // would wait for a listing that never comes.
  if (index >= units_.size()) return evaluator_codes::kBadIndex;
  results.clear();
  candidates_.clear();
  acting_ = index;
  if (field_ == nullptr) return evaluator_codes::kOk;

  // Step 1 on the pool: every worker chooses targets in its own copy of the field. The longest
  // searches are handed out first, so that none starts when the others are nearly done: a unit
  // that climbs higher meets more steps that cost extra, and its search corrects more routes.
  target_order_.clear();
  for (std::uint32_t j = 0; j < units_.size(); ++j) target_order_.push_back(j);
  std::stable_sort(target_order_.begin(), target_order_.end(),
                   [this](std::uint32_t i, std::uint32_t j) {
                     return units_[i].record[kMaxClimb] > units_[j].record[kMaxClimb];
                   });
  searched_by_.assign(units_.size(), 0);
  targets_chosen_ = 0;
  candidates_listed_ = false;
  next_ = 0;
  for (WorkerState& w : workers_) w.left = false;
  // Steps 1 to 8 in one run of the pool: no worker sits out a run of its own for the listing
  // between the targets and the candidates.
  pool_->Run(1);

  for (const Candidate& c : candidates_) {
    for (std::size_t f = 0; f < kCandidateFacings; ++f) {
      // ToScore can't produce the unscored mark, so a real score is not mistaken for a missing
      // one.
      if (c.scores[f] == kUnscored) continue;
      EvaluationResult r{c.x, c.y, c.kind, c.skill, c.target.x, c.target.y, c.scores[f]};
      if (c.kind == kActionMove) {
        // A move reports its facing, 0-3, as the kind, giving up to four results per cell. The
        // small bonus separates facings that score alike: with 40 on each, arrival facing 0 and
        // preferred facing 2, the results are 41, 40, 42 and 40.
        r.kind = static_cast<std::int32_t>(f);
        std::int64_t bonus = 0;
        if (static_cast<std::int32_t>(f) == c.arrival_facing) {
          bonus = 1;
        } else if (static_cast<std::int32_t>(f) == c.preferred_facing) {
          bonus = 2;
        }
        r.score = ToScore(std::int64_t{r.score} + bonus);
      }
      results.push_back(r);
    }
  }
  std::sort(results.begin(), results.end(),
            [](const EvaluationResult& x, const EvaluationResult& y) { return x.score > y.score; });
  // Cut only after sorting, so the best results survive. The sort is not stable, so the order
  // among equal scores is unspecified.
  if (results.size() > maximum) results.resize(maximum);
  return evaluator_codes::kOk;
}

// Runs once per evaluation, in the field copy of the worker that finished the last target, and
// fills what the scoring phase then reads: the grid size, the target, the candidates and the turn
// order. An acting unit that is off the field leaves the candidate list empty.
void DCTESLGEvaluator::ListCandidates(DCTELgclFldMngr& field) {
  field.GetGridSize(width_, height_);
  const EvaluatorUnit& a = units_[acting_];
  if (a.x < 0) return;
  const std::uint32_t a_id = IdOf(a.record);
  target_ = a.record[kTarget];
  if (target_ < 0 || static_cast<std::size_t>(target_) >= units_.size() ||
      units_[static_cast<std::size_t>(target_)].x < 0) {
    target_ = -1;
  }

  std::vector<CellPosition> route;
  const DCTELgclFldMngr* target_field = nullptr;
  if (target_ >= 0) {
    // The target phase left the unlimited move fields of both units in the copies that searched
    // them, unless a slot of the same unit searched after.
    const DCTELgclFldMngr* own = SearchedField(acting_);
    target_field = SearchedField(static_cast<std::uint32_t>(target_));
    std::int32_t steps = 0;
    if (own != nullptr && target_field != nullptr) {
      // The route is copied out now, because CreateCandidates recomputes the acting unit's range
      // with its move limit, possibly in this same field copy.
      own->GetRouteCells(&route, steps, a_id, a.destination.x, a.destination.y);
    } else {
      const UnitRecord& t = units_[static_cast<std::size_t>(target_)].record;
      MoveRangeRequest unlimited;
      unlimited.max_climb = a.record[kMaxClimb];
      unlimited.mark_units = false;
      field.ComputeMoveRange(a_id, unlimited);
      field.GetRouteCells(&route, steps, a_id, a.destination.x, a.destination.y);
      MoveRangeRequest target_range;
      target_range.max_climb = t[kMaxClimb];
      target_range.mark_units = false;
      field.ComputeMoveRange(IdOf(t), target_range);
      // After this fallback search the target's costs are in the local copy, so the candidates
      // read them from there.
      target_field = &field;
    }
  }
  CreateCandidates(field, target_, target_field, route);

  // Step 5: the others by their next action, the lowest index first on ties.
  turn_order_.clear();
  for (std::uint32_t j = 0; j < units_.size(); ++j) {
    const UnitRecord& r = units_[j].record;
    if (j == acting_ || !HasId(r)) continue;
    // The acting unit has no entry; its own next turn, worked out per candidate, ends the playout
    // instead.
    turn_order_.push_back({j, std::int64_t{r[kDelay]} + r[kNextTime]});
  }
  std::stable_sort(turn_order_.begin(), turn_order_.end(),
                   [](const TurnEntry& x, const TurnEntry& y) { return x.time < y.time; });
}

const DCTELgclFldMngr* DCTESLGEvaluator::SearchedField(std::uint32_t slot) const {
  const std::int32_t id = units_[slot].record[kUnitId];
  for (std::uint32_t j = 0; j < units_.size(); ++j) {
    // Move ranges are looked up by unit id, so a second slot on the field with the same id may
    // have replaced this one's search. The answer is null even if another worker searched the
    // duplicate, and the caller then searches again.
    if (j != slot && units_[j].x >= 0 && units_[j].record[kUnitId] == id) return nullptr;
  }
  return workers_[searched_by_[slot]].field.get();
}

// For each cell the unit can stop on, adds one candidate for moving there, one per hostile unit in
// attack range, and one per accepted skill target. Costs and times that depend only on the cell
// are computed once in a base candidate and copied into the others.
void DCTESLGEvaluator::CreateCandidates(DCTELgclFldMngr& field, std::int32_t target,
                                        const DCTELgclFldMngr* target_field,
                                        const std::vector<CellPosition>& route) {
  const EvaluatorUnit& a = units_[acting_];
  const UnitRecord& ar = a.record;
  const std::uint32_t a_id = IdOf(ar);
  MoveRangeRequest range;
  range.max_climb = ar[kMaxClimb];
  range.move = ar[kMove];
  range.mark_units = true;
  field.ComputeMoveRange(a_id, range);
  std::vector<CellPosition> positions;
  field.ListReachable(positions, a_id, true);
  // The unit's own cell comes last, so the loop, which moves the unit in the field, ends with it
  // back where it stands.
  positions.push_back({a.x, a.y});
  candidates_.reserve(kInitialCandidates);

  // Where each slot stands while the acting unit tries a cell.
  std::vector<CellPosition> cells(units_.size());
  for (std::size_t j = 0; j < units_.size(); ++j) cells[j] = {units_[j].x, units_[j].y};
  // Looks units up in the trial cells, where the acting unit has already moved, and skips slots
  // that are off the field or have no id.
  const auto slot_at = [&](CellPosition cell) -> std::int64_t {
    for (std::size_t j = 0; j < units_.size(); ++j) {
      if (units_[j].x >= 0 && HasId(units_[j].record) && cells[j] == cell) {
        return static_cast<std::int64_t>(j);
      }
    }
    return -1;
  };
  const auto query = [&](CellPosition at, std::int32_t range_cells, std::int32_t factor,
                         std::int32_t arc, bool only_units, bool exclude_origin) {
    AreaQuery q;
    q.x = at.x;
    q.y = at.y;
    q.range = range_cells;
    q.height_factor = factor;
    q.arc_height = arc;
    q.only_units = only_units;
    q.ignore_units = false;
    q.exclude_origin = exclude_origin;
    AreaCells area;
    field.QueryArea(area, q);
    return area.cells;
  };

  const std::uint32_t t_id =
      target >= 0 ? IdOf(units_[static_cast<std::size_t>(target)].record) : 0;
  for (const CellPosition p : positions) {
    field.SetUnitPosition(a_id, p.x, p.y);
    // Must follow the unit in the field, or slot_at would still find it on its old cell.
    cells[acting_] = p;
    Candidate base;
    base.x = p.x;
    base.y = p.y;
    const bool own = p.x == a.x && p.y == a.y;
    std::uint32_t arrival = 0;
    // Staying put has no arrival direction. The lower bound on the direction keeps the unsigned
    // subtraction below from wrapping.
    if (!own && field.GetArrivalDirection(arrival, a_id, p.x, p.y) == 0 &&
        arrival >= kDirectionUp) {
      base.arrival_facing = static_cast<std::int32_t>(arrival - kDirectionUp);
    }
    std::int32_t cost = 0;
    if (!own && field.GetMoveCost(cost, a_id, p.x, p.y) == 0) base.move_cost = cost;
    if (target >= 0) {
      std::int32_t target_cost = 0;
      // -1 records that the target has no route to this cell; EvaluateCandidate then substitutes a
      // large distance.
      base.target_move_cost =
          target_field->GetMoveCost(target_cost, t_id, p.x, p.y) == 0 ? target_cost : -1;
    }
    // The base time is charged only for a move with a cost: 10 per cost, cost 3 and base 5 take
    // 35, while staying takes 0.
    if (base.move_cost != 0) {
      base.move_time = ToScore(
          SaturatingAdd(SaturatingMul(ar[kMoveTimePerCost], base.move_cost), ar[kMoveTimeBase]));
    }
    base.on_route = std::find(route.begin(), route.end(), p) != route.end() ? 1 : 0;
    // Added unchanged, the base is the candidate that only moves and waits.
    candidates_.push_back(base);

    for (const CellPosition t :
         query(p, ar[kAttackRange], ar[kAttackRange + 1], ar[kAttackRange + 2], true, true)) {
      const std::int64_t j = slot_at(t);
      if (j < 0 || static_cast<std::uint32_t>(j) == acting_ ||
          !Hostile(ar, units_[static_cast<std::size_t>(j)].record)) {
        continue;
      }
      Candidate attack = base;
      attack.kind = kActionAttack;
      attack.target = t;
      candidates_.push_back(attack);
    }

    for (std::size_t s = 0; s < kSkillSlots; ++s) {
      const std::size_t at = SkillAt(s);
      if (ar[at + kSkillPresent] == 0) continue;
      Candidate use = base;
      use.kind = kActionSkill;
      use.skill = static_cast<std::int32_t>(s);
      const std::int32_t splash = ar[at + kSkillSplash];
      // A skill with negative splash has no cell to choose, so it gives one candidate per standing
      // cell.
      if (splash < 0) {
        candidates_.push_back(use);
        continue;
      }
      const std::int32_t kind = ar[at + kSkillKind];
      // With splash 0 only occupied cells are worth trying. With a wider splash an empty cell can
      // be the centre, so all cells in range are listed. The user's own cell is allowed in both
      // cases.
      for (const CellPosition t : query(p, ar[at + kSkillRange], ar[at + kSkillRange + 1],
                                        ar[at + kSkillRange + 2], splash == 0, false)) {
        bool accepted = false;
        if (splash == 0) {
          const std::int64_t j = slot_at(t);
          accepted = j >= 0 && FitsTargetRule(kind, ar, units_[static_cast<std::size_t>(j)].record);
        } else {
          // One fitting unit in the splash is enough to accept the centre. EvaluateCandidate
          // nevertheless applies the skill to every unit found there, whether it fits or not.
          for (const CellPosition u : query(t, splash, 0, 0, true, false)) {
            const std::int64_t j = slot_at(u);
            if (j >= 0 && FitsTargetRule(kind, ar, units_[static_cast<std::size_t>(j)].record)) {
              accepted = true;
              break;
            }
          }
        }
        if (!accepted) continue;
        use.target = t;
        candidates_.push_back(use);
      }
    }
  }
}

// Plays the candidate out on scratch copies and writes its scores per facing, and for moves also
// the preferred facing. The members of the evaluator are only read, so several workers can score
// different candidates at once.
void DCTESLGEvaluator::EvaluateCandidate(Candidate& c, WorkerState& state) const {
  DCTELgclFldMngr& field = *state.field;
  std::vector<SimUnit>& units = state.units;
  units.resize(units_.size());
  for (std::size_t j = 0; j < units_.size(); ++j) {
    const EvaluatorUnit& from = units_[j];
    // Copied anew for each candidate, since the playout before it changed hit points, effects and
    // cells.
    units[j] = {from.record, from.x, from.y, from.facing, false};
  }
  SimUnit& a = units[acting_];
  a.x = c.x;
  a.y = c.y;
  const UnitRecord& ar = a.record;
  const std::uint32_t a_id = IdOf(ar);
  // Step 1.
  for (const SimUnit& u : units) {
    if (!HasId(u.record) || u.x < 0) continue;
    // The field copy is reused as well, so the units the previous candidate moved or turned must
    // be put back before any query.
    field.SetUnitPosition(IdOf(u.record), u.x, u.y);
    field.SetUnitFacing(IdOf(u.record), static_cast<std::uint32_t>(u.facing) + kDirectionUp);
  }
  std::vector<TurnEntry>& order = state.order;
  order.assign(turn_order_.begin(), turn_order_.end());
  const auto slot_at = [&](CellPosition cell) -> std::int64_t {
    for (std::size_t j = 0; j < units.size(); ++j) {
      if (units[j].x >= 0 && HasId(units[j].record) && units[j].x == cell.x &&
          units[j].y == cell.y) {
        return static_cast<std::int64_t>(j);
      }
    }
    return -1;
  };
  // Moves a unit's entry to the place its time gives it.
  const auto reorder = [&](std::uint32_t index, std::int64_t time) {
    const auto it = std::find_if(order.begin(), order.end(),
                                 [index](const TurnEntry& e) { return e.index == index; });
    // An entry whose time is unchanged stays put. Otherwise it is reinserted by time and then by
    // index, the order in which ListCandidates left the list.
    if (it == order.end() || it->time == time) return;
    order.erase(it);
    const auto place = std::find_if(order.begin(), order.end(), [&](const TurnEntry& e) {
      return e.time > time || (e.time == time && e.index > index);
    });
    order.insert(place, {index, time});
  };

  // Step 2: the action.
  std::int64_t s = 0;
  std::int64_t time = c.move_time;
  std::int32_t action_facing = -1;
  const bool moved = c.move_cost != 0;
  const auto kill_bonus = [](std::int64_t before, std::int64_t after) {
    // True only for the blow that takes hit points from at least 1 to below 1, so hitting a unit
    // that has already fallen earns no second bonus.
    return before >= 1 && after < 1;
  };
  if (c.kind == kActionMove) {
    time = SaturatingAdd(time, ar[kWaitTime]);
    s = ar[kWaitScore];
  } else if (c.kind == kActionAttack) {
    const std::int64_t d = slot_at(c.target);
    if (d >= 0) {
      SimUnit& defender = units[static_cast<std::size_t>(d)];
      std::int64_t amount = Damage(ar, ar[kAttackType], &ar[kAttackPower], defender.record,
                                   RearToward(field, IdOf(defender.record), c.x, c.y));
      const std::int64_t before = defender.record[kHitPoints];
      // Damage beyond the remaining hit points earns nothing: 50 against 30 left counts as 30 and
      // leaves 0.
      amount = std::min(amount, std::max<std::int64_t>(before, 0));
      defender.record[kHitPoints] = ToScore(before - amount);
      s = Scored(ar, kAttackScore, amount, kill_bonus(before, before - amount));
    }
    time = SaturatingAdd(time, SaturatingAdd(ar[kAttackTime], moved ? ar[kAttackMovedTime] : 0));
    action_facing =
        static_cast<std::int32_t>(field.DirectionBetween(c.target.x, c.target.y, c.x, c.y)) -
        static_cast<std::int32_t>(kDirectionUp);
  } else if (c.kind == kActionSkill && c.skill >= 0 &&
             static_cast<std::size_t>(c.skill) < kSkillSlots) {
    const std::size_t at = SkillAt(static_cast<std::size_t>(c.skill));
    const std::int32_t kind = ar[at + kSkillKind];
    const std::int32_t splash = ar[at + kSkillSplash];
    if (splash < 0) {
      s = ar[kAttackScore];
    } else {
      std::vector<std::size_t> affected;
      if (splash == 0) {
        const std::int64_t j = slot_at(c.target);
        if (j >= 0) affected.push_back(static_cast<std::size_t>(j));
      } else {
        AreaQuery q;
        q.x = c.target.x;
        q.y = c.target.y;
        q.range = splash;
        q.only_units = true;
        q.exclude_origin = false;
        AreaCells area;
        field.QueryArea(area, q);
        for (const CellPosition cell : area.cells) {
          const std::int64_t j = slot_at(cell);
          // Collected before any effect is applied, without regard to side; the score row chosen
          // below accounts for allies caught in the splash.
          if (j >= 0) affected.push_back(static_cast<std::size_t>(j));
        }
      }
      const std::int32_t effect = ar[at + kSkillEffect];
      const bool effect_valid = effect >= 0 && effect < static_cast<std::int32_t>(kEffectSlots);
      for (const std::size_t j : affected) {
        SimUnit& u = units[j];
        std::int64_t rear = kFactorOne;
        if (kind == kSkillDamage) {
          // The unit on the target cell is struck from the user's cell, the others in the splash
          // from the centre, so the two can have different rear factors.
          const bool on_target = u.x == c.target.x && u.y == c.target.y;
          rear = on_target ? RearToward(field, IdOf(u.record), c.x, c.y)
                           : RearToward(field, IdOf(u.record), c.target.x, c.target.y);
        }
        const std::size_t row = Allied(ar, u.record) ? kSkillAllyScore : kSkillEnemyScore;
        std::int64_t amount =
            Damage(ar, ar[at + kSkillType], &ar[at + kSkillPower], u.record, rear);
        switch (kind) {
          case kSkillDamage: {
            const std::int64_t before = u.record[kHitPoints];
            amount = std::min(amount, std::max<std::int64_t>(before, 0));
            u.record[kHitPoints] = ToScore(before - amount);
            s = SaturatingAdd(s, Scored(ar, at + row, amount, kill_bonus(before, before - amount)));
            break;
          }
          case kSkillHeal: {
            // With 90 of 100 hit points a heal of 25 is cut to 10, and only those 10 are scored.
            const std::int64_t room = std::max<std::int64_t>(
                0, std::int64_t{u.record[kMaxHitPoints]} - u.record[kHitPoints]);
            amount = std::min(amount, room);
            u.record[kHitPoints] = ToScore(u.record[kHitPoints] + amount);
            s = SaturatingAdd(s, Scored(ar, at + row, amount, false));
            break;
          }
          case kSkillReduce:
            if (effect_valid) {
              std::int32_t& duration =
                  u.record[unit_words::kEffectDurations + static_cast<std::size_t>(effect)];
              // Here the amount is taken off the effect's duration, no further than to zero: 5
              // against a remaining 3 counts as 3.
              amount = std::min(amount, std::max<std::int64_t>(duration, 0));
              duration = ToScore(duration - amount);
              s = SaturatingAdd(s, Scored(ar, at + row, amount, false));
            }
            break;
          case kSkillApply:
          case kSkillApplyToEnemy:
            if (effect_valid) {
              const auto e = static_cast<std::size_t>(effect);
              // Replaces what the effect slot held instead of adding to it.
              u.record[unit_words::kEffectDurations + e] = ar[at + kSkillDuration];
              u.record[unit_words::kEffectAmounts + e] = static_cast<std::int32_t>(amount);
              s = SaturatingAdd(s, Scored(ar, at + row, amount, false));
            }
            break;
          default:
            break;
        }
        // Effects 8 and 9 are the ones GetStatPair nets into speed, so a change to them moves the
        // unit in the turn order.
        const bool timing = effect == 8 || effect == 9 || effect == 31;
        if (kind >= kSkillReduce && kind <= kSkillApplyToEnemy && effect_valid && timing &&
            j != acting_) {
          StatPair speed;
          GetStatPair(speed, kStatSpeed, u.record, u.record);
          // A delay of 100, net speed of 30 and next time of 20 put the turn at 90. The acting
          // unit is left out because it has no entry to move; its speed is counted in step 5.
          const std::int64_t next = std::max<std::int64_t>(
              0, std::int64_t{u.record[kDelay]} - speed.a + u.record[kNextTime]);
          reorder(static_cast<std::uint32_t>(j), next);
        }
      }
    }
    time = SaturatingAdd(time,
                         SaturatingAdd(ar[at + kSkillTime], moved ? ar[at + kSkillMovedTime] : 0));
    action_facing =
        static_cast<std::int32_t>(field.DirectionBetween(c.target.x, c.target.y, c.x, c.y)) -
        static_cast<std::int32_t>(kDirectionUp);
  }

  // Steps 3 and 4.
  s = SaturatingAdd(s, SaturatingMul(ar[kScorePerCost], c.move_cost));
  if (c.target_move_cost >= 1) {
    s = SaturatingAdd(s, SaturatingMul(ar[kTargetCostScore], c.target_move_cost));
  } else if (c.target_move_cost < 0) {
    // A target without a route to the cell is treated as if it were width plus height away, for
    // example 35 on a 20 by 15 grid.
    s = SaturatingAdd(s, SaturatingMul(ar[kTargetCostScore], std::int64_t{width_} + height_));
  }
  bool follow_up = false;
  if (c.on_route != 0) {
    const std::int64_t cost = c.move_cost;
    // The squared cost favours getting further along the route: 2 per cost, base 5 and cost 4 give
    // 2 * 16 + 5 = 37.
    s = SaturatingAdd(s,
                      SaturatingAdd(SaturatingMul(ar[kRoutePerCost], cost * cost), ar[kRouteBase]));
    follow_up = c.kind == kActionMove && ar[kAttackRange] == 1;
  }

  // Step 5.
  a.record[kNextTime] = ToScore(time);
  StatPair speed;
  // This reads the simulated record, so a speed effect the unit has just put on itself already
  // changes its next turn.
  GetStatPair(speed, kStatSpeed, ar, ar);
  const std::int64_t next_turn = SaturatingAdd(SaturatingAdd(time, ar[kDelay]), -speed.a);
  std::array<std::int64_t, 4> hit_points;
  // Hit points are tracked per facing, because rear factors differ and an attack may kill in one
  // facing and not in another.
  hit_points.fill(ar[kHitPoints]);
  std::array<std::int64_t, 4> threat{};
  // The facings scored: all four for a move only, else the facing of the action.
  std::array<bool, 4> scored{};
  if (c.kind == kActionMove) {
    scored.fill(true);
  } else if (action_facing >= 0 && action_facing < 4) {
    // An action facing outside 0-3 marks nothing, and the candidate's scores then stay untouched.
    scored[static_cast<std::size_t>(action_facing)] = true;
  }
  const std::int32_t only_facing = c.kind == kActionMove ? -1 : action_facing;
  const std::int32_t target = target_;

  // Step 6: the others act until the acting unit comes up again.
  for (std::size_t k = 0; k < order.size(); ++k) {
    // Taken by value, because the insertion further down can reallocate the list. That insertion
    // is also why the loop reads the size afresh each time round.
    const TurnEntry entry = order[k];
    SimUnit& o = units[entry.index];
    if (o.record[kHitPoints] < 1) continue;
    // The list is sorted by time, so the first entry after the acting unit's next turn ends the
    // playout. At equal times a lower index still acts first.
    if (entry.time > next_turn || (entry.time == next_turn && entry.index > acting_)) break;
    const UnitRecord& orec = o.record;
    const EvaluatorUnit& stored = units_[entry.index];
    if (Hostile(ar, orec)) {
      struct Attack {
        std::size_t pattern;
        const std::uint32_t* entry;
        std::array<std::int32_t, 4> sides;
      };
      std::vector<Attack> damaging;
      std::vector<std::size_t> effects;
      const std::size_t table = o.moved ? 1 : 0;
      for (std::size_t p = 0; p < kUnitPatterns; ++p) {
        // The tables built at loading answer whether this enemy reaches the cell, which spares a
        // search per candidate.
        const std::uint32_t* e = EntryAt(stored.threats[p][table], width_, c.x, c.y);
        if (e == nullptr || e[0] == 0) continue;
        if (p == 0) {
          damaging.push_back({p, e, {-1, -1, -1, -1}});
          continue;
        }
        const std::size_t at = SkillAt(p - 1);
        if (orec[at + kSkillKind] == kSkillDamage) damaging.push_back({p, e, {-1, -1, -1, -1}});
        if (orec[at + kSkillKind] == kSkillApplyToEnemy) effects.push_back(p);
      }
      for (Attack& attack : damaging) {
        SideCounts(attack.sides, std::span<const std::uint32_t, 7>(attack.entry, 7), only_facing,
                   field);
      }
      // An enemy that had to move first counts with the acting unit's own percentage, or with the
      // evaluator's setting when that is zero. At 50, a threat score of -40 becomes -20.
      const std::int64_t weight =
          !o.moved ? 100
                   : (ar[kMovedEnemyWeight] != 0 ? ar[kMovedEnemyWeight] : moved_enemy_weight_);
      std::vector<std::pair<std::size_t, std::int32_t>> applied;
      for (std::int32_t f = 0; f < 4; ++f) {
        const auto fi = static_cast<std::size_t>(f);
        if (!scored[fi]) continue;
        // The rear angle and the relative neighbour below are both judged by the facing stored in
        // the field, so it has to be set before they are asked.
        field.SetUnitFacing(a_id, static_cast<std::uint32_t>(f) + kDirectionUp);
        for (const Attack& attack : damaging) {
          std::int64_t rear = kFactorOne;
          CellPosition from;
          if (attack.sides[fi] >= 0 &&
              field.GetNeighbourOfUnit(from, a_id, static_cast<std::uint32_t>(attack.sides[fi]),
                                       true) == 0) {
            // The side is relative to the facing, so it is first turned into the neighbouring cell
            // the attack comes from. When no side is known the factor stays 1.0.
            rear = RearToward(field, a_id, from.x, from.y);
          }
          std::int64_t amount = 0;
          std::size_t weights = kBasicThreatWeights;
          if (attack.pattern == 0) {
            amount = Damage(orec, orec[kAttackType], &orec[kAttackPower], ar, rear);
          } else {
            const std::size_t at = SkillAt(attack.pattern - 1);
            amount = Damage(orec, orec[at + kSkillType], &orec[at + kSkillPower], ar, rear);
            weights = kSkillThreatWeights;
          }
          const std::int64_t before = hit_points[fi];
          // Every damaging pattern that covers the cell is counted, not just the strongest. The
          // amount isn't capped, so hit points may go negative, but the kill bonus comes only with
          // the attack that crosses zero.
          hit_points[fi] = SaturatingAdd(before, -amount);
          threat[fi] = SaturatingAdd(
              threat[fi],
              Percent(Scored(ar, weights, amount, kill_bonus(before, hit_points[fi])), weight));
        }
        for (const std::size_t p : effects) {
          const std::size_t at = SkillAt(p - 1);
          const std::int64_t amount =
              Damage(orec, orec[at + kSkillType], &orec[at + kSkillPower], ar, kFactorOne);
          threat[fi] = SaturatingAdd(
              threat[fi], Percent(Scored(ar, kEffectThreatWeights, amount, false), weight));
          applied.push_back({at, static_cast<std::int32_t>(amount)});
        }
      }
      // Written only after all facings are done. Applied inside the loop, an effect would change
      // the defence that later facings are scored with. Repeated entries for one pattern hold the
      // same amount, as the rear factor isn't used.
      for (const auto& [at, amount] : applied) {
        const std::int32_t effect = orec[at + kSkillEffect];
        if (effect < 0 || effect >= static_cast<std::int32_t>(kEffectSlots)) continue;
        a.record[unit_words::kEffectDurations + static_cast<std::size_t>(effect)] =
            orec[at + kSkillDuration];
        a.record[unit_words::kEffectAmounts + static_cast<std::size_t>(effect)] = amount;
      }
      const bool hits = !damaging.empty() || !effects.empty();
      // An enemy that reaches nothing spends this turn moving and gets a second entry, where its
      // other threat tables apply. The moved flag prevents a third.
      if (!hits && !o.moved) {
        const std::int64_t move_time =
            SaturatingAdd(SaturatingMul(std::int64_t{orec[kMove]} * 3 / 4, orec[kMoveTimePerCost]),
                          orec[kMoveTimeBase]);
        const std::int64_t again = SaturatingAdd(entry.time, move_time);
        const auto place =
            std::find_if(order.begin() + static_cast<std::ptrdiff_t>(k) + 1, order.end(),
                         [again](const TurnEntry& e) { return e.time > again; });
        order.insert(place, {entry.index, again});
        o.moved = true;
        const std::int32_t its_target = orec[kTarget];
        if (its_target >= 0 && static_cast<std::size_t>(its_target) < units_.size()) {
          o.x = stored.step.x;
          o.y = stored.step.y;
          field.SetUnitPosition(IdOf(orec), o.x, o.y);
        }
      }
      // Set by the first enemy in turn order that can damage the unit here; later ones find it
      // filled in. EvaluateUnit turns it into the bonus of 2.
      if (c.kind == kActionMove && c.preferred_facing < 0 && !damaging.empty()) {
        std::array<std::int32_t, 4> arriving{};
        for (const Attack& attack : damaging) {
          for (std::size_t d = 0; d < 4; ++d) arriving[d] += attack.entry[1 + d] != 0 ? 1 : 0;
        }
        const std::int32_t most = *std::max_element(arriving.begin(), arriving.end());
        const auto tied = std::count(arriving.begin(), arriving.end(), most);
        std::int32_t chosen = -1;
        for (std::int32_t d = 0; d < 4; ++d) {
          if (arriving[static_cast<std::size_t>(d)] == most) chosen = d;
        }
        // On a tie the last direction was chosen above, but the enemy's own direction is preferred
        // if it is among the tied ones. Counts 1, 0, 1, 0 choose 2, or 0 when the enemy stands
        // towards 0.
        if (tied > 1) {
          const std::int32_t toward =
              static_cast<std::int32_t>(field.DirectionBetween(o.x, o.y, c.x, c.y)) -
              static_cast<std::int32_t>(kDirectionUp);
          if (toward >= 0 && toward < 4 && arriving[static_cast<std::size_t>(toward)] == most) {
            chosen = toward;
          }
        }
        c.preferred_facing = chosen;
      }
    } else if (Allied(ar, orec) && target >= 0) {
      SimUnit& t = units[static_cast<std::size_t>(target)];
      // An ally contributes its basic attack from where it stands, looked up at the target's
      // present cell, which may have changed if the target moved earlier in the playout.
      const std::uint32_t* e = EntryAt(stored.threats[0][0], width_, t.x, t.y);
      if (e != nullptr && e[0] != 0) {
        std::array<std::int32_t, 4> sides{-1, -1, -1, -1};
        SideCounts(sides, std::span<const std::uint32_t, 7>(e, 7), t.facing, field);
        std::int64_t rear = kFactorOne;
        CellPosition from;
        const std::int32_t side =
            t.facing >= 0 && t.facing < 4 ? sides[static_cast<std::size_t>(t.facing)] : -1;
        if (side >= 0 && field.GetNeighbourOfUnit(from, IdOf(t.record),
                                                  static_cast<std::uint32_t>(side), true) == 0) {
          rear = RearToward(field, IdOf(t.record), from.x, from.y);
        }
        const std::int64_t before = t.record[kHitPoints];
        std::int64_t amount = Damage(orec, orec[kAttackType], &orec[kAttackPower], t.record, rear);
        amount = std::min(amount, std::max<std::int64_t>(before, 0));
        t.record[kHitPoints] = ToScore(before - amount);
        // The ally's damage is scored with the acting unit's own attack words, and the lowered hit
        // points carry over to later allies and the follow-up.
        s = SaturatingAdd(s, Scored(ar, kAttackScore, amount, kill_bonus(before, before - amount)));
      }
    }
  }

  // Step 7: the melee follow-up on the target.
  if (follow_up && target >= 0) {
    const SimUnit& t = units[static_cast<std::size_t>(target)];
    MoveRangeRequest range;
    range.max_climb = ar[kMaxClimb];
    range.move = ar[kMove];
    range.mark_units = true;
    // Searched again from the candidate's cell, where step 1 put the unit, with the other units
    // where the playout has left them.
    field.ComputeMoveRange(a_id, range);
    std::int32_t steps[5];
    CellPosition around[4];
    if (field.GetNeighbourSteps(steps, around, a_id, t.x, t.y) == 0) {
      const std::int64_t before = t.record[kHitPoints];
      bool any = false;
      std::int64_t best = 0;
      for (std::size_t k = 0; k < 4; ++k) {
        if (steps[k] < 0) continue;
        std::int64_t amount = Damage(ar, ar[kAttackType], &ar[kAttackPower], t.record,
                                     RearToward(field, IdOf(t.record), around[k].x, around[k].y));
        amount = std::min(amount, std::max<std::int64_t>(before, 0));
        const std::int64_t score =
            Scored(ar, kAttackScore, amount, kill_bonus(before, before - amount));
        // The flag separates "no neighbour reachable" from a best score that is zero or negative.
        if (!any || score > best) best = score;
        any = true;
      }
      if (any) s = SaturatingAdd(s, Percent(best, follow_up_weight_));
    }
  }

  // Step 8.
  for (std::size_t f = 0; f < 4; ++f) {
    // The action's score is shared by the facings and the threat is not: 40 with threats of -10
    // and -30 gives 30 and 10.
    if (scored[f]) c.scores[f] = ToScore(SaturatingAdd(threat[f], s));
  }
}

// Returns the stored record with the target chosen last. Damage and effects from the playouts do
// not show, because they happen on copies.
std::uint32_t DCTESLGEvaluator::ReadUnit(UnitRecord& out, std::uint32_t index) const {
  if (index >= units_.size()) return evaluator_codes::kBadIndex;
  out = units_[index].record;
  return evaluator_codes::kOk;
}

std::uint32_t DCTESLGEvaluator::SetGroupCount(std::int32_t count) {
  // A count below 1 is refused and the old one kept, since ChooseTargetIn divides by it.
  if (count < 1) return evaluator_codes::kBadCount;
  group_count_ = count;
  return evaluator_codes::kOk;
}

}  // namespace kve

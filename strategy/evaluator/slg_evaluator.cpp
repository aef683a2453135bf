#include "strategy/evaluator/slg_evaluator.h"

#include <algorithm>

namespace kve {
namespace {

// Words of a unit record and of its skill slots.
constexpr std::size_t kUnitId = 0;
constexpr std::size_t kSides = 1;
constexpr std::size_t kTarget = 3;
constexpr std::size_t kMaxClimb = 141;
constexpr std::size_t kMove = 142;
constexpr std::size_t kAttackRange = 149;
constexpr std::size_t kFirstSkill = 173;
constexpr std::size_t kSkillWords = 22;
constexpr std::size_t kSkillPresent = 0;
constexpr std::size_t kSkillKind = 1;
constexpr std::size_t kSkillRange = 10;
constexpr std::size_t kSkillSplash = 13;

AttackPattern PatternAt(const UnitRecord& record, std::size_t kind_word, std::size_t range_word,
                        std::size_t splash_word) {
  AttackPattern pattern;
  pattern.kind = kind_word == 0 ? 0 : static_cast<std::uint32_t>(record[kind_word]);
  pattern.range = static_cast<std::uint32_t>(record[range_word]);
  pattern.height_factor = static_cast<std::uint32_t>(record[range_word + 1]);
  pattern.arc_height = static_cast<std::uint32_t>(record[range_word + 2]);
  pattern.splash_radius = splash_word == 0 ? 0 : static_cast<std::uint32_t>(record[splash_word]);
  return pattern;
}

}  // namespace

std::uint32_t DCTESLGEvaluator::LoadField(const DCTELgclFldMngr* manager) {
  field_ = manager != nullptr ? manager->CloneFieldManager() : nullptr;
  return evaluator_codes::kOk;
}

std::uint32_t DCTESLGEvaluator::LoadUnits(const DCTELgclFldMngr* manager, std::uint32_t count,
                                          std::span<const UnitRecord> records) {
  if (manager != nullptr && (count < 1 || count > kMaxEvaluatorUnits || records.size() < count)) {
    return evaluator_codes::kBadCount;
  }
  units_.clear();
  field_.reset();
  if (manager == nullptr) return evaluator_codes::kOk;
  LoadField(manager);
  units_.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) LoadUnit(i, records[i], true);
  return evaluator_codes::kOk;
}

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
    slot.x = -1;
    for (auto& tables : slot.threats) tables = {};
    return evaluator_codes::kOk;
  }
  slot.x = cell.x;
  slot.y = cell.y;
  slot.facing = static_cast<std::int32_t>(facing) - 2;
  if (!rebuild) return evaluator_codes::kOk;

  std::array<AttackPattern, kUnitPatterns> patterns;
  std::array<bool, kUnitPatterns> present{};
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
      if (present[p]) field_->GetThreatTable(slot.threats[p][t], id, patterns[p], t == 1);
    }
  }
  return evaluator_codes::kOk;
}

bool DCTESLGEvaluator::AreEnemies(const EvaluatorUnit& a, const EvaluatorUnit& b) {
  return b.record[kUnitId] != 0 && (a.record[kSides] & b.record[kSides]) == 0;
}

void DCTESLGEvaluator::FindApproaches(std::uint32_t index, std::vector<std::int32_t>& costs,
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
  if (r.record[kAttackRange] == 1) {
    for (std::size_t j = 0; j < count; ++j) {
      if (costs[j] != -1) continue;
      std::int32_t steps[5];
      CellPosition around[4];
      if (field_->GetNeighbourSteps(steps, around, id, units_[j].x, units_[j].y) != 0) continue;
      for (std::size_t k = 0; k < 4; ++k) {
        std::int32_t cost = 0;
        if (steps[k] < 0 || field_->GetMoveCost(cost, id, around[k].x, around[k].y) != 0) continue;
        if (costs[j] == -1 || cost < costs[j]) {
          costs[j] = cost;
          cells[j] = around[k];
        }
      }
    }
    return;
  }
  std::vector<CellPosition> reachable;
  if (field_->ListReachable(reachable, id, true) != 0) return;
  for (const CellPosition& from : reachable) {
    if (unassigned == 0) break;
    std::int32_t cost = 0;
    field_->GetMoveCost(cost, id, from.x, from.y);
    AreaQuery query;
    query.x = from.x;
    query.y = from.y;
    query.range = r.record[kAttackRange];
    query.height_factor = r.record[kAttackRange + 1];
    query.arc_height = r.record[kAttackRange + 2];
    query.only_units = true;
    query.ignore_units = true;
    AreaCells area;
    if (field_->QueryArea(area, query) != 0) continue;
    for (const CellPosition& hit : area.cells) {
      for (std::size_t j = 0; j < count; ++j) {
        if (costs[j] != -1 || units_[j].x != hit.x || units_[j].y != hit.y) continue;
        costs[j] = cost;
        cells[j] = from;
        --unassigned;
      }
    }
  }
}

std::uint32_t DCTESLGEvaluator::ChooseTarget(std::uint32_t index) {
  if (index >= units_.size() || units_[index].x < 0 || field_ == nullptr) {
    return evaluator_codes::kBadIndex;
  }
  EvaluatorUnit& r = units_[index];
  const auto id = static_cast<std::uint32_t>(r.record[kUnitId]);
  MoveRangeRequest unlimited;
  unlimited.max_climb = r.record[kMaxClimb];
  unlimited.mark_units = false;
  field_->ComputeMoveRange(id, unlimited);
  std::vector<std::int32_t> d;
  std::vector<CellPosition> c;
  FindApproaches(index, d, c);

  const std::int64_t groups = group_count_;
  const std::int64_t own = r.record[unit_words::kGroup];
  const auto group_of = [&](std::size_t j) {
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
      const bool keep =
          (!favoured(j) || (favoured(b) && db < 2 * dj)) &&
          (favoured(j) || disfavoured(j) || (!disfavoured(b) && (!neutral(b) || db < 2 * dj)));
      take = !keep;
    } else {
      take = dj < db + move && ((favoured(j) && !favoured(b)) || (neutral(j) && disfavoured(b)));
    }
    if (take) best = static_cast<std::int64_t>(j);
  }
  r.record[kTarget] = static_cast<std::int32_t>(best);
  r.destination = best < 0 ? CellPosition{-1, -1} : c[static_cast<std::size_t>(best)];
  r.step = {r.x, r.y};
  if (best < 0) return evaluator_codes::kOk;
  std::vector<CellPosition> route;
  std::int32_t steps = 0;
  if (field_->GetRouteCells(&route, steps, id, r.destination.x, r.destination.y) != 0) {
    return evaluator_codes::kOk;
  }
  for (const CellPosition& cell : route) {
    std::int32_t cost = 0;
    if (field_->GetMoveCost(cost, id, cell.x, cell.y) == 0 && cost <= move) r.step = cell;
  }
  return evaluator_codes::kOk;
}

std::uint32_t DCTESLGEvaluator::ReadUnit(UnitRecord& out, std::uint32_t index) const {
  if (index >= units_.size()) return evaluator_codes::kBadIndex;
  out = units_[index].record;
  return evaluator_codes::kOk;
}

std::uint32_t DCTESLGEvaluator::SetGroupCount(std::int32_t count) {
  if (count < 1) return evaluator_codes::kBadCount;
  group_count_ = count;
  return evaluator_codes::kOk;
}

}  // namespace kve

#include "strategy/evaluator/slg_evaluator.h"

namespace kve {
namespace {

// Words of a unit record and of its skill slots.
constexpr std::size_t kUnitId = 0;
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

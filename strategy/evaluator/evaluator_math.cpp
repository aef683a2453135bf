/*
 * Works out attack amounts in saturating 64-bit arithmetic and narrows them to 32 bits only at the
 * end. GetStatPair nets active effects into a bonus and a reduction, which the caller hands to
 * ComputeDamage along with the 16.16 factors of RearFactor and GroupFactor. SideCounts stands
 * apart and reads a threat table entry. No state is kept between calls.
 */
#include "strategy/evaluator/evaluator_math.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace kve {
namespace {

// Both factors are 16.16; the product of the two shifts right by 32. A product past 64 bits
// is far past 32 bits once shifted, so saturating it loses nothing.
std::int64_t ApplyFactors(std::int64_t sum, std::int64_t rear_factor, std::int64_t group_factor) {
  // With factors 2.0 and 1.5 a sum of 100 gives 300.
  return SaturatingMul(sum, SaturatingMul(rear_factor, group_factor)) >> 32;
}

}  // namespace

std::int64_t ActiveEffect(const UnitRecord& unit, std::int64_t slot) {
  if (slot < 0 || slot >= kEffectSlots) return 0;
  const auto index = static_cast<std::size_t>(slot);
  if (unit[unit_words::kEffectDurations + index] < 1) return 0;
  return unit[unit_words::kEffectAmounts + index];
}

std::uint32_t GetStatPair(StatPair& out, std::uint32_t type, const UnitRecord& attacker,
                          const UnitRecord& defender) {
  // Cleared before the type is checked, so a caller that ignores kBadType still works with zeros.
  out = {};
  switch (type) {
    case kStatPhysical:
      out.a = ActiveEffect(attacker, 0) - ActiveEffect(attacker, 1);
      out.b = ActiveEffect(defender, 2) - ActiveEffect(defender, 3);
      return evaluator_codes::kOk;
    case kStatMagical:
      out.a = ActiveEffect(attacker, 4) - ActiveEffect(attacker, 5);
      out.b = ActiveEffect(defender, 6) - ActiveEffect(defender, 7);
      return evaluator_codes::kOk;
    case kStatPower:
      out.a = ActiveEffect(attacker, 4) - ActiveEffect(attacker, 5);
      return evaluator_codes::kOk;
    case kStatSpeed:
      out.a = ActiveEffect(attacker, 8) - ActiveEffect(attacker, 9);
      return evaluator_codes::kOk;
    default:
      return evaluator_codes::kBadType;
  }
}

std::uint32_t ComputeDamage(std::int32_t& amount, std::uint32_t type, const UnitRecord& attacker,
                            std::span<const std::int32_t, 4> power, std::int64_t a,
                            const UnitRecord& defender, std::int64_t b, std::int64_t group_factor,
                            std::int64_t rear_factor) {
  amount = 0;
  std::int64_t sum = 0;
  if (type == 0 || type == 1) {
    const std::size_t block = type == 0 ? unit_words::kPhysicalBlock : unit_words::kMagicalBlock;
    for (std::size_t i = 0; i < 4; ++i) {
      // Each component: attack multiplier, attack power, defence divisor, defence reduction.
      const std::size_t at = block + 4 * i;
      // Multiplier 3, attack power 20, power 5, bonus 5, divisor 2 and reduction 10 give (20 + 5 +
      // 5) * 3 / 2 - 10 = 35.
      const std::int64_t strength = SaturatingAdd(attacker[at + 1] + std::int64_t{power[i]}, a);
      // The floor of 1 prevents a division by zero and a sign flip.
      const std::int64_t divisor = std::max<std::int64_t>(1, defender[at + 2]);
      const std::int64_t reduction = SaturatingAdd(defender[at + 3], b);
      const std::int64_t term =
          SaturatingAdd(SaturatingMul(strength, attacker[at]) / divisor, -reduction);
      // A component outweighed by its reduction counts as zero instead of eating into the others.
      sum = SaturatingAdd(sum, std::max<std::int64_t>(0, term));
    }
  } else if (type == 2) {
    for (std::size_t i = 0; i < 4; ++i) {
      const std::size_t at = unit_words::kPhysicalBlock + 4 * i;
      // No defence, multiplier or floor applies here, so the total can be negative, and the bonus
      // enters four times.
      sum = SaturatingAdd(sum, SaturatingAdd(attacker[at + 1] + std::int64_t{power[i]}, a));
    }
  } else {
    return evaluator_codes::kBadType;
  }
  amount = ToScore(ApplyFactors(sum, rear_factor, group_factor));
  return evaluator_codes::kOk;
}

std::int64_t RearFactor(std::uint32_t angle) {
  constexpr double kSnap = 1.0 / 16384.0;
  // The angle is halved: 180 degrees gives cosine 0 and factor 2.0, while 90 degrees gives cosine
  // 0.7071 and about 1.293.
  double c = std::cos(static_cast<double>(angle) / (180.0 * 65536.0) * std::numbers::pi / 2.0);
  // Snapping keeps rounding error from truncating the end values to one unit less.
  if (std::fabs(c) < kSnap) c = 0.0;
  if (std::fabs(c - 1.0) < kSnap) c = 1.0;
  return static_cast<std::int64_t>(((1.0 - c) * kRearAttackFactor + c) * 65536.0);
}

std::int64_t GroupFactor(std::int32_t attacker_group, std::int32_t defender_group,
                         std::int32_t group_count) {
  if (group_count < 1) return 0;
  if (attacker_group < 0 || attacker_group >= group_count) return 0;
  if (defender_group < 0 || defender_group >= group_count) return 0;
  const std::int64_t next = (std::int64_t{attacker_group} + 1) % group_count;
  const std::int64_t previous = (std::int64_t{attacker_group} + group_count - 1) % group_count;
  // With one or two groups, next and previous coincide, and this test wins.
  if (defender_group == next) return kFactorNextGroup;
  if (defender_group != previous) return kFactorOne;
  return kFactorPreviousGroup;
}

bool SideCounts(std::array<std::int32_t, 4>& sides, std::span<const std::uint32_t, 7> entry,
                std::int32_t only_facing, const DCTELgclFldMngr& field) {
  for (std::int32_t facing = 0; facing < 4; ++facing) {
    if (only_facing >= 0 && facing != only_facing) continue;
    std::uint32_t order[4] = {};
    // Facings without a result keep their old value, so callers preset sides to -1.
    if (field.GetDirectionOrder(order, static_cast<std::uint32_t>(facing), true) != 0) continue;
    for (const std::uint32_t direction : order) {
      // Words 1-4 count the attacks arriving from directions 2-5.
      if (direction < 4 && entry[1 + direction] != 0) {
        sides[static_cast<std::size_t>(facing)] = static_cast<std::int32_t>(direction);
        break;
      }
    }
  }
  return entry[0] != 0;
}

}  // namespace kve

// The arithmetic the strategy evaluator applies to unit records: the statistic pairs that active
// effects give, attack amounts, the factors for attacks from behind and between groups, and the
// side from which a threat table says a unit can be attacked.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <span>

#include "strategy/fields/field_manager.h"

namespace kve {

// The result codes of the evaluator.
namespace evaluator_codes {
inline constexpr std::uint32_t kOk = 0;
inline constexpr std::uint32_t kBadCount = 0x90000002;
inline constexpr std::uint32_t kBadIndex = 0x90000003;
inline constexpr std::uint32_t kNoSkill = 0x90000004;
inline constexpr std::uint32_t kBadType = 0x90000005;
}  // namespace evaluator_codes

// A unit record as a script supplies it: 525 words of 32 bits.
inline constexpr std::size_t kUnitRecordWords = 525;
using UnitRecord = std::array<std::int32_t, kUnitRecordWords>;
static_assert(sizeof(UnitRecord) == 2100);

// Word indices of a unit record.
namespace unit_words {
inline constexpr std::size_t kGroup = 2;
inline constexpr std::size_t kPhysicalBlock = 11;
inline constexpr std::size_t kMagicalBlock = 27;
inline constexpr std::size_t kEffectDurations = 77;
inline constexpr std::size_t kEffectAmounts = 109;
}  // namespace unit_words

inline constexpr std::uint32_t kEffectSlots = 32;

// 16.16 factors.
inline constexpr std::int64_t kFactorOne = 0x10000;
inline constexpr std::int64_t kFactorNextGroup = 0x18000;
inline constexpr std::int64_t kFactorPreviousGroup = 43909;
inline constexpr double kRearAttackFactor = 2.0;

// Statistic types of GetStatPair.
inline constexpr std::uint32_t kStatPhysical = 0;
inline constexpr std::uint32_t kStatMagical = 1;
inline constexpr std::uint32_t kStatPower = 2;
inline constexpr std::uint32_t kStatSpeed = 256;

// 64-bit sums and products that stop at the ends of the range instead of wrapping.
inline std::int64_t SaturatingAdd(std::int64_t x, std::int64_t y) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(x, y, &sum)) return sum;
  return y > 0 ? std::numeric_limits<std::int64_t>::max()
               : std::numeric_limits<std::int64_t>::min();
}

inline std::int64_t SaturatingMul(std::int64_t x, std::int64_t y) {
  std::int64_t product = 0;
  if (!__builtin_mul_overflow(x, y, &product)) return product;
  return (x < 0) != (y < 0) ? std::numeric_limits<std::int64_t>::min()
                            : std::numeric_limits<std::int64_t>::max();
}

// An amount or score in 32 bits, leaving out 0x80000000, which marks an unscored facing.
inline std::int32_t ToScore(std::int64_t value) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(value, std::int64_t{std::numeric_limits<std::int32_t>::min()} + 1,
                               std::numeric_limits<std::int32_t>::max()));
}

struct StatPair {
  std::int64_t a = 0;
  std::int64_t b = 0;
};

// The amount of effect slot e while its duration lasts, else 0; slots outside 0-31 give 0.
std::int64_t ActiveEffect(const UnitRecord& unit, std::int64_t slot);

// The attacker's bonus a and the defender's reduction b for a damage type (speed for 256; b stays
// 0 for the power sum and for speed).
std::uint32_t GetStatPair(StatPair& out, std::uint32_t type, const UnitRecord& attacker,
                          const UnitRecord& defender);

// The amount of an attack of the given damage type, saturated to 32 bits and never 0x80000000.
std::uint32_t ComputeDamage(std::int32_t& amount, std::uint32_t type, const UnitRecord& attacker,
                            std::span<const std::int32_t, 4> power, std::int64_t a,
                            const UnitRecord& defender, std::int64_t b, std::int64_t group_factor,
                            std::int64_t rear_factor);

// The 16.16 factor for an attack that arrives at the given angle (16.16 degrees) from the
// defender's facing: 1.0 from the front, 2.0 from behind.
std::int64_t RearFactor(std::uint32_t angle);

// The 16.16 factor for an attack of one group on another; 0 when either is outside the groups.
std::int64_t GroupFactor(std::int32_t attacker_group, std::int32_t defender_group,
                         std::int32_t group_count);

// Whether the threat entry (seven words of a cell) is hit; for each facing (only `only_facing`
// when it is 0-3) sets sides[f] to the first relative direction, in the order back, left,
// right, front, from which the entry counts an attack.
bool SideCounts(std::array<std::int32_t, 4>& sides, std::span<const std::uint32_t, 7> entry,
                std::int32_t only_facing, const DCTELgclFldMngr& field);

}  // namespace kve

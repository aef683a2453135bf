// The evaluator's arithmetic on unit records, worked out by hand.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>

#include "strategy/evaluator/evaluator_math.h"
#include "strategy/fields/grid_field_manager.h"

namespace kve {
namespace {

constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();

// An effect is an amount and a duration kept in two parallel runs of words under the same slot
// number. The amount counts only while the duration is above 0.
void SetEffect(UnitRecord& unit, std::size_t slot, std::int32_t amount, std::int32_t duration) {
  unit[unit_words::kEffectAmounts + slot] = amount;
  unit[unit_words::kEffectDurations + slot] = duration;
}

// Component i of a block: attack multiplier, attack power, defence divisor, defence reduction.
void SetComponent(UnitRecord& unit, std::size_t block, std::size_t i,
                  std::array<std::int32_t, 4> words) {
  // Components lie one after another, four words each, so word w of component i is at block + 4 *
  // i + w.
  for (std::size_t w = 0; w < 4; ++w) unit[block + 4 * i + w] = words[w];
}

// Effects work in pairs of slots, the second taken from the first. Physical a is 5 - 0, as slot 1
// has expired, and b is 4 - 1 = 3; magical b is 6 - 0, and speed is 9 - (-1) = 10.
TEST(EvaluatorMathTest, StatPairsReadOnlyEffectsThatLast) {
  UnitRecord attacker{};
  UnitRecord defender{};
  SetEffect(attacker, 0, 5, 1);
  SetEffect(attacker, 1, 2, 0);  // expired
  SetEffect(defender, 2, 4, 3);
  SetEffect(defender, 3, 1, 1);
  SetEffect(attacker, 4, 7, 1);
  SetEffect(attacker, 5, 3, 2);
  SetEffect(defender, 6, 6, 1);
  SetEffect(defender, 7, 9, -1);  // expired
  SetEffect(attacker, 8, 9, 1);
  SetEffect(attacker, 9, -1, 1);
  SetEffect(defender, 8, 50, 1);  // a defender's speed never counts
  struct Case {
    std::uint32_t type;
    std::uint32_t code;
    std::int64_t a;
    std::int64_t b;
  };
  const Case cases[] = {
      {kStatPhysical, 0, 5, 3},
      {kStatMagical, 0, 4, 6},
      {kStatPower, 0, 4, 0},
      {kStatSpeed, 0, 10, 0},
      {3, evaluator_codes::kBadType, 0, 0},
  };
  for (const Case& c : cases) {
    // Starts at -1 so that the bad type is seen to write zeros rather than leave the pair alone.
    StatPair pair{-1, -1};
    EXPECT_EQ(GetStatPair(pair, c.type, attacker, defender), c.code) << c.type;
    EXPECT_EQ(pair.a, c.a) << c.type;
    EXPECT_EQ(pair.b, c.b) << c.type;
  }
  // Slots -1 and 32 lie just outside the valid range and read as no effect.
  EXPECT_EQ(ActiveEffect(attacker, -1), 0);
  EXPECT_EQ(ActiveEffect(attacker, 32), 0);
}

TEST(EvaluatorMathTest, DamageByTypeWithDefenceAndFactors) {
  UnitRecord attacker{};
  UnitRecord defender{};
  SetComponent(attacker, unit_words::kPhysicalBlock, 0, {2, 10, 0, 0});
  SetComponent(attacker, unit_words::kPhysicalBlock, 1, {1, 5, 0, 0});
  SetComponent(defender, unit_words::kPhysicalBlock, 0, {0, 0, 2, 3});
  SetComponent(defender, unit_words::kPhysicalBlock, 1, {0, 0, 0, 20});  // divisor 0 counts as 1
  SetComponent(attacker, unit_words::kMagicalBlock, 2, {1, 7, 0, 0});
  SetComponent(defender, unit_words::kMagicalBlock, 2, {0, 0, 2, 0});
  // Added to the attack power of the component with the same index before the multiplier is
  // applied.
  const std::array<std::int32_t, 4> power{1, 0, 0, 0};
  struct Case {
    std::uint32_t type;
    std::int64_t a;
    std::int64_t b;
    std::int64_t group;
    std::int64_t rear;
    std::uint32_t code;
    std::int32_t amount;
  };
  // Factors are 16.16 fixed point and are applied to the summed damage: 8 x 1.5 x 2 = 24 in the
  // second case, and a factor of 0 wipes the damage out. Type 2 leaves out the multipliers too:
  // the first component gives 10 + 1 = 11, not 22.
  const Case cases[] = {
      // (10 + 1 + 1) x 2 / 2 - 3 - 1 = 8; (5 + 1) - 20 - 1 < 0 and the empty terms count 0.
      {0, 1, 1, kFactorOne, kFactorOne, 0, 8},
      {0, 1, 1, kFactorNextGroup, 0x20000, 0, 24},
      {0, 1, 1, kFactorPreviousGroup, kFactorOne, 0, 5},  // 8 x 0.67, truncated
      {0, 1, 1, 0, kFactorOne, 0, 0},
      {0, -20, 0, kFactorOne, kFactorOne, 0, 0},  // negative terms count 0
      // 7 / 2 truncates to 3; the first component has no power in this block, only power[0].
      {1, 0, 0, kFactorOne, kFactorOne, 0, 3},
      // The power sum ignores defence: 11 + 5 + 0 + 0 + 4 x 1.
      {2, 1, 1000, kFactorOne, kFactorOne, 0, 20},
      {2, 1, 0, kFactorOne, 0x20000, 0, 40},
      {3, 1, 1, kFactorOne, kFactorOne, evaluator_codes::kBadType, 0},
  };
  for (const Case& c : cases) {
    // A bad type must still write 0, which the -1 makes visible.
    std::int32_t amount = -1;
    EXPECT_EQ(ComputeDamage(amount, c.type, attacker, power, c.a, defender, c.b, c.group, c.rear),
              c.code)
        << c.type << " a " << c.a;
    EXPECT_EQ(amount, c.amount) << c.type << " a " << c.a;
  }
}

// Inputs at the ends of their ranges must clamp, not wrap round to a small or negative score.
TEST(EvaluatorMathTest, HugeDamageSaturatesAndNeverMarksUnscored) {
  UnitRecord attacker{};
  UnitRecord defender{};
  for (std::size_t i = 0; i < 4; ++i) {
    SetComponent(attacker, unit_words::kPhysicalBlock, i, {kMax32, kMax32, 0, 0});
  }
  const std::array<std::int32_t, 4> power{kMax32, kMax32, kMax32, kMax32};
  std::int32_t amount = 0;
  // With a at the 64-bit maximum, adding even 1 to it would overflow, before the multiplier and
  // the two factors raise the result further.
  ASSERT_EQ(ComputeDamage(amount, 0, attacker, power, std::numeric_limits<std::int64_t>::max(),
                          defender, 0, kFactorNextGroup, 0x20000),
            0u);
  EXPECT_EQ(amount, kMax32);
  // Type 2 adds a four times and does not lift a negative sum to 0, so it can reach the lower
  // bound. That bound is one above the smallest 32-bit value, which keeps the smallest value from
  // ever being a computed result here.
  ASSERT_EQ(ComputeDamage(amount, 2, attacker, power, std::numeric_limits<std::int64_t>::min(),
                          defender, 0, kFactorOne, kFactorOne),
            0u);
  EXPECT_EQ(amount, std::numeric_limits<std::int32_t>::min() + 1);
}

TEST(EvaluatorMathTest, RearFactorGrowsFromFrontToBack) {
  struct Case {
    std::uint32_t degrees;
    std::int64_t factor;
  };
  // The values follow 2 - cos(angle / 2) in 16.16 fixed point, truncated. For 90 degrees that is 2
  // - 0.7071 = 1.2929, and 1.2929 x 65536 gives 84731.
  const Case cases[] = {{0, 0x10000}, {45, 70524}, {90, 84731}, {180, 0x20000}};
  // The angle is passed in 16.16 degrees as well.
  for (const Case& c : cases) EXPECT_EQ(RearFactor(c.degrees * 65536), c.factor) << c.degrees;
}

TEST(EvaluatorMathTest, GroupFactorTriesNextThenOtherThenPrevious) {
  struct Case {
    std::int32_t count;
    std::int32_t attacker;
    std::int32_t defender;
    std::int64_t factor;
  };
  // Next and previous wrap round, so of three groups 2 is next to 0. With two groups the other one
  // is both next and previous, and next wins. With a single group the unit's own group is its
  // next, so it gets the next factor and not 1. A group outside 0 to count - 1 gives 0, and so
  // does a count of 0.
  const Case cases[] = {
      {3, 0, 1, kFactorNextGroup},
      {3, 0, 2, kFactorPreviousGroup},
      {3, 0, 0, kFactorOne},
      {3, 2, 0, kFactorNextGroup},
      {3, 1, 0, kFactorPreviousGroup},
      {2, 0, 1, kFactorNextGroup},
      {2, 1, 0, kFactorNextGroup},
      {2, 0, 0, kFactorOne},
      {1, 0, 0, kFactorNextGroup},
      {3, 0, 3, 0},
      {3, -1, 0, 0},
      {3, 3, 0, 0},
      {0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GroupFactor(c.attacker, c.defender, c.count), c.factor)
        << c.count << ": " << c.attacker << " on " << c.defender;
  }
}

TEST(EvaluatorMathTest, SideCountsTakesTheFirstCountedSideBackToFront) {
  const DCTELgclGrdFldMngr field{1};
  // Attacks arrive from directions 2 (relative 0) and 5 (relative 3).
  const std::array<std::uint32_t, 7> hit{1, 2, 0, 0, 1, 0, 0};
  // The -7 marks entries the call did not write.
  std::array<std::int32_t, 4> sides{-7, -7, -7, -7};
  EXPECT_TRUE(SideCounts(sides, hit, -1, field));
  EXPECT_EQ(sides, (std::array<std::int32_t, 4>{3, 0, 3, 0}));

  sides = {-7, -7, -7, -7};
  // Asking for one side writes that entry alone, and the call succeeds even though its count is 0.
  EXPECT_TRUE(SideCounts(sides, hit, 1, field));
  EXPECT_EQ(sides, (std::array<std::int32_t, 4>{-7, 0, -7, -7}));

  const std::array<std::uint32_t, 7> untouched{};
  sides = {-7, -7, -7, -7};
  // With no hits at all the call answers false and leaves the entries untouched.
  EXPECT_FALSE(SideCounts(sides, untouched, -1, field));
  EXPECT_EQ(sides, (std::array<std::int32_t, 4>{-7, -7, -7, -7}));
}

}  // namespace
}  // namespace kve

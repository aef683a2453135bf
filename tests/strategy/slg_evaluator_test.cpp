// Loading a battle map and unit records into the evaluator: the slots, their cells and facings,
// and the threat tables of each unit's attacks.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "strategy/evaluator/slg_evaluator.h"
#include "strategy/fields/grid_field_manager.h"
#include "tests/strategy/field_maps.h"

namespace kve {
namespace {

constexpr const char* kFlat5x5 = "0 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0";

// A melee unit that climbs 1 and moves 1 cell, with one healing skill of range 1.
UnitRecord MeleeRecord(std::uint32_t id) {
  UnitRecord record{};
  record[0] = static_cast<std::int32_t>(id);
  record[141] = 1;
  record[142] = 1;
  record[149] = 1;
  const std::size_t skill = 173 + 22 * 3;
  record[skill] = 1;
  record[skill + 1] = 1;   // heal
  record[skill + 10] = 1;  // range
  return record;
}

std::uint32_t HitAt(const std::vector<std::uint32_t>& table, std::int32_t x, std::int32_t y) {
  return table.at(static_cast<std::size_t>(y * 5 + x) * kThreatWords);
}

class SlgEvaluatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager_ = std::make_unique<DCTELgclGrdFldMngr>(1);
    const testing::TextMap map = testing::ParseMap(kFlat5x5);
    ASSERT_EQ(manager_->SetGrid(map.width, map.height, map.cells), 0u);
    ASSERT_EQ(manager_->CreateUnit(unit_), 0u);
    ASSERT_EQ(manager_->SetUnitPosition(unit_, 2, 2), 0u);
    ASSERT_EQ(manager_->SetUnitFacing(unit_, kDirectionLeft), 0u);
  }

  std::unique_ptr<DCTELgclFldMngr> manager_;
  std::uint32_t unit_ = 0;
  DCTESLGEvaluator evaluator_{1};
};

TEST_F(SlgEvaluatorTest, LoadsSlotsWithCellsFacingsAndThreatTables) {
  UnitRecord unknown = MeleeRecord(unit_ + 100);
  const std::vector<UnitRecord> records{MeleeRecord(unit_), UnitRecord{}, unknown};
  ASSERT_EQ(evaluator_.LoadUnits(manager_.get(), 3, records), 0u);
  // The evaluator keeps its own copy: the script's map may go away.
  manager_.reset();
  ASSERT_EQ(evaluator_.unit_count(), 3u);
  ASSERT_NE(evaluator_.field(), nullptr);

  const EvaluatorUnit& melee = evaluator_.unit(0);
  EXPECT_EQ(melee.x, 2);
  EXPECT_EQ(melee.y, 2);
  EXPECT_EQ(melee.facing, 2);
  // One step, then one cell of reach; the basic attack also has its double-move table.
  const auto& basic = melee.threats[0];
  ASSERT_FALSE(basic[0].empty());
  EXPECT_EQ(HitAt(basic[0], 2, 0), 1u);
  EXPECT_EQ(HitAt(basic[0], 0, 0), 0u);
  ASSERT_FALSE(basic[1].empty());
  // The second table: two moves, then reach; the corner is out of it.
  EXPECT_EQ(HitAt(basic[1], 1, 0), 1u);
  EXPECT_EQ(HitAt(basic[1], 0, 0), 0u);
  // The heal in skill slot 3 has its first table only; absent skills have none.
  EXPECT_EQ(HitAt(melee.threats[1 + 3][0], 2, 0), 1u);
  EXPECT_TRUE(melee.threats[1 + 3][1].empty());
  EXPECT_TRUE(melee.threats[1][0].empty());

  // An empty slot and a unit the map does not know stand nowhere and have no tables.
  for (std::uint32_t i : {1u, 2u}) {
    EXPECT_EQ(evaluator_.unit(i).x, -1) << i;
    for (const auto& tables : evaluator_.unit(i).threats) {
      EXPECT_TRUE(tables[0].empty() && tables[1].empty()) << i;
    }
  }
  UnitRecord back{};
  ASSERT_EQ(evaluator_.ReadUnit(back, 2), 0u);
  EXPECT_EQ(back, unknown);
}

TEST_F(SlgEvaluatorTest, RefusesBadCountsAndIndices) {
  const std::vector<UnitRecord> records(65, MeleeRecord(unit_));
  ASSERT_EQ(evaluator_.LoadUnits(manager_.get(), 1, records), 0u);
  for (std::uint32_t count : {0u, 65u}) {
    EXPECT_EQ(evaluator_.LoadUnits(manager_.get(), count, records), evaluator_codes::kBadCount);
  }
  // A refused count leaves what was loaded.
  EXPECT_EQ(evaluator_.unit_count(), 1u);
  EXPECT_EQ(evaluator_.LoadUnit(1, records[0], true), evaluator_codes::kBadIndex);
  UnitRecord out{};
  EXPECT_EQ(evaluator_.ReadUnit(out, 1), evaluator_codes::kBadIndex);

  // Reloading without rebuilding keeps the tables and takes the new record.
  UnitRecord changed = records[0];
  changed[7] = 42;
  ASSERT_EQ(evaluator_.LoadUnit(0, changed, false), 0u);
  EXPECT_FALSE(evaluator_.unit(0).threats[0][0].empty());
  ASSERT_EQ(evaluator_.ReadUnit(out, 0), 0u);
  EXPECT_EQ(out[7], 42);

  // Without a map, loading only clears.
  EXPECT_EQ(evaluator_.LoadUnits(nullptr, 0, {}), 0u);
  EXPECT_EQ(evaluator_.unit_count(), 0u);
  EXPECT_EQ(evaluator_.field(), nullptr);
}

TEST_F(SlgEvaluatorTest, GroupCountStartsAtOneAndStaysPositive) {
  EXPECT_EQ(evaluator_.group_count(), 1);
  EXPECT_EQ(evaluator_.SetGroupCount(0), evaluator_codes::kBadCount);
  EXPECT_EQ(evaluator_.SetGroupCount(-3), evaluator_codes::kBadCount);
  EXPECT_EQ(evaluator_.group_count(), 1);
  EXPECT_EQ(evaluator_.SetGroupCount(3), 0u);
  EXPECT_EQ(evaluator_.group_count(), 3);
}

// Units on the 5 x 5 map: each entry is {x, y, side bits, group}.
struct Placed {
  std::int32_t x;
  std::int32_t y;
  std::int32_t sides;
  std::int32_t group;
};

class ChooseTargetTest : public ::testing::Test {
 protected:
  // The first unit chooses; it moves `move` cells and attacks at `range`.
  void Load(const std::vector<Placed>& placed, std::int32_t move, std::int32_t range,
            std::int32_t groups) {
    manager_ = std::make_unique<DCTELgclGrdFldMngr>(1);
    const testing::TextMap map = testing::ParseMap(kFlat5x5);
    ASSERT_EQ(manager_->SetGrid(map.width, map.height, map.cells), 0u);
    std::vector<UnitRecord> records;
    for (const Placed& p : placed) {
      std::uint32_t id = 0;
      ASSERT_EQ(manager_->CreateUnit(id), 0u);
      ASSERT_EQ(manager_->SetUnitPosition(id, p.x, p.y), 0u);
      UnitRecord record = MeleeRecord(id);
      record[1] = p.sides;
      record[2] = p.group;
      record[3] = -1;
      records.push_back(record);
    }
    records[0][142] = move;
    records[0][149] = range;
    ASSERT_EQ(evaluator_.SetGroupCount(groups), 0u);
    ASSERT_EQ(
        evaluator_.LoadUnits(manager_.get(), static_cast<std::uint32_t>(records.size()), records),
        0u);
    ASSERT_EQ(evaluator_.ChooseTarget(0), 0u);
  }
  std::int32_t Target() const { return evaluator_.unit(0).record[3]; }

  std::unique_ptr<DCTELgclGrdFldMngr> manager_;
  DCTESLGEvaluator evaluator_{1};
};

TEST_F(ChooseTargetTest, MeleeApproachesTheNearestSideOfAnEnemyOnTheRoute) {
  // An ally nearer than the enemy is no target.
  Load({{0, 2, 1, 0}, {4, 2, 2, 0}, {2, 1, 1, 0}}, 1, 1, 1);
  EXPECT_EQ(Target(), 1);
  EXPECT_EQ(evaluator_.unit(0).destination, (CellPosition{3, 2}));
  EXPECT_EQ(evaluator_.unit(0).step, (CellPosition{1, 2}));
}

TEST_F(ChooseTargetTest, AnEnemyInReachWithoutMovingIsNotChosen) {
  Load({{0, 2, 1, 0}, {0, 1, 2, 0}}, 1, 1, 1);
  EXPECT_EQ(Target(), -1);
  EXPECT_EQ(evaluator_.unit(0).destination, (CellPosition{-1, -1}));
  EXPECT_EQ(evaluator_.unit(0).step, (CellPosition{0, 2}));
}

TEST_F(ChooseTargetTest, RangedReachStopsAtTheFirstCellInRange) {
  Load({{0, 2, 1, 0}, {4, 2, 2, 0}}, 1, 2, 1);
  EXPECT_EQ(Target(), 1);
  EXPECT_EQ(evaluator_.unit(0).destination, (CellPosition{2, 2}));
  EXPECT_EQ(evaluator_.unit(0).step, (CellPosition{1, 2}));
}

TEST_F(ChooseTargetTest, GroupPreferencesWeighCostAgainstTheMoveWindow) {
  // The chooser is in group 0 of 3: group 1 is favoured, group 2 disfavoured. Attack costs from
  // (0, 2): an enemy at (4, 2) costs 3, at (4, 4) 5, at (3, 0) 4, at (2, 3) 2.
  struct Case {
    std::vector<Placed> placed;
    std::int32_t move;
    std::int32_t target;
  };
  const Case cases[] = {
      // A favoured enemy farther away wins only when within the nearer one's cost + move.
      {{{0, 2, 1, 0}, {4, 2, 2, 2}, {4, 4, 2, 1}}, 1, 1},
      {{{0, 2, 1, 0}, {4, 2, 2, 2}, {4, 4, 2, 1}}, 3, 2},
      // A nearer disfavoured or neutral enemy does not replace a favoured one.
      {{{0, 2, 1, 0}, {4, 4, 2, 1}, {4, 2, 2, 2}}, 1, 1},
      {{{0, 2, 1, 0}, {4, 4, 2, 1}, {4, 2, 2, 0}}, 1, 1},
      // A neutral enemy at less than half the cost replaces a neutral one; at more it does not.
      {{{0, 2, 1, 0}, {4, 4, 2, 0}, {2, 3, 2, 0}}, 1, 2},
      {{{0, 2, 1, 0}, {4, 4, 2, 0}, {3, 0, 2, 0}}, 1, 1},
  };
  for (const Case& c : cases) {
    Load(c.placed, c.move, 1, 3);
    EXPECT_EQ(Target(), c.target) << c.placed[1].x << "," << c.placed[1].y << " move " << c.move;
  }
}

TEST_F(ChooseTargetTest, RefusesEmptyAndMissingSlots) {
  Load({{0, 2, 1, 0}, {4, 2, 2, 0}}, 1, 1, 1);
  EXPECT_EQ(evaluator_.ChooseTarget(2), evaluator_codes::kBadIndex);
  UnitRecord empty{};
  ASSERT_EQ(evaluator_.LoadUnit(1, empty, true), 0u);
  EXPECT_EQ(evaluator_.ChooseTarget(1), evaluator_codes::kBadIndex);
}

}  // namespace
}  // namespace kve

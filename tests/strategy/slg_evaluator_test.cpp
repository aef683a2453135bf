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
  DCTESLGEvaluator evaluator_;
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

}  // namespace
}  // namespace kve

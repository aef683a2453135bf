// Move ranges on small maps drawn as text: what each kind of unit pays and where it may go, the
// records, lists, routes and neighbour steps a move field answers, the manager's codes, and a
// cross-check of the costs against a plain shortest-path search on random maps.
#include <gtest/gtest.h>

#include <cstdint>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "strategy/fields/grid_field.h"
#include "strategy/fields/grid_field_manager.h"
#include "tests/strategy/field_maps.h"

namespace kve {
namespace {

using testing::DrawCosts;
using testing::Drawn;
using testing::ParseMap;

// Puts a unit on a small grid, computes its move range and compares the manager's answers with
// results drawn or listed by hand. The reads of costs, lists, routes and neighbour steps all use
// the field that ComputeMoveRange left for the unit, so a test computes before it reads. Build
// prepares the grid and the unit for the table of cases and for the walled map. One test goes
// below the manager and offers single ways to the field's own relaxing step. The last test needs
// no drawn results: it checks seeded random maps against a separate shortest-path search.
struct OtherUnit {
  std::int32_t x, y;
  std::uint32_t zone;
};

// One row of the case table. The map and the expected costs use the text form of field_maps.h, and
// the last three members have defaults, so a row names them only when it needs them.
struct MoveCase {
  const char* name;
  const char* map;
  std::uint32_t move_flags;
  // A bit mask of sides. The mark Z sets bit 0x02 on a cell, so a unit with zone 1 has to stop
  // there and a unit with zone 2 walks on.
  std::uint32_t zone;
  // The greatest height difference a single step may have: with 3, a walker enters ground 3 from
  // ground 0 but not ground 4.
  std::int32_t max_climb;
  // The most a way may cost in total; zero or a negative number means no limit.
  std::int32_t move;
  const char* expected;
  std::vector<OtherUnit> others = {};
  // A position off the grid stands for no target, so the search runs to its end.
  CellPosition target = {-1, -1};
  std::vector<std::uint32_t> cost_table = {};
};

// The unit under test stands on (0, 0).
const MoveCase kMoveCases[] = {
    {"walker climbing 3 pays 3", "0 3", 0, 1, 3, 0, "0 3"},
    {"walker stops above its climb limit", "0 4", 0, 1, 3, 0, "0 ."},
    {"flyer pays 1 up to a climb of 3, then 1 + (climb - 3)", "0 3 7", kMoveFlying, 1, 10, 0,
     "0 1 3"},
    {"free-climbing walker pays 1", "0 3 6", kMoveFreeClimbing, 1, 3, 0, "0 1 2"},
    {"free-climbing flyer pays 1", "0 3 7", kMoveFlying | kMoveFreeClimbing, 1, 10, 0, "0 1 2"},
    {"flyer keeps its height over low cells", "0 5 0 0", kMoveFlying, 1, 5, 0, "0 3 4 5"},
    {"walker climbs down again", "0 5 0 0", 0, 1, 5, 0, "0 5 10 11"},
    {"walker cannot enter a unit's cell", "0 0 0", 0, 1, 1, 0, "0 x .", {{1, 0, 0}}},
    {"flyer passes over a unit's cell", "0 0 0", kMoveFlying, 1, 1, 0, "0 1 2", {{1, 0, 0}}},
    {"wall stops flyers too", "0 0W 0", kMoveFlying, 1, 1, 0, "0 x ."},
    {"walkers may not enter flag 8", "0 0N 0", 0, 1, 1, 0, "0 x ."},
    {"flyers pass flag 8", "0 0N 0", kMoveFlying, 1, 1, 0, "0 1 2"},
    {"walkers may not enter flag 4", "0 0A 0", 0, 1, 1, 0, "0 x ."},
    {"foreign zone ends the move there", "0 0Z 0", 0, 1, 1, 0, "0 1 ."},
    {"move flag 2 ignores zones", "0 0Z 0", kMoveIgnoresZones, 1, 1, 0, "0 1 2"},
    {"own side's zone does not stop", "0 0Z 0", 0, 2, 1, 0, "0 1 2"},
    {"a unit projects its zone", "0 0 0 0\n0 0 0 0", 0, 1, 1, 0, "0 1 2 .\n1 2 . .", {{2, 1, 2}}},
    {"move limits the cost", "0 0 0 0 0", 0, 1, 1, 2, "0 1 2 . ."},
    {"move 0 is unlimited", "0 0 0 0 0", 0, 1, 1, 0, "0 1 2 3 4"},
    {"negative move is unlimited", "0 0 0 0 0", 0, 1, 1, -5, "0 1 2 3 4"},
    {"target ends the search early", "0 0 0 0 0", 0, 1, 1, 0, "0 1 . . .", {}, {1, 0}},
    {"extra cost adds", "0 0+2 0", 0, 1, 1, 0, "0 3 4"},
    {"cost table adds", "0 0 0", 0, 1, 1, 0, "0 3 4", {}, {-1, -1}, {0, 2, 0}},
};

class MoveRangeTest : public ::testing::Test {
 protected:
  // SetGrid drops the units and cost tables of the grid before, so cases can share one manager
  // without leftovers. The failures are only expectations because a fatal assertion cannot be used
  // in a function that returns a value.
  std::uint32_t Build(const std::string& map_text) {
    const testing::TextMap map = ParseMap(map_text);
    EXPECT_EQ(manager_.SetGrid(map.width, map.height, map.cells), 0u);
    std::uint32_t unit = 0;
    EXPECT_EQ(manager_.CreateUnit(unit), 0u);
    EXPECT_EQ(manager_.SetUnitPosition(unit, 0, 0), 0u);
    return unit;
  }

  DCTELgclGrdFldMngr manager_{1};
};

TEST_F(MoveRangeTest, EachKindOfUnitPaysAndStopsAsItsFlagsSay) {
  for (const MoveCase& c : kMoveCases) {
    SCOPED_TRACE(c.name);
    const std::uint32_t unit = Build(c.map);
    for (const OtherUnit& o : c.others) {
      std::uint32_t other = 0;
      ASSERT_EQ(manager_.CreateUnit(other), 0u);
      ASSERT_EQ(manager_.SetUnitPosition(other, o.x, o.y), 0u);
      // The other unit's zone reaches its neighbours. With it on (2, 1), the cells (1, 1) and (2,
      // 0) can be entered but end the move, so neither (3, 0) nor the other unit's own cell is
      // ever met.
      ASSERT_EQ(manager_.SetUnitMoveFlags(other, {0, o.zone}), 0u);
    }
    if (!c.cost_table.empty()) {
      std::uint32_t table = 0;
      // The table holds one value per cell, added on entering it: with 0, 2, 0 the step into the
      // middle costs 1 + 2 = 3 and the last cell 4.
      ASSERT_EQ(manager_.AddCostTable(table, c.cost_table), 0u);
      ASSERT_EQ(manager_.SetUnitCostTable(unit, table), 0u);
    }
    ASSERT_EQ(manager_.SetUnitMoveFlags(unit, {c.move_flags, c.zone}), 0u);
    MoveRangeRequest request;
    request.max_climb = c.max_climb;
    request.move = c.move;
    request.target_x = c.target.x;
    request.target_y = c.target.y;
    ASSERT_EQ(manager_.ComputeMoveRange(unit, request), 0u);
    // On the map 0 5 0 0 a walker pays 5 up, 5 down and 1 on the flat, drawn as 0 5 10 11. A flyer
    // pays 1 + (5 - 3) = 3 to rise and then 1 a cell, because it stays at height 5: 0 3 4 5.
    EXPECT_EQ(DrawCosts(manager_, unit), Drawn(c.expected));
  }
}

TEST_F(MoveRangeTest, EqualCostsGoToTheSmallerClimbSum) {
  const std::uint32_t unit = Build("0 0\n1 0");
  // The climb limit of 1 lets both ways to (1, 1) through, and there is neither a move limit nor a
  // target. Both ways cost 2, since a climb of 1 costs no more than a flat step.
  ASSERT_EQ(manager_.ComputeMoveRange(unit, {1, 0, -1, -1, true}), 0u);
  std::vector<MoveRecord> records(4);
  ASSERT_EQ(manager_.GetMoveRecords(records, unit), 0u);
  // Over (0, 1) it climbs up and down (climb sum 2) and comes first; over (1, 0) it climbs
  // nothing, and that route replaces it.
  const MoveRecord expected[] = {
      {1, kDirectionStart, 0, 0, 0, 0},
      {1, kDirectionLeft, 1, 1, 0, 1},
      {1, kDirectionUp, 1, 1, 1, 1},
      {1, kDirectionUp, 2, 2, 0, 2},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(records[i].reached, expected[i].reached);
    EXPECT_EQ(records[i].back, expected[i].back);
    EXPECT_EQ(records[i].steps, expected[i].steps);
    EXPECT_EQ(records[i].cost, expected[i].cost);
    EXPECT_EQ(records[i].climb_sum, expected[i].climb_sum);
    // Leaving the start already counts as a turn: (1, 0) has 1, and (1, 1), reached by going right
    // and then down, has 2.
    EXPECT_EQ(records[i].turns, expected[i].turns);
  }
  std::uint32_t direction = 0;
  ASSERT_EQ(manager_.GetArrivalDirection(direction, unit, 1, 1), 0u);
  // The record stores the way back, up to (1, 0); the arrival direction is its opposite.
  EXPECT_EQ(direction, kDirectionDown);
  ASSERT_EQ(manager_.GetArrivalDirection(direction, unit, 0, 0), 0u);
  EXPECT_EQ(direction, kDirectionStart);
}

// The search's own step, to offer a cell a way of a chosen cost, climb sum and turns.
class OpenGridField : public DCTELgclGrdFld {
 public:
  using DCTELogicalField::RelaxMoveNode;
};

TEST(RelaxMoveNodeTest, AWayReplacesARecordOnlyWhenItComesFirstByCostClimbSumAndTurns) {
  // On "0 1 0" from (0, 0), (2, 0) is recorded at cost 2, climb sum 2, 1 turn. The offered way
  // comes from (1, 0) standing at height 0 (no climb into (2, 0)), so it arrives with the node's
  // cost + 1, its climb sum and its turns.
  struct Case {
    std::int32_t cost;
    std::int32_t climb_sum;
    std::int32_t turns;
    // What the relaxing step returns: 1 when the offered way replaces the record, 0 when the
    // record stays.
    int taken;
  };
  // Against the recorded 2, 2, 1, a node cost of 0 arrives at 1 and wins in spite of its climb sum
  // of 9, while a node cost of 2 arrives at 3 and loses in spite of its zeros. A node cost of 1
  // ties at 2, so the climb sum decides and then the turns. A complete tie keeps the record.
  const Case cases[] = {
      {0, 9, 9, 1},  // cheaper
      {2, 0, 0, 0},  // dearer
      {1, 0, 5, 1},  // as dear, less climbing
      {1, 3, 0, 0},  // as dear, more climbing
      {1, 2, 0, 1},  // as dear, as much climbing, fewer turns
      {1, 2, 1, 0},  // the same in all three
  };
  const testing::TextMap map = ParseMap("0 1 0");
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.cost << " " << c.climb_sum << " " << c.turns);
    // A way that is taken overwrites the record, so each case starts from a new field.
    OpenGridField field;
    ASSERT_EQ(field.SetFieldCells(map.width, map.height, map.cells), 0u);
    MoveSearch search;
    search.max_climb = 1;
    ASSERT_EQ(field.ComputeMoveField(0, 0, search), 0u);
    // A copy, because the relaxing step may change the record in place. Index 2 is the cell (2, 0)
    // in row order.
    const MoveRecord before = field.records()[2];
    // These three checks pin the record that the cases were chosen around; with other values the
    // cases would test something else.
    ASSERT_EQ(before.cost, 2);
    ASSERT_EQ(before.climb_sum, 2);
    ASSERT_EQ(before.turns, 1);
    MoveNode node;
    node.x = 2;
    // The way back from (2, 0) leads left to (1, 0), the cell the offered way comes from.
    node.back = kDirectionLeft;
    node.steps = 2;
    node.cost = c.cost;
    node.climb_sum = c.climb_sum;
    node.turns = c.turns;
    // The budget must not be the reason a way is refused, so that only the comparison decides.
    node.remaining = kCostLimit;
    EXPECT_EQ(field.RelaxMoveNode(node), c.taken);
    const MoveRecord after = field.records()[2];
    // The flat step into the cell adds 1 to the node's cost; the turns stay as they were offered.
    EXPECT_EQ(after.cost, c.taken ? c.cost + 1 : before.cost);
    EXPECT_EQ(after.turns, c.taken ? c.turns : before.turns);
  }
}

// Around a wall in the middle of a 3 x 3 map.
class WalledMoveFieldTest : public MoveRangeTest {
 protected:
  void SetUp() override {
    unit_ = Build("0 0 0\n0 0W 0\n0 0 0");
    ASSERT_EQ(manager_.ComputeMoveRange(unit_, {1, 0, -1, -1, true}), 0u);
  }
  std::uint32_t unit_ = 0;
};

TEST_F(WalledMoveFieldTest, ListsTheCellsAMoveCanEndOnInRowOrderOrByCost) {
  // The wall is drawn as x because the search met it without entering, and the far corner costs 4
  // round either side.
  EXPECT_EQ(DrawCosts(manager_, unit_), Drawn("0 1 2\n1 x 3\n2 3 4"));
  std::vector<CellPosition> cells;
  // The start cell and the wall are left out of the list, although both have a record.
  ASSERT_EQ(manager_.ListReachable(cells, unit_, false), 0u);
  EXPECT_EQ(cells,
            (std::vector<CellPosition>{{1, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}}));
  // Cells of equal cost keep their row order: (2, 0) comes before (0, 2), both at cost 2, and (2,
  // 1) before (1, 2), both at cost 3.
  ASSERT_EQ(manager_.ListReachable(cells, unit_, true), 0u);
  EXPECT_EQ(cells,
            (std::vector<CellPosition>{{1, 0}, {0, 1}, {2, 0}, {0, 2}, {2, 1}, {1, 2}, {2, 2}}));
}

TEST_F(WalledMoveFieldTest, RoutesWalkBackFromTheCell) {
  std::vector<std::uint32_t> directions;
  std::int32_t steps = 0;
  ASSERT_EQ(manager_.GetRoute(&directions, steps, unit_, 2, 2), 0u);
  EXPECT_EQ(steps, 4);
  // The directions read from the start onwards: down, down, right, right. The way round the other
  // side is equal in cost, climbing and turns, so this expectation also fixes which of two tied
  // routes is kept.
  EXPECT_EQ(directions, (std::vector<std::uint32_t>{3, 3, 5, 5}));
  std::vector<CellPosition> cells;
  ASSERT_EQ(manager_.GetRouteCells(&cells, steps, unit_, 2, 2), 0u);
  // The start cell is not part of the list but the destination is, so there are as many cells as
  // steps.
  EXPECT_EQ(cells, (std::vector<CellPosition>{{0, 1}, {0, 2}, {1, 2}, {2, 2}}));
  // Steps only; the start cell has none.
  ASSERT_EQ(manager_.GetRoute(nullptr, steps, unit_, 2, 0), 0u);
  EXPECT_EQ(steps, 2);
  ASSERT_EQ(manager_.GetRoute(&directions, steps, unit_, 0, 0), 0u);
  EXPECT_EQ(steps, 0);
  EXPECT_TRUE(directions.empty());
  // The wall was met (reached) but has no way back.
  EXPECT_EQ(manager_.GetRoute(&directions, steps, unit_, 1, 1), field_codes::kRouteBroken);
  // The wall answers cost 0 without an error, just as the start cell would. A caller who must know
  // whether a cell can be entered cannot go by the cost; the missing route tells.
  std::int32_t cost = -1;
  EXPECT_EQ(manager_.GetMoveCost(cost, unit_, 1, 1), 0u);
  EXPECT_EQ(cost, 0);
}

TEST_F(WalledMoveFieldTest, NeighbourStepsSkipTheUnitsOwnCellAndCellsOutside) {
  // Marker values, so that entries the call does not write can be told from those it does.
  std::int32_t steps[5] = {9, 9, 9, 9, 9};
  CellPosition cells[4] = {{7, 7}, {7, 7}, {7, 7}, {7, 7}};
  ASSERT_EQ(manager_.GetNeighbourSteps(steps, cells, unit_, 1, 0), 0u);
  // Up is outside; down is the wall (reached, and flag 2 is no never-end flag); left is the
  // unit's own cell, marked as holding a unit.
  EXPECT_EQ(std::vector<std::int32_t>(steps, steps + 5),
            (std::vector<std::int32_t>{-1, 0, -1, 2, -1}));
  // A skipped neighbour gets -1 steps and its cell stays as the caller passed it, so the steps
  // must be looked at before the cell is used.
  EXPECT_EQ(cells[0], (CellPosition{7, 7}));
  EXPECT_EQ(cells[1], (CellPosition{1, 1}));
  EXPECT_EQ(cells[2], (CellPosition{7, 7}));
  EXPECT_EQ(cells[3], (CellPosition{2, 0}));
}

TEST_F(WalledMoveFieldTest, ReadsAnswerTheirCodes) {
  std::int32_t cost = 0;
  std::uint32_t direction = 0;
  std::vector<CellPosition> cells;
  std::int32_t steps = 0;
  // Cells outside the grid have no code of their own here; they answer like cells the search never
  // reached.
  EXPECT_EQ(manager_.GetMoveCost(cost, unit_, 3, 0), field_codes::kNotReached);
  EXPECT_EQ(manager_.GetMoveCost(cost, unit_, -1, 0), field_codes::kNotReached);
  EXPECT_EQ(manager_.GetArrivalDirection(direction, unit_, 0, 3), field_codes::kNotReached);
  // The fixture created a single unit, so the next id is unknown.
  EXPECT_EQ(manager_.GetMoveCost(cost, unit_ + 1, 0, 0), field_codes::kUnknownUnit);
  EXPECT_EQ(manager_.ListReachable(cells, unit_ + 1, false), field_codes::kUnknownUnit);
  // Only the field goes. The unit stays known, so the reads below report the missing field and not
  // an unknown unit.
  EXPECT_EQ(manager_.DeleteMoveField(unit_), 0u);
  EXPECT_EQ(manager_.GetMoveCost(cost, unit_, 0, 0), field_codes::kNoMoveField);
  EXPECT_EQ(manager_.ListReachable(cells, unit_, false), field_codes::kNoMoveField);
  EXPECT_EQ(manager_.GetRoute(nullptr, steps, unit_, 0, 0), field_codes::kNoMoveField);
  std::int32_t neighbour_steps[5];
  CellPosition neighbour_cells[4];
  EXPECT_EQ(manager_.GetNeighbourSteps(neighbour_steps, neighbour_cells, unit_, 0, 0),
            field_codes::kNoMoveField);
  std::vector<MoveRecord> records(9);
  EXPECT_EQ(manager_.GetMoveRecords(records, unit_), field_codes::kNoMoveField);
}

TEST(FieldManagerTest, UnitsAndCostTablesAnswerTheirCodes) {
  DCTELgclGrdFldMngr manager(1);
  std::uint32_t id = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  // Six cells fill both the 3 x 2 grid here and the 2 x 3 grid at the end.
  const std::vector<FieldCell> cells(6);
  const std::vector<std::uint32_t> values(6, 1);
  EXPECT_EQ(manager.GetGridSize(width, height), field_codes::kNoGrid);
  EXPECT_EQ(manager.CreateUnit(id), field_codes::kNoGrid);
  EXPECT_EQ(manager.AddCostTable(id, values), field_codes::kNoGrid);
  EXPECT_EQ(manager.SetGrid(0, 2, cells), field_codes::kEmptySize);
  EXPECT_EQ(manager.SetGrid(3, -1, cells), field_codes::kEmptySize);
  ASSERT_EQ(manager.SetGrid(3, 2, cells), 0u);
  ASSERT_EQ(manager.GetGridSize(width, height), 0u);
  EXPECT_EQ(width, 3);
  EXPECT_EQ(height, 2);

  std::uint32_t first = 0;
  std::uint32_t second = 0;
  ASSERT_EQ(manager.CreateUnit(first), 0u);
  ASSERT_EQ(manager.CreateUnit(second), 0u);
  // Units and cost tables count up from different bases, so the first unit and the first table do
  // not share an id.
  EXPECT_EQ(first, 0x20000000u);
  EXPECT_EQ(second, 0x20000001u);
  std::uint32_t table = 0;
  ASSERT_EQ(manager.AddCostTable(table, values), 0u);
  EXPECT_EQ(table, 0x10000000u);

  CellPosition position;
  ASSERT_EQ(manager.GetUnitPosition(position, first), 0u);
  // A new unit stands off the grid until it is given a position.
  EXPECT_EQ(position, (CellPosition{-1, -1}));
  EXPECT_EQ(manager.SetUnitPosition(first, 3, 0), field_codes::kOutsideGrid);
  EXPECT_EQ(manager.SetUnitPosition(first, 0, -1), field_codes::kOutsideGrid);
  EXPECT_EQ(manager.SetUnitPosition(first, 2, 1), 0u);
  // The directions run from 2 to 5, so 1 and 6 lie just outside. 0 is accepted as well and stands
  // for no facing.
  EXPECT_EQ(manager.SetUnitFacing(first, 1), field_codes::kInvalidDirection);
  EXPECT_EQ(manager.SetUnitFacing(first, 6), field_codes::kInvalidDirection);
  EXPECT_EQ(manager.SetUnitFacing(first, 0), 0u);
  EXPECT_EQ(manager.SetUnitFacing(first, 4), 0u);
  std::uint32_t facing = 0;
  ASSERT_EQ(manager.GetUnitFacing(facing, first), 0u);
  EXPECT_EQ(facing, 4u);
  EXPECT_EQ(manager.SetUnitBody(first, -1, 0), field_codes::kNegativeHeight);
  EXPECT_EQ(manager.SetUnitBody(first, 0, -1), field_codes::kNegativeRadius);
  EXPECT_EQ(manager.SetUnitBody(first, 0, 0), 0u);
  // Only one table was added, so the id after it is unknown.
  EXPECT_EQ(manager.SetUnitCostTable(first, table + 1), field_codes::kUnknownCostTable);
  EXPECT_EQ(manager.SetUnitCostTable(first, table), 0u);
  EXPECT_EQ(manager.SetUnitMoveFlags(first, {0xFFFFFFFF, 0xFFFFFFFF}), 0u);

  const std::uint32_t unknown = 0x1234;
  EXPECT_EQ(manager.SetUnitPosition(unknown, 0, 0), field_codes::kUnknownUnit);
  EXPECT_EQ(manager.GetUnitPosition(position, unknown), field_codes::kUnknownUnit);
  EXPECT_EQ(manager.GetUnitFacing(facing, unknown), field_codes::kUnknownUnit);
  EXPECT_EQ(manager.SetUnitFacing(unknown, 2), field_codes::kUnknownUnit);
  EXPECT_EQ(manager.SetUnitBody(unknown, 0, 0), field_codes::kUnknownUnit);
  EXPECT_EQ(manager.SetUnitMoveFlags(unknown, {}), field_codes::kUnknownUnit);
  EXPECT_EQ(manager.SetUnitCostTable(unknown, table), field_codes::kUnknownUnit);
  EXPECT_EQ(manager.ComputeMoveRange(unknown, {}), field_codes::kUnknownUnit);
  EXPECT_EQ(manager.DeleteMoveField(unknown), field_codes::kUnknownUnit);

  EXPECT_EQ(manager.DeleteUnit(second), 0u);
  EXPECT_EQ(manager.DeleteUnit(second), field_codes::kUnknownUnit);
  // A new grid removes the units and the tables.
  ASSERT_EQ(manager.SetGrid(2, 3, cells), 0u);
  EXPECT_EQ(manager.GetUnitPosition(position, first), field_codes::kUnknownUnit);
  // Both ids are stale after the new grid, and the answer names the unit.
  EXPECT_EQ(manager.SetUnitCostTable(first, table), field_codes::kUnknownUnit);
}

// The cost of the cheapest way to each cell for a walker on a map without walls, zones or
// climbs above the limit, by a plain shortest-path search.
std::vector<std::int64_t> CheapestCosts(const testing::TextMap& map) {
  constexpr std::int64_t kNone = INT64_MAX;
  std::vector<std::int64_t> best(map.cells.size(), kNone);
  using Entry = std::pair<std::int64_t, std::int32_t>;
  // With std::greater the queue gives the smallest cost first; the default order would give the
  // largest.
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
  best[0] = 0;
  open.push({0, 0});
  while (!open.empty()) {
    const auto [cost, at] = open.top();
    open.pop();
    // A cell that gets cheaper is pushed again and its older entry stays in the queue. That entry
    // no longer matches the best cost and is skipped.
    if (cost != best[at]) continue;
    const std::int32_t x = at % map.width;
    const std::int32_t y = at / map.width;
    const CellPosition next[] = {{x, y - 1}, {x, y + 1}, {x - 1, y}, {x + 1, y}};
    for (const CellPosition n : next) {
      if (n.x < 0 || n.y < 0 || n.x >= map.width || n.y >= map.height) continue;
      const std::int32_t to = n.y * map.width + n.x;
      const std::int64_t climb =
          std::llabs(std::int64_t{map.cells[to].ground} - map.cells[at].ground);
      // The extra cost is that of the cell entered, so the start's own is never paid. A climb of 1
      // adds nothing and a climb of 3 adds 2, which gives 3 for the step, as in the case table.
      // Going down costs as much as going up.
      const std::int64_t step = map.cells[to].extra_cost + 1 + (climb >= 2 ? climb - 1 : 0);
      if (cost + step < best[to]) {
        best[to] = cost + step;
        open.push({best[to], to});
      }
    }
  }
  return best;
}

TEST(MoveRangeCrossCheckTest, CostsAreThoseOfAPlainShortestPathSearch) {
  // The fixed seed gives the same maps on each run, so a failing round can be repeated.
  std::mt19937 random(61);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    testing::TextMap map;
    map.width = static_cast<std::int32_t>(random() % 8 + 1);
    map.height = static_cast<std::int32_t>(random() % 8 + 1);
    for (std::int32_t i = 0; i < map.width * map.height; ++i) {
      FieldCell cell;
      // Heights run from 0 to 4, so no step climbs more than the limit of 4 used below. The plain
      // search knows no climb limit and relies on this.
      cell.ground = static_cast<std::int32_t>(random() % 5);
      cell.extra_cost = static_cast<std::int32_t>(random() % 4);
      map.cells.push_back(cell);
    }
    const std::int32_t move = static_cast<std::int32_t>(random() % 16);  // 0: without limit
    DCTELgclGrdFldMngr manager(1);
    ASSERT_EQ(manager.SetGrid(map.width, map.height, map.cells), 0u);
    std::uint32_t unit = 0;
    ASSERT_EQ(manager.CreateUnit(unit), 0u);
    ASSERT_EQ(manager.SetUnitPosition(unit, 0, 0), 0u);
    ASSERT_EQ(manager.ComputeMoveRange(unit, {4, move, -1, -1, true}), 0u);
    const std::vector<std::int64_t> best = CheapestCosts(map);
    for (std::int32_t i = 0; i < map.width * map.height; ++i) {
      std::int32_t cost = -1;
      const std::uint32_t code = manager.GetMoveCost(cost, unit, i % map.width, i / map.width);
      // Without a limit each cell has to be reached, since these maps have no walls or zones. With
      // one, a cell whose cheapest way costs exactly the limit still counts as reached.
      if (move >= 1 && best[i] > move) {
        EXPECT_EQ(code, field_codes::kNotReached) << i;
      } else {
        ASSERT_EQ(code, 0u) << i;
        EXPECT_EQ(cost, best[i]) << i;
      }
    }
  }
}

}  // namespace
}  // namespace kve

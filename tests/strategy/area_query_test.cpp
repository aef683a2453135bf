// Area queries and trajectories on small maps: the height-dependent reach, shots stopped by
// walls, obstacles, raised wall corners and units, and the codes for bad origins and targets.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "strategy/fields/grid_field_manager.h"
#include "tests/strategy/evaluator_scene.h"
#include "tests/strategy/field_maps.h"

namespace kve {
namespace {

// Builds small maps from text, places units on them and checks which cells an area query lists and
// whether a traced shot arrives. The helpers fill a field manager, grid first and then units, and
// the tests read back cells, fixed-point distances or a reached flag. One test holds the list from
// QueryArea against the cell-by-cell answer of IsInArea. The last ones cover error codes and the
// distance measure behind it all.
struct PlacedUnit {
  std::int32_t x, y;
  // The defaults describe a unit that stops a level shot on flat ground: {2, 0} blocks the row,
  // while {2, 0, 1}, only 1 high, is passed over.
  std::int32_t height = 3;
  std::int32_t radius = 128;
};

// ASSERT_EQ ends only this helper, not the calling test, which goes on with whatever was set up so
// far.
void Place(DCTELgclFldMngr& manager, const PlacedUnit& placed) {
  std::uint32_t unit = 0;
  ASSERT_EQ(manager.CreateUnit(unit), 0u);
  ASSERT_EQ(manager.SetUnitPosition(unit, placed.x, placed.y), 0u);
  ASSERT_EQ(manager.SetUnitBody(unit, placed.height, placed.radius), 0u);
}

// Each text line is a row, the first being y = 0, and each entry starts with the cell's height. In
// these maps W marks a wall, O3 an obstacle and A a flag-4 cell.
void SetMap(DCTELgclFldMngr& manager, const char* text) {
  const testing::TextMap map = testing::ParseMap(text);
  ASSERT_EQ(manager.SetGrid(map.width, map.height, map.cells), 0u);
}

// Leaves x and y at their defaults, so the shooter stands at (0, 0). It returns a value, which
// rules out ASSERT_EQ; a failing query is reported and the cells are returned anyway.
AreaCells Query(DCTELgclFldMngr& manager, std::int32_t range, std::int32_t factor,
                bool exclude_origin = true) {
  AreaQuery query;
  query.range = range;
  query.height_factor = factor;
  query.exclude_origin = exclude_origin;
  AreaCells cells;
  EXPECT_EQ(manager.QueryArea(cells, query), 0u);
  return cells;
}

TEST(AreaQueryTest, WithFactorZeroACellExactlyRangeAwayIsIn) {
  DCTELgclGrdFldMngr manager(1);
  SetMap(manager, "0 0 0 0 0");
  AreaCells cells = Query(manager, 3, 0);
  EXPECT_EQ(cells.cells, (std::vector<CellPosition>{{1, 0}, {2, 0}, {3, 0}}));
  // Distances are fixed point with 0x10000 to a cell, so 0x30000 is exactly 3 cells.
  EXPECT_EQ(cells.distances, (std::vector<std::int32_t>{0x10000, 0x20000, 0x30000}));
  cells = Query(manager, 3, 0, false);
  EXPECT_EQ(cells.cells, (std::vector<CellPosition>{{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
  EXPECT_EQ(cells.distances.front(), 0);
}

TEST(AreaQueryTest, EachLevelBelowTheShooterAddsReach) {
  // The shooter stands four levels above the rest; with range 3 and factor 16 the reach is
  // 3 + 4 x 3 x 16 / 256 = 3.75 cells, plus a quarter cell: everything nearer than 4 cells. 64
  // height units a cell keep the height's share of the distances small. The diagonal shot to
  // (1, 1) sinks below the top of the shooter's own cell before it leaves it.
  DCTELgclGrdFldMngr manager(64);
  SetMap(manager, "4 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0");
  // Measured flat, (2, 3) lies about 3.61 cells away and is in; (4, 0) at 4 and (3, 3) at about
  // 4.24 are out.
  const std::vector<CellPosition> within4 = {{1, 0}, {2, 0}, {3, 0}, {0, 1}, {2, 1}, {3, 1}, {0, 2},
                                             {1, 2}, {2, 2}, {3, 2}, {0, 3}, {1, 3}, {2, 3}};
  EXPECT_EQ(Query(manager, 3, 16).cells, within4);
  // Without the factor: 3.25 cells.
  const std::vector<CellPosition> within325 = {{1, 0}, {2, 0}, {3, 0}, {0, 1}, {2, 1}, {3, 1},
                                               {0, 2}, {1, 2}, {2, 2}, {0, 3}, {1, 3}};
  // At 3.25 cells the two at about 3.61, (3, 2) and (2, 3), drop out, while (3, 1) at about 3.16
  // stays.
  EXPECT_EQ(Query(manager, 3, 0).cells, within325);
}

TEST(AreaQueryTest, OnlyUnitsKeepsTheCellsUnitsStandOn) {
  DCTELgclGrdFldMngr manager(1);
  SetMap(manager, "0 0 0 0 0");
  // Radius 0 and height 1 keep this unit from blocking the shot to the one behind it at (4, 0). It
  // is still listed, since standing on a cell does not depend on the radius.
  Place(manager, {2, 0, 1, 0});
  Place(manager, {4, 0, 1, 0});
  AreaQuery query;
  query.range = 4;
  query.only_units = true;
  AreaCells cells;
  ASSERT_EQ(manager.QueryArea(cells, query), 0u);
  EXPECT_EQ(cells.cells, (std::vector<CellPosition>{{2, 0}, {4, 0}}));
}

TEST(AreaQueryTest, ACellIsInTheAreaExactlyWhenTheQueryListsIt) {
  // Hills of 0-2 levels, walls and a dozen units.
  DCTELgclGrdFldMngr manager(2);
  // A 16 x 16 map with 12 units, seeded with 7 so that each run sees the same scene.
  testing::FillEvaluatorScene(manager, 16, 12, 7);
  struct Case {
    std::int32_t range, factor, arc;
    bool only_units, ignore_units, exclude_origin;
  };
  const Case cases[] = {{3, 0, 0, false, false, true},   {3, 32, 0, false, false, false},
                        {5, 16, 64, false, true, true},  {4, 0, 0, true, false, true},
                        {4, 64, 128, true, true, false}, {0, 0, 0, false, false, false}};
  for (const Case& c : cases) {
    for (const CellPosition origin :
         {CellPosition{0, 0}, CellPosition{7, 8}, CellPosition{15, 3}}) {
      SCOPED_TRACE(::testing::Message() << "range " << c.range << " factor " << c.factor << " arc "
                                        << c.arc << " from " << origin.x << ", " << origin.y);
      const AreaQuery query{.x = origin.x,
                            .y = origin.y,
                            .range = c.range,
                            .height_factor = c.factor,
                            .arc_height = c.arc,
                            .only_units = c.only_units,
                            .ignore_units = c.ignore_units,
                            .exclude_origin = c.exclude_origin};
      AreaCells listed;
      ASSERT_EQ(manager.QueryArea(listed, query), 0u);
      std::vector<CellPosition> tested;
      // Rows outside, columns inside, because the vectors are compared in order and the query
      // lists cells row by row. Starting at -1 and ending at 16 also tries a border of cells off
      // the map, where a true answer would show up as a mismatch.
      for (std::int32_t y = -1; y <= 16; ++y) {
        for (std::int32_t x = -1; x <= 16; ++x) {
          if (manager.IsInArea(query, x, y)) tested.push_back({x, y});
        }
      }
      EXPECT_EQ(tested, listed.cells);
    }
  }
  AreaQuery outside;
  outside.x = 16;
  // Column 16 is one past the last, so the answer is false although (15, 0) is only one cell away.
  outside.range = 3;
  EXPECT_FALSE(manager.IsInArea(outside, 15, 0));
  // Without a grid IsInArea simply answers false, where QueryArea returns kNoGrid.
  EXPECT_FALSE(DCTELgclGrdFldMngr(1).IsInArea({}, 0, 0));
}

TEST(TrajectoryTest, ShotsAlongARowStopWhereTheMapOrAUnitStopsThem) {
  struct Case {
    const char* name;
    const char* map;
    std::int32_t arc;
    std::vector<PlacedUnit> units;
    bool ignore_units;
    // 1 when the shot arrives, 0 when something stops it. Being stopped is a result, not an error:
    // the call returns 0 either way.
    std::uint32_t reached;
  };
  const Case cases[] = {
      {"open ground", "0 0 0 0 0", 0, {}, false, 1},
      {"a wall stops a straight shot", "0 0 0W 0 0", 0, {}, false, 0},
      {"a wall stops an arc too", "0 0 0W 0 0", 256, {}, false, 0},
      {"an obstacle stops a straight shot", "0 0 0O3 0 0", 0, {}, false, 0},
      {"a higher arc passes the obstacle", "0 0 0O3 0 0", 256, {}, false, 1},
      {"a unit on the way stops it", "0 0 0 0 0", 0, {{2, 0}}, false, 0},
      {"unless units are ignored", "0 0 0 0 0", 0, {{2, 0}}, true, 1},
      {"a unit of radius 0 is never met", "0 0 0 0 0", 0, {{2, 0, 3, 0}}, false, 1},
      {"a low unit is passed over", "0 0 0 0 0", 0, {{2, 0, 1}}, false, 1},
      {"the shooter's own unit does not stop it", "0 0 0 0 0", 0, {{0, 0}}, false, 1},
      {"a flag-4 cell is no aim point", "0 0 0 0 0A", 0, {}, false, 0},
      {"unless a unit stands on it", "0 0 0 0 0A", 0, {{4, 0}}, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh manager for each row, so no units carry over from the row before.
    DCTELgclGrdFldMngr manager(1);
    SetMap(manager, c.map);
    for (const PlacedUnit& u : c.units) Place(manager, u);
    // 7 is neither possible answer, so a call that succeeds without writing the flag fails the
    // comparison.
    std::uint32_t reached = 7;
    // The target comes first and the shooter's cell second: this is a shot from (0, 0) to (4, 0).
    ASSERT_EQ(manager.TraceTrajectory(reached, 4, 0, 0, 0, c.arc, c.ignore_units), 0u);
    EXPECT_EQ(reached, c.reached);
  }
}

TEST(TrajectoryTest, ARaisedCornerStopsADiagonalShot) {
  // From (0, 1) to (1, 0) the shot passes the top-right vertex of (0, 1): with both cells beside
  // it raised, its corners are raised too.
  DCTELgclGrdFldMngr manager(1);
  std::uint32_t reached = 7;
  // Only (0, 0) is raised here, and one raised cell beside the vertex is not enough to stop the
  // shot.
  SetMap(manager, "5 0\n0 0");
  ASSERT_EQ(manager.TraceTrajectory(reached, 1, 0, 0, 1, 0, false), 0u);
  EXPECT_EQ(reached, 1u);
  // The flag still holds 1 from the first trace, so the 0 expected below must have been written by
  // the second.
  SetMap(manager, "5 0\n0 5");
  ASSERT_EQ(manager.TraceTrajectory(reached, 1, 0, 0, 1, 0, false), 0u);
  EXPECT_EQ(reached, 0u);
}

TEST(TrajectoryTest, BadOriginsAndTargetsAnswerTheirCodes) {
  DCTELgclGrdFldMngr manager(1);
  std::uint32_t reached = 7;
  AreaCells cells;
  EXPECT_EQ(manager.TraceTrajectory(reached, 1, 0, 0, 0, 0, false), field_codes::kNoGrid);
  EXPECT_EQ(manager.QueryArea(cells, {}), field_codes::kNoGrid);
  SetMap(manager, "0 0 0\n0 0 0");
  // The cell (1, 1) is on this 3 x 2 map, but a target equal to the origin answers the same code
  // as one off the map.
  EXPECT_EQ(manager.TraceTrajectory(reached, 1, 1, 1, 1, 0, false), field_codes::kOutsideGrid);
  EXPECT_EQ(manager.TraceTrajectory(reached, 3, 0, 0, 0, 0, false), field_codes::kOutsideGrid);
  EXPECT_EQ(manager.TraceTrajectory(reached, 0, -1, 0, 0, 0, false), field_codes::kOutsideGrid);
  // Here the origin is off the map, at row 2 of rows 0 and 1, which has a code of its own.
  EXPECT_EQ(manager.TraceTrajectory(reached, 0, 0, 0, 2, 0, false), field_codes::kBadOrigin);
  // None of the failed calls touched the output, so it keeps its starting value.
  EXPECT_EQ(reached, 7u);
}

TEST(TrajectoryTest, HeightUnitsOfZeroMeasureLikeOne) {
  DCTELgclGrdFldMngr zero(0);
  DCTELgclGrdFldMngr one(1);
  EXPECT_EQ(zero.CellDistance(0, 0, 0, 3, 4, 12), one.CellDistance(0, 0, 0, 3, 4, 12));
  // The root of 3 x 3 + 4 x 4 + 12 x 12 = 169 is 13, with the height difference counted like
  // cells.
  EXPECT_EQ(one.CellDistance(0, 0, 0, 3, 4, 12), 13.0);
  DCTELgclGrdFldMngr four(4);
  // Four height units make one cell, so a difference of 16 counts as 4, and 3 x 3 + 4 x 4 = 25
  // gives 5.
  EXPECT_EQ(four.CellDistance(0, 0, 0, 3, 0, 16), 5.0);
}

}  // namespace
}  // namespace kve

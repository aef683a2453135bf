// The square grid's geometry: directions between cells, the direction orders of a facing, angles
// against a facing, reversed directions, the sub-cell distance table, the raised wall corners and
// the zones units project.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/numeric/vector_math.h"
#include "strategy/fields/field_angles.h"
#include "strategy/fields/grid_field.h"
#include "strategy/fields/grid_field_manager.h"
#include "tests/strategy/field_maps.h"

namespace kve {
namespace {

TEST(GridGeometryTest, DirectionBetweenNamesWhereATheFirstCellLiesSeenFromTheSecond) {
  struct Case {
    std::int32_t ax, ay, bx, by;
    std::uint32_t direction;
  };
  const Case cases[] = {
      {3, 3, 3, 3, 5},    // the same cell
      {3, 2, 3, 3, 2},    // above
      {3, 4, 3, 3, 3},    // below
      {2, 3, 3, 3, 4},    // left
      {4, 3, 3, 3, 5},    // right
      {4, 2, 3, 3, 2},    // up and right: 45 degrees
      {2, 2, 3, 3, 4},    // up and left: 135 degrees
      {2, 4, 3, 3, 3},    // down and left: 225 degrees
      {4, 4, 3, 3, 5},    // down and right: 315 degrees
      {20, 0, 0, 0, 5},   // beyond the cached vectors
      {0, -30, 0, 0, 2},  //
  };
  DCTELgclGrdFldMngr manager(1);
  for (const Case& c : cases) {
    EXPECT_EQ(manager.DirectionBetween(c.ax, c.ay, c.bx, c.by), c.direction)
        << c.ax << "," << c.ay << " from " << c.bx << "," << c.by;
  }
}

TEST(GridGeometryTest, DirectionOrdersGoBackLeftRightFront) {
  struct Case {
    std::uint32_t facing;
    bool relative;
    std::uint32_t code;
    std::vector<std::uint32_t> order;
  };
  const Case cases[] = {
      {2, false, 0, {3, 4, 5, 2}},
      {3, false, 0, {2, 5, 4, 3}},
      {4, false, 0, {5, 3, 2, 4}},
      {5, false, 0, {4, 2, 3, 5}},
      {0, true, 0, {1, 2, 3, 0}},
      {3, true, 0, {2, 0, 1, 3}},
      {1, false, field_codes::kBadOrigin, {}},
      {6, false, field_codes::kBadOrigin, {}},
      {4, true, field_codes::kBadOrigin, {}},
      {0xFFFFFFFF, true, field_codes::kBadOrigin, {}},
  };
  DCTELgclGrdFldMngr manager(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.facing);
    std::uint32_t order[4] = {9, 9, 9, 9};
    ASSERT_EQ(manager.GetDirectionOrder(order, c.facing, c.relative), c.code);
    if (c.code == 0) {
      EXPECT_EQ(std::vector<std::uint32_t>(order, order + 4), c.order);
    }
  }
}

TEST(GridGeometryTest, AnglesAgainstAFacingRunFromZeroTo180Degrees) {
  struct Case {
    std::int32_t ax, ay;
    std::uint32_t facing;
    std::uint32_t code;
    std::uint32_t angle;
  };
  // Seen from (0, 0).
  const Case cases[] = {
      {1, 0, 0, 0, 0},             // no facing
      {1, 0, 5, 0, 0},             // straight ahead
      {1, 0, 2, 0, kDegrees90},    // facing up, the cell to the right
      {1, 0, 4, 0, kDegrees180},   // behind
      {1, 0, 3, 0, kDegrees90},    //
      {1, 1, 2, 0, 135u << 16},    // 315 degrees against 90: the short way round
      {0, -1, 3, 0, kDegrees180},  //
      {1, 0, 1, field_codes::kInvalidDirection, 77},
      {1, 0, 6, field_codes::kInvalidDirection, 77},
  };
  DCTELgclGrdFldMngr manager(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.facing);
    std::uint32_t angle = 77;
    EXPECT_EQ(manager.AngleToFacing(angle, c.ax, c.ay, 0, 0, c.facing), c.code);
    EXPECT_EQ(angle, c.angle);
  }
}

TEST(GridGeometryTest, ReverseDirectionSwapsOppositeSides) {
  struct Case {
    std::uint32_t direction;
    bool relative;
    std::uint32_t reversed;
  };
  const Case cases[] = {{2, false, 3}, {3, false, 2}, {4, false, 5}, {5, false, 4},
                        {0, false, 0}, {1, false, 1}, {6, false, 6}, {0, true, 1},
                        {1, true, 0},  {2, true, 3},  {3, true, 2},  {4, true, 4}};
  DCTELgclGrdFld field;
  for (const Case& c : cases) {
    EXPECT_EQ(field.ReverseDirection(c.direction, c.relative), c.reversed)
        << c.direction << (c.relative ? " relative" : "");
  }
}

TEST(GridGeometryTest, TheAngleCacheGivesTheComputedAngles) {
  FreeAngleCache();
  std::vector<std::uint32_t> computed;
  for (std::int32_t y = -11; y <= 11; ++y) {
    for (std::int32_t x = -11; x <= 11; ++x) computed.push_back(CellVectorAngle(x, y));
  }
  BuildAngleCache();
  std::size_t i = 0;
  for (std::int32_t y = -11; y <= 11; ++y) {
    for (std::int32_t x = -11; x <= 11; ++x) {
      EXPECT_EQ(CellVectorAngle(x, y), computed[i++]) << x << "," << y;
      EXPECT_EQ(CellVectorAngle(x, y), VectorAngleFixed(x, y));
    }
  }
  FreeAngleCache();
  EXPECT_FALSE(HasAngleCache());
}

TEST(GridGeometryTest, SubCellDistancesRunFromTheMiddleOutward) {
  DCTELgclGrdFldMngr manager(1);
  const std::int32_t row7[] = {256, 224, 192, 160, 128, 96,  64,  32,
                               32,  64,  96,  128, 160, 192, 224, 256};
  for (std::size_t column = 0; column < 16; ++column)
    EXPECT_EQ(manager.SubCellDistance(7, column), row7[column]) << column;
  EXPECT_EQ(manager.SubCellDistance(0, 0), 352);
  EXPECT_EQ(manager.SubCellDistance(15, 15), 352);
  EXPECT_EQ(manager.SubCellDistance(8, 8), 32);
}

TEST(GridGeometryTest, CornerHeightsRaiseTheCornersAroundALowCellsTopRightVertex) {
  // (1, 1) is lower than the cell above it (top 5) and the one to its right (top 3 + 4): the
  // four corners at its top-right vertex get the lower of the two, 5. (1, 2) is lower than the
  // cell above but not than the one on its right.
  const testing::TextMap map = testing::ParseMap("0 5 0\n0 1 3O4\n0 0 0");
  DCTELgclGrdFldMngr manager(1);
  ASSERT_EQ(manager.SetGrid(map.width, map.height, map.cells), 0u);
  using Corners = std::array<std::int32_t, 4>;
  EXPECT_EQ(manager.CornerHeights(1, 0), (Corners{0, 0, 0, 5}));
  EXPECT_EQ(manager.CornerHeights(2, 0), (Corners{0, 0, 5, 0}));
  EXPECT_EQ(manager.CornerHeights(1, 1), (Corners{0, 5, 0, 0}));
  EXPECT_EQ(manager.CornerHeights(2, 1), (Corners{5, 0, 0, 0}));
  for (const auto& [x, y] : {std::pair{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}})
    EXPECT_EQ(manager.CornerHeights(x, y), (Corners{0, 0, 0, 0})) << x << "," << y;
}

TEST(GridGeometryTest, ZonesReachTheNeighboursWithinTheHeightLimit) {
  struct Case {
    std::int32_t limit;
    const char* zones;  // the zone bits of each cell, drawn
  };
  // The unit stands on (1, 1), ground 2; the neighbours lie 0, 1, 2 and 3 levels off.
  const testing::TextMap map = testing::ParseMap("0 2 0\n0 2 5\n0 4 0");
  const Case cases[] = {
      {-1, "0 0 0\n0 0 0\n0 0 0"},
      {0, "0 9 0\n0 9 0\n0 0 0"},
      {2, "0 9 0\n9 9 0\n0 9 0"},
      {3, "0 9 0\n9 9 9\n0 9 0"},
  };
  DCTELgclGrdFldMngr manager(1);
  ASSERT_EQ(manager.SetGrid(map.width, map.height, map.cells), 0u);
  FieldUnit unit;
  unit.x = 1;
  unit.y = 1;
  unit.flags.zone = 0x1109;  // only the sides' bits 0-7 are projected
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    unit.zone_height_limit = c.limit;
    std::vector<FieldCell> cells = map.cells;
    manager.ProjectZone(cells, unit);
    std::string drawn;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      drawn += std::to_string(cells[i].zone);
      drawn += i % 3 == 2 ? "\n" : " ";
    }
    EXPECT_EQ(drawn, testing::Drawn(c.zones));
  }
  // A unit outside the grid projects nothing.
  unit.x = -1;
  unit.zone_height_limit = 3;
  std::vector<FieldCell> cells = map.cells;
  manager.ProjectZone(cells, unit);
  for (const FieldCell& cell : cells) EXPECT_EQ(cell.zone, 0u);
}

}  // namespace
}  // namespace kve

// Threat tables worked out by hand on a 5 x 5 map, and copies of a manager that answer as the
// original does.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "strategy/fields/grid_field_manager.h"
#include "tests/strategy/field_maps.h"

namespace kve {
namespace {

// With all heights equal, climbing never limits a move, so the expected tables are symmetric
// around the unit.
constexpr const char* kFlat5x5 = "0 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0";

// Each cell as its hit flag and its counts from directions 2, 3, 4 and 5, in five digits.
std::string DrawThreats(const std::vector<std::uint32_t>& table, std::int32_t width) {
  // Works through the table in rows of width cells, kThreatWords (7) words to a cell. The last two
  // words of a cell are expected to be 0 and are checked here, not drawn, so a failure in them is
  // reported apart from the comparison of the text. A count above 9 would take two digits and
  // shift the drawing.
  std::string text;
  for (std::size_t cell = 0; cell * kThreatWords < table.size(); ++cell) {
    for (std::size_t word = 0; word < 5; ++word) text += std::to_string(table[cell * 7 + word]);
    EXPECT_EQ(table[cell * 7 + 5], 0u);
    EXPECT_EQ(table[cell * 7 + 6], 0u);
    text += (cell + 1) % static_cast<std::size_t>(width) == 0 ? "\n" : " ";
  }
  return text;
}

// Hit from the unit's cell (2, 2) and the four cells next to it, one cell far; or, the same by
// symmetry, hit from (2, 2) alone with a splash of one cell.
constexpr const char* kAroundTheMiddle =
    "00000 00000 10100 00000 00000\n"
    "00000 10101 10100 10110 00000\n"
    "10001 10001 11111 10010 10010\n"
    "00000 11001 11000 11010 00000\n"
    "00000 00000 11000 00000 00000";

// Puts one unit in the middle of the flat map and lets a test build tables for a single pattern
// and read them back as text. Tables belong to a unit and a pattern together, so Table has to be
// given a pattern equal to the one passed to Build.
class ThreatTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const testing::TextMap map = testing::ParseMap(kFlat5x5);
    ASSERT_EQ(manager_.SetGrid(map.width, map.height, map.cells), 0u);
    ASSERT_EQ(manager_.CreateUnit(unit_), 0u);
    ASSERT_EQ(manager_.SetUnitPosition(unit_, 2, 2), 0u);
  }
  std::uint32_t Build(std::int32_t move, const AttackPattern& pattern, bool double_move) {
    ThreatRequest request;
    request.max_climb = 1;
    request.move = move;
    // A pointer and a count of one: the request refers to the caller's pattern, which stays alive
    // for the whole call.
    request.patterns = {&pattern, 1};
    request.double_move = double_move;
    return manager_.BuildThreatTables(unit_, request);
  }
  std::string Table(const AttackPattern& pattern, bool second) {
    std::vector<std::uint32_t> table;
    const std::uint32_t code = manager_.GetThreatTable(table, unit_, pattern, second);
    // Returning the code as text lets one EXPECT_EQ cover both outcomes, since a drawing starts
    // with a digit and can't equal "code ...".
    if (code != 0) return "code " + std::to_string(code);
    return DrawThreats(table, 5);
  }

  DCTELgclGrdFldMngr manager_{1};
  std::uint32_t unit_ = 0;
};

// Worked out by hand: five cells to attack from, four targets each, gives 20 attacks, and the
// direction digits of kAroundTheMiddle add up to 20. Direction 2 is an attack from the cell above,
// 3 from below, 4 from the left and 5 from the right. Cell (1, 1) reads 10101, as it is hit from
// (1, 2) below it and (2, 1) to its right.
TEST_F(ThreatTableTest, CountsTheAttacksArrivingFromEachDirection) {
  const AttackPattern melee{0, 1, 0, 0, 0};
  ASSERT_EQ(Build(1, melee, false), 0u);
  EXPECT_EQ(Table(melee, false), testing::Drawn(kAroundTheMiddle));
  // Without double_move the second table does not exist; asking for it gives a code, not an empty
  // table.
  EXPECT_EQ(Table(melee, true), "code " + std::to_string(field_codes::kNoSecondTable));
}

// Same drawing, different reason: the targets are the four neighbours of (2, 2), and the splash
// carries on from each. Cell (1, 1) is reached through the target below it and the one to its
// right, and the unit's own cell through all four.
TEST_F(ThreatTableTest, ASplashHitsTheCellsAroundEachTarget) {
  const AttackPattern blast{0, 1, 0, 0, 1};
  // Move 0: the unit threatens from its own cell only.
  ASSERT_EQ(Build(0, blast, false), 0u);
  EXPECT_EQ(Table(blast, false), testing::Drawn(kAroundTheMiddle));
}

// Cells are stored row by row, so cell (x, y) starts at word (y * 5 + x) * 7: (1, 0) at word 7,
// (2, 1) at 49 and the unit's cell (2, 2) at 84.
TEST_F(ThreatTableTest, DoubleMoveFillsTheSecondTableForKindZeroOnly) {
  const AttackPattern melee{0, 1, 0, 0, 0};
  const AttackPattern other_kind{1, 1, 0, 0, 0};
  ASSERT_EQ(Build(1, melee, true), 0u);
  EXPECT_EQ(Table(melee, false), testing::Drawn(kAroundTheMiddle));
  // From the cells two moves away: (1, 0) is hit from (2, 0) and (1, 1), the corners of the map
  // (three or four moves from the unit) are not.
  std::vector<std::uint32_t> second;
  ASSERT_EQ(manager_.GetThreatTable(second, unit_, melee, true), 0u);
  const std::vector<std::uint32_t> hit_from_below_and_right = {1, 0, 1, 0, 1, 0, 0};
  EXPECT_EQ(std::vector<std::uint32_t>(second.begin() + 7, second.begin() + 14),
            hit_from_below_and_right);
  EXPECT_EQ(second[0], 0u);
  EXPECT_EQ(second[12 * 7], 0u);  // the unit's own cell: all its neighbours are one move away
  // (2, 1) is hit from (2, 0) above, (1, 1) on the left and (3, 1) on the right.
  EXPECT_EQ(std::vector<std::uint32_t>(second.begin() + 49, second.begin() + 56),
            (std::vector<std::uint32_t>{1, 1, 0, 1, 1, 0, 0}));
  // This pattern differs from melee in its kind alone, and that is enough: double_move is asked
  // for and the build succeeds, yet only the first table exists.
  ASSERT_EQ(Build(1, other_kind, true), 0u);
  EXPECT_EQ(Table(other_kind, false), testing::Drawn(kAroundTheMiddle));
  EXPECT_EQ(Table(other_kind, true), "code " + std::to_string(field_codes::kNoSecondTable));
}

// BuildThreatTables reuses a table it already has for an equal pattern, even if the unit has moved
// since. After the move to (0, 0) the second Build reports success but the table still shows the
// threats around (2, 2). Code that moves a unit must call ClearThreatTables before building to get
// tables for the new cell.
TEST_F(ThreatTableTest, AnEqualPatternKeepsItsTablesUntilCleared) {
  const AttackPattern melee{0, 1, 0, 0, 0};
  ASSERT_EQ(Build(1, melee, false), 0u);
  ASSERT_EQ(manager_.SetUnitPosition(unit_, 0, 0), 0u);
  ASSERT_EQ(Build(1, melee, false), 0u);
  EXPECT_EQ(Table(melee, false), testing::Drawn(kAroundTheMiddle));
  ASSERT_EQ(manager_.ClearThreatTables(unit_), 0u);
  EXPECT_EQ(Table(melee, false), "code " + std::to_string(field_codes::kNoThreatTable));
  ASSERT_EQ(Build(1, melee, false), 0u);
  EXPECT_NE(Table(melee, false), testing::Drawn(kAroundTheMiddle));
}

TEST_F(ThreatTableTest, UnknownUnitsAndPatternsAnswerTheirCodes) {
  const AttackPattern melee{0, 1, 0, 0, 0};
  std::vector<std::uint32_t> table;
  // Range 1 is built so that the next lookup, with range 2, fails on the pattern and not because
  // the unit has no tables.
  EXPECT_EQ(Build(1, melee, false), 0u);
  EXPECT_EQ(manager_.GetThreatTable(table, unit_, {0, 2, 0, 0, 0}, false),
            field_codes::kNoThreatTable);
  EXPECT_EQ(manager_.GetThreatTable(table, unit_ + 1, melee, false), field_codes::kUnknownUnit);
  EXPECT_EQ(manager_.ClearThreatTables(unit_ + 1), field_codes::kUnknownUnit);
  ThreatRequest request;
  // The request is left at its defaults; the unknown unit alone decides the code.
  EXPECT_EQ(manager_.BuildThreatTables(unit_ + 1, request), field_codes::kUnknownUnit);
}

// Fills a manager with three kinds of unit (own cost table, flying, plain), copies it and puts the
// same questions to both. The copy is a separate object owned by the caller, and it must carry
// over the grid, cost tables, unit settings, threat tables and id counters.
TEST(FieldManagerCloneTest, ACopyAnswersAsTheOriginal) {
  DCTELgclGrdFldMngr original(2);
  // A manager that has no grid yet can't be copied.
  EXPECT_EQ(original.CloneFieldManager(), nullptr);
  const testing::TextMap map = testing::ParseMap("0 1 2 2\n0 0W 3 0\n1 0 0+2 0O2");
  ASSERT_EQ(original.SetGrid(map.width, map.height, map.cells), 0u);
  std::uint32_t table = 0;
  ASSERT_EQ(original.AddCostTable(table, std::vector<std::uint32_t>(12, 1)), 0u);
  std::uint32_t units[3];
  for (std::uint32_t& unit : units) ASSERT_EQ(original.CreateUnit(unit), 0u);
  ASSERT_EQ(original.SetUnitPosition(units[0], 0, 0), 0u);
  ASSERT_EQ(original.SetUnitPosition(units[1], 3, 2), 0u);
  ASSERT_EQ(original.SetUnitPosition(units[2], 3, 2), 0u);  // the same cell: the newest is found
  ASSERT_EQ(original.SetUnitCostTable(units[0], table), 0u);
  ASSERT_EQ(original.SetUnitMoveFlags(units[1], {kMoveFlying, 4}), 0u);
  const AttackPattern bow{0, 3, 16, 64, 0};
  ThreatRequest request;
  request.max_climb = 2;
  request.move = 2;
  request.patterns = {&bow, 1};
  request.double_move = true;
  ASSERT_EQ(original.BuildThreatTables(units[0], request), 0u);

  const std::unique_ptr<DCTELgclFldMngr> clone = original.CloneFieldManager();
  ASSERT_NE(clone, nullptr);
  ASSERT_NE(original.FindUnitAt(3, 2), nullptr);
  EXPECT_EQ(original.FindUnitAt(3, 2)->id, units[2]);
  // The copy has to keep the order in which units sharing a cell are found, not just their
  // positions.
  EXPECT_EQ(clone->FindUnitAt(3, 2)->id, units[2]);
  std::vector<MoveRecord> records(12);
  // ComputeMoveRange has not run on the copy yet, so there are no records to hand out. The loop
  // below computes the ranges on both managers before comparing them.
  EXPECT_EQ(clone->GetMoveRecords(records, units[0]), field_codes::kNoMoveField);
  for (const std::uint32_t unit : units) {
    SCOPED_TRACE(unit);
    ASSERT_EQ(original.ComputeMoveRange(unit, {2, 4, -1, -1, true}), 0u);
    ASSERT_EQ(clone->ComputeMoveRange(unit, {2, 4, -1, -1, true}), 0u);
    EXPECT_EQ(testing::DrawCosts(*clone, unit), testing::DrawCosts(original, unit));
  }
  for (const bool second : {false, true}) {
    std::vector<std::uint32_t> from_original;
    std::vector<std::uint32_t> from_clone;
    ASSERT_EQ(original.GetThreatTable(from_original, units[0], bow, second), 0u);
    // BuildThreatTables was never called on the copy, so the tables it returns came over with the
    // copying.
    ASSERT_EQ(clone->GetThreatTable(from_clone, units[0], bow, second), 0u);
    EXPECT_EQ(from_clone, from_original);
  }
  AreaQuery query;
  query.x = 1;
  query.y = 2;
  query.range = 3;
  query.height_factor = 16;
  query.arc_height = 64;
  AreaCells original_cells;
  AreaCells clone_cells;
  ASSERT_EQ(original.QueryArea(original_cells, query), 0u);
  ASSERT_EQ(clone->QueryArea(clone_cells, query), 0u);
  EXPECT_EQ(clone_cells.cells, original_cells.cells);
  EXPECT_EQ(clone_cells.distances, original_cells.distances);
  // Guards the comparisons above: two empty results would also be equal.
  EXPECT_FALSE(original_cells.cells.empty());
  // New ids follow the largest copied one.
  std::uint32_t next = 0;
  ASSERT_EQ(clone->CreateUnit(next), 0u);
  EXPECT_EQ(next, units[2] + 1);
  // Unit ids and cost table ids are counted separately, so the new table follows table, not the
  // unit just created.
  ASSERT_EQ(clone->AddCostTable(next, std::vector<std::uint32_t>(12, 0)), 0u);
  EXPECT_EQ(next, table + 1);
}

}  // namespace
}  // namespace kve

// The logical-field rows of group $D0 run by the interpreter: each row's argument order and the
// number it pushes, what the rows write into the save-data area, unknown managers, out areas too
// small for what a row writes, and a parallel run's workers, which may not use field managers.
// Scripts keep their buffers in the save-data area, whose script pointers are the offsets.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/saves/save_data_area.h"
#include "foundation/threads/worker_pool.h"
#include "interpreter/vm/group_dispatch.h"
#include "interpreter/vm/vm_thread.h"
#include "strategy/fields/field_angles.h"
#include "strategy/fields/field_manager.h"
#include "strategy/instructions/evaluation_instructions.h"
#include "strategy/services/evaluation_services.h"
#include "tests/instructions/display/display_script.h"
#include "tests/strategy/evaluation_rows.h"
#include "tests/strategy/field_maps.h"
#include "tools/script_assembler.h"

namespace kve {
namespace {

// Where the scripts keep their records.
constexpr std::uint32_t kCells = 0x400;
// Nine words, one for each cell of the 3 x 3 map, end at 0x524, below kFlags.
constexpr std::uint32_t kValues = 0x500;
// Two words: $D016 reads the move flags here and the zone bits right after them.
constexpr std::uint32_t kFlags = 0x540;
constexpr std::uint32_t kTableId = 0x600;
constexpr std::uint32_t kUnit1 = 0x604;
constexpr std::uint32_t kUnit2 = 0x608;
constexpr std::uint32_t kDirections = 0x610;
constexpr std::uint32_t kSteps = 0x630;
// Nine records of 24 bytes take 0xD8 bytes, so a whole grid of them ends at 0x7D8, below kList. A
// larger map or a longer record would need the offsets after this one moved.
constexpr std::uint32_t kRecords = 0x700;
// A list of x, y pairs. The 0x40 bytes up to kCount hold eight of them, as many as a 3 x 3 grid
// can give without its start cell.
constexpr std::uint32_t kList = 0x800;
constexpr std::uint32_t kCount = 0x840;
constexpr std::uint32_t kArea = 0x880;
constexpr std::uint32_t kDistances = 0x8C0;
constexpr std::uint32_t kAreaCount = 0x8F0;
constexpr std::uint32_t kAngle = 0x900;
constexpr std::uint32_t kDirection = 0x904;
constexpr std::uint32_t kNewManager = 0x908;

// The ids a fresh manager is expected to hand out. All rows of a script are built before it runs,
// so a later row cannot take the id that an earlier one wrote; it has to be known beforehand. The
// tests compare these values with the words the rows write.
constexpr std::int64_t kFirstUnit = 0x20000000;
constexpr std::int64_t kSecondUnit = 0x20000001;
constexpr std::int64_t kFirstTable = 0x10000000;

using Row = testing::EvaluationRow;

// Gives each test a zeroed stretch of the save-data area, a head thread to hang its scripts on and
// one field manager of its own. Units, tables and move fields live in that manager, so they carry
// over from one script to the next within a test, but not from test to test.
class EvaluationRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (GetSaveDataArea().empty()) AllocateWorkBuffers();
    // Clears what an earlier test left, since the area is allocated just once. All offsets above
    // lie below 0x1000; a new one beyond that would not be cleared.
    std::memset(GetSaveDataArea().data(), 0, 0x1000);
    RegisterEvaluationInstructions();
    head_ = std::make_unique<CThread>(nullptr, 0, 0, 0, false, 0);
    // Creation answers 1 for success and 0 for failure, the reverse of most rows, where 0 means
    // success.
    ASSERT_EQ(CreateFieldManager(manager_, 0, 1), 1u);
  }
  void TearDown() override {
    head_->DeleteFollowingThreads();
    // The result is ignored because a test may have deleted the manager through $D001 already, and
    // a second deletion just answers 0.
    DeleteFieldManager(manager_);
  }

  static std::uint32_t WordAt(std::uint32_t offset) {
    std::uint32_t value = 0;
    std::memcpy(&value, GetSaveDataArea().data() + offset, 4);
    return value;
  }
  static void PutWordsAt(std::uint32_t offset, const std::vector<std::uint32_t>& words) {
    testing::PutSaveWords(offset, words);
  }
  static std::vector<std::uint32_t> WordsAt(std::uint32_t offset, std::size_t count) {
    return testing::SaveWords(offset, count);
  }
  // Copies the parsed cells to where $D004 reads them, 16 bytes for each cell in row order. The
  // grid itself changes only when a script runs $D004 on kCells.
  static void PutMap(const char* text) {
    const testing::TextMap map = testing::ParseMap(text);
    std::memcpy(GetSaveDataArea().data() + kCells, map.cells.data(), map.cells.size() * 16);
  }

  // For scripts that are expected to fail: hands back the outcome with its fatal text and stack
  // instead of checking them.
  testing::DisplayOutcome Run(const std::vector<Row>& rows) {
    return testing::RunEvaluationRows(head_.get(), rows);
  }
  // Expects exactly one number on the stack for each row. A failed ASSERT inside leaves only the
  // helper, so the calling test still goes on to its next line.
  void RunAndCheck(const std::vector<Row>& rows) {
    testing::RunAndCheckEvaluationRows(head_.get(), rows);
  }

  std::unique_ptr<CThread> head_;
  std::uint32_t manager_ = 0;
};

// One script runs the rows in order, and the order matters: the grid must exist before units are
// placed, and the search of $D020 must run before $D021, $D022 and $D023 can read its move field.
// The failing rows are mixed in to show that they do not disturb the state the next rows need.
TEST_F(EvaluationRowsTest, EveryFieldRowPushesItsNumber) {
  // A wall in the middle; the second unit stands in the bottom-right corner.
  PutMap("0 0 0\n0 0W 0\n0 0 0");
  // Cost values for $D005, one word for each cell. The table id it writes is what $D017 then gives
  // to the unit.
  PutWordsAt(kValues, std::vector<std::uint32_t>(9, 0));
  PutWordsAt(kFlags, {0, 1});
  const std::int64_t m = manager_;
  RunAndCheck({
      {0x04, {m, 0, 3, kCells}, 2},
      {0x04, {m, 3, 3, kCells}, 0},
      {0x05, {kTableId, m, kValues}, 0},
      {0x10, {kUnit1, m}, 0},
      {0x10, {kUnit2, m}, 0},
      {0x14, {m, kFirstUnit, 0, 0}, 0},
      {0x14, {m, kFirstUnit, 3, 0}, 5},
      {0x14, {m, kSecondUnit, 2, 2}, 0},
      {0x14, {m, 0x12345, 2, 2}, 4},
      {0x15, {m, kFirstUnit, 3, 128}, 0},
      {0x15, {m, kFirstUnit, -1, 128}, 10},
      {0x15, {m, kFirstUnit, 3, -1}, 11},
      {0x16, {m, kFirstUnit, kFlags}, 0},
      {0x17, {m, kFirstUnit, kFirstTable}, 0},
      {0x17, {m, kFirstUnit, kFirstTable + 1}, 6},
      {0x18, {m, kFirstUnit, 5}, 0},
      {0x18, {m, kFirstUnit, 1}, 12},
      {0x20, {m, kFirstUnit, 1, 0, -1, -1}, 0},
      {0x20, {m, 0x12345, 1, 0, -1, -1}, 4},
      {0x21, {kDirections, kSteps, m, kFirstUnit, 2, 1}, 0},
      {0x21, {kDirections, kSteps, m, kFirstUnit, 3, 1}, 8},
      {0x22, {kRecords, m, kFirstUnit}, 0},
      {0x22, {kRecords, m, kSecondUnit}, 7},
      {0x23, {kList, kCount, m, kFirstUnit}, 0},
      {0x28, {kArea, kDistances, kAreaCount, m, 0, 0, 0, 0, 0, 0, 0}, 0},  // nothing found
      {0x28, {kArea, kDistances, kAreaCount, m, 0, 0, 1, 0, 0, 0, 0}, 0},
      {0x2C, {kAngle, 0, 1, m, kFirstUnit}, 0},
      {0x2C, {kAngle, 0, 1, m, 0x12345}, 4},
      {0x2D, {kDirection, m, 0, 0, 1, 0}, 0},
  });
  // The words are read after the whole script has ended, so each check sees the last write.
  // kAreaCount, for one, holds the count of the second $D028 row, not the first.
  EXPECT_EQ(WordAt(kTableId), kFirstTable);
  EXPECT_EQ(WordAt(kUnit1), kFirstUnit);
  EXPECT_EQ(WordAt(kUnit2), kSecondUnit);
  // Around the wall and past the corner: right, right, down.
  EXPECT_EQ(WordAt(kSteps), 3u);
  // The path runs (0, 0), (1, 0), (2, 0), (2, 1), so 5 stands for a step to the right and 3 for a
  // step down.
  EXPECT_EQ(WordsAt(kDirections, 3), (std::vector<std::uint32_t>{5, 5, 3}));
  // (2, 1): reached, from above, 3 steps, cost 3, no climbing, 2 turns.
  EXPECT_EQ(WordsAt(kRecords + 5 * 24, 6), (std::vector<std::uint32_t>{1, 2, 3, 3, 0, 2}));
  // The wall and the other unit's cell were met (reached, no way back), the start has
  // direction 1.
  EXPECT_EQ(WordsAt(kRecords + 4 * 24, 6), (std::vector<std::uint32_t>{1, 0, 0, 0, 0, 0}));
  // Records lie row by row: cell (x, y) has index 3 * y + x, so index 8 is (2, 2), where the
  // second unit stands.
  EXPECT_EQ(WordsAt(kRecords + 8 * 24, 6), (std::vector<std::uint32_t>{1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(WordsAt(kRecords, 6), (std::vector<std::uint32_t>{1, 1, 0, 0, 0, 0}));
  // Nine cells less the start, the wall and the cell of the other unit leave six. The pairs are
  // listed row by row, x before y.
  EXPECT_EQ(WordAt(kCount), 6u);
  EXPECT_EQ(WordsAt(kList, 12), (std::vector<std::uint32_t>{1, 0, 2, 0, 0, 1, 2, 1, 0, 2, 1, 2}));
  // A range of 1 around (0, 0) takes in (1, 0) and (0, 1). Their distances are in 16.16 fixed
  // point, so 0x10000 is 1.0.
  EXPECT_EQ(WordAt(kAreaCount), 2u);
  EXPECT_EQ(WordsAt(kArea, 4), (std::vector<std::uint32_t>{1, 0, 0, 1}));
  EXPECT_EQ(WordsAt(kDistances, 2), (std::vector<std::uint32_t>{0x10000, 0x10000}));
  EXPECT_EQ(WordAt(kAngle), 90u << 16);  // the cell below, against a facing to the right
  EXPECT_EQ(WordAt(kDirection), 4u);

  // Takes things down from the inside out. Once $D012 has run, $D022 pushes 7 for a unit whose
  // records it gave before; the second $D011 no longer finds its unit and pushes 4; $D001 pushes 1
  // for the deletion and 0 when nothing is left to delete.
  RunAndCheck({
      {0x12, {m, kFirstUnit}, 0},
      {0x22, {kRecords, m, kFirstUnit}, 7},
      {0x11, {m, kSecondUnit}, 0},
      {0x11, {m, kSecondUnit}, 4},
      {0x01, {m}, 1},
      {0x01, {m}, 0},
  });
}

// Deletion pushes 0 for an id it cannot find, while the other rows here push 1.
TEST_F(EvaluationRowsTest, AnUnknownManagerGivesOne) {
  const std::int64_t unknown = 0x7777;
  // A marker no row would write, so the last check can tell an out word left alone from one set to
  // 0.
  PutWordsAt(kDirection, {0xABCD});
  RunAndCheck({
      {0x01, {unknown}, 0},
      {0x04, {unknown, 3, 3, kCells}, 1},
      {0x05, {kTableId, unknown, kValues}, 1},
      {0x10, {kUnit1, unknown}, 1},
      {0x11, {unknown, kFirstUnit}, 1},
      {0x12, {unknown, kFirstUnit}, 1},
      {0x14, {unknown, kFirstUnit, 0, 0}, 1},
      {0x15, {unknown, kFirstUnit, 3, 128}, 1},
      {0x16, {unknown, kFirstUnit, kFlags}, 1},
      {0x17, {unknown, kFirstUnit, kFirstTable}, 1},
      {0x18, {unknown, kFirstUnit, 5}, 1},
      {0x20, {unknown, kFirstUnit, 1, 0, -1, -1}, 1},
      {0x21, {kDirections, kSteps, unknown, kFirstUnit, 2, 1}, 1},
      {0x22, {kRecords, unknown, kFirstUnit}, 1},
      {0x23, {kList, kCount, unknown, kFirstUnit}, 1},
      {0x28, {kArea, kDistances, kAreaCount, unknown, 0, 0, 1, 0, 0, 0, 0}, 1},
      {0x2C, {kAngle, 0, 1, unknown, kFirstUnit}, 1},
      {0x2D, {kDirection, unknown, 0, 0, 1, 0}, 1},
  });
  EXPECT_EQ(WordAt(kDirection), 0xABCDu);
}

// The row takes the out pointer, the kind and the height units. Kind 1 pushes 0 and must leave the
// out word as it was, so a script has to look at the pushed number before using the id.
TEST_F(EvaluationRowsTest, CreatingAManagerWritesItsIdOnlyForKindZero) {
  PutWordsAt(kNewManager, {0xABCD});
  RunAndCheck({{0x00, {kNewManager, 1, 1}, 0}});
  EXPECT_EQ(WordAt(kNewManager), 0xABCDu);
  // Height units of 0 measure as 1.
  RunAndCheck({{0x00, {kNewManager, 0, 0}, 1}});
  const std::uint32_t id = WordAt(kNewManager);
  ASSERT_NE(id, 0xABCDu);
  DCTELgclFldMngr* created = FindFieldManager(id);
  ASSERT_NE(created, nullptr);
  // 9 + 16 + 144 = 169, whose root is 13. Had the height been multiplied by 0, the distance would
  // be 5.
  EXPECT_EQ(created->CellDistance(0, 0, 0, 3, 4, 12), 13.0);
  // TearDown knows only manager_, so this second manager has to be deleted here.
  EXPECT_EQ(DeleteFieldManager(id), 1u);
}

// The first script sets up a grid, a unit and its move field, so that each case below can fail
// only for want of room and not because something is unknown.
TEST_F(EvaluationRowsTest, AnAreaTooSmallEndsTheScriptBeforeAnythingIsWritten) {
  PutMap("0 0 0\n0 0 0\n0 0 0");
  PutWordsAt(kCount, {0xABCD});
  const std::int64_t m = manager_;
  RunAndCheck({
      {0x04, {m, 3, 3, kCells}, 0},
      {0x10, {kUnit1, m}, 0},
      {0x14, {m, kFirstUnit, 0, 0}, 0},
      {0x20, {m, kFirstUnit, 1, 0, -1, -1}, 0},
  });
  // Offsets serve as script pointers, so this is the first one past the area, and end - n leaves
  // room for exactly n bytes.
  const std::uint32_t end = static_cast<std::uint32_t>(GetSaveDataArea().size());
  struct Case {
    const char* name;
    Row row;
  };
  // Room against need, in bytes: 8 against 64 for the list, 24 against 216 for the records, 144
  // against 192 for the 3 x 4 grid, 8 against 36 for the cost values and 4 against 8 for the
  // flags. The huge grid would need about 2^66 bytes, more than 64 bits can count, so a product
  // that wrapped round could look small enough. Pointer 0 counts as null, although the area has a
  // byte at that offset.
  const Case cases[] = {
      {"eight reachable cells into room for one", {0x23, {end - 8, kCount, m, kFirstUnit}, 0}},
      {"nine records into room for one", {0x22, {end - 24, m, kFirstUnit}, 0}},
      {"a grid larger than its cells", {0x04, {m, 3, 4, end - 16 * 9}, 0}},
      {"a grid too large for any area", {0x04, {m, 0x7FFFFFFF, 0x7FFFFFFF, kCells}, 0}},
      {"cost values for part of the grid", {0x05, {kTableId, m, end - 8}, 0}},
      {"move flags without zone bits", {0x16, {m, kFirstUnit, end - 4}, 0}},
      {"a null out id", {0x10, {0, m}, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a script of its own, because the fatal error ends the script.
    const testing::DisplayOutcome outcome = Run({c.row});
    // The Japanese text means "invalid pointer".
    EXPECT_NE(outcome.fatal.find("無効なポインタ"), std::string::npos) << outcome.fatal;
    EXPECT_EQ(WordAt(kCount), 0xABCDu);
  }
  // Nothing changed: the grid is still 3 x 3 and the unit still has its move field.
  std::int32_t width = 0;
  // The refused 3 x 4 grid would have made this 4.
  std::int32_t height = 0;
  ASSERT_EQ(FindFieldManager(manager_)->GetGridSize(width, height), 0u);
  EXPECT_EQ(height, 3);
  std::int32_t cost = 0;
  EXPECT_EQ(FindFieldManager(manager_)->GetMoveCost(cost, kFirstUnit, 2, 2), 0u);
  // On the open map (2, 2) is four steps from (0, 0) at cost 1 each. The value can be read only
  // while the move field from the first script still exists.
  EXPECT_EQ(cost, 4);
}

// The row used is $D001, whose effect is easy to see: had a worker been allowed to run it, the
// manager would be gone. The message says that an instruction whose use is forbidden was detected.
TEST_F(EvaluationRowsTest, AParallelRunsWorkersAreRefused) {
  const testing::DisplayOutcome outcome =
      testing::RunRowOnParallelWorkers(head_.get(), 2, 0x01, {std::int64_t{manager_}});
  EXPECT_NE(outcome.fatal.find("使用が禁止されている命令を検出しました"), std::string::npos)
      << outcome.fatal;
  // The main script goes on after the parallel run and still pushes its 99; the refusal shows only
  // in the fatal text.
  EXPECT_EQ(outcome.stack, std::vector<std::uint32_t>{99});
  EXPECT_NE(FindFieldManager(manager_), nullptr);
}

TEST_F(EvaluationRowsTest, AnEmptySlotEndsTheScriptNamingIt) {
  // The message must name the sub-opcode as two upper-case hex digits, such as $D002.
  for (const std::uint8_t sub : {0x02, 0x13, 0x2E, 0xFF}) {
    char name[8];
    std::snprintf(name, sizeof name, "$D0%02X", sub);
    const testing::DisplayOutcome outcome = Run({{sub, {}, 0}});
    EXPECT_NE(outcome.fatal.find(std::string("未定義の評価命令 ") + name), std::string::npos)
        << outcome.fatal;
  }
}

// A set's insert reports false for a value it already holds, which is how a repeated sub-opcode or
// name is caught. A new row has to be added to the list below as well.
TEST(EvaluationInstructionsTest, EveryRowHasItsOwnSubOpcodeAndAName) {
  std::set<std::uint8_t> subs;
  std::set<std::string> names;
  for (const EvaluationInstruction& row : EvaluationInstructions()) {
    EXPECT_TRUE(subs.insert(row.sub).second) << int{row.sub};
    EXPECT_TRUE(names.insert(row.name).second) << row.name;
    EXPECT_NE(row.handler, nullptr) << row.name;
  }
  EXPECT_EQ(subs, (std::set<std::uint8_t>{
                      0x00, 0x01, 0x04, 0x05, 0x10, 0x11, 0x12, 0x14, 0x15, 0x16, 0x17, 0x18,
                      0x20, 0x21, 0x22, 0x23, 0x28, 0x2C, 0x2D, 0x40, 0x41, 0x60, 0x61, 0x62,
                      0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x70, 0x71, 0x72, 0x74,
                      0x75, 0x78, 0x79, 0x7A, 0x7B, 0x80, 0x81, 0x84, 0x87, 0x88, 0x8A, 0x8C,
                      0x8D, 0x8E, 0xC0, 0xC1, 0xC2, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8}));
}

// Several codes may share one number: 0x80000000 and 0xA0000000 both give 1, and 0x80000007 and
// 0xA0000004 both give 8. A number therefore cannot be turned back into its code. 0xFFFFFFFE
// passes through unchanged, and codes without an entry give 0xFFFFFFFF.
TEST(EvaluationServicesTest, ResultCodesTranslateToScriptNumbers) {
  // A few of each family, and codes the table does not name.
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {{0, 0},
                                                           {1, 29},
                                                           {0x80000000, 1},
                                                           {0x80000007, 8},
                                                           {0x8000000B, 12},
                                                           {0x90000003, 17},
                                                           {0xA0000000, 1},
                                                           {0xA0000004, 8},
                                                           {0xA0000007, 24},
                                                           {0xA000000B, 28},
                                                           {0xFFFFFFFE, 0xFFFFFFFE},
                                                           {0xFFFFFFFF, 0xFFFFFFFF},
                                                           {0x8000000D, 0xFFFFFFFF},
                                                           {2, 0xFFFFFFFF},
                                                           {0xA000000C, 0xFFFFFFFF}};
  for (const auto& [code, number] : cases)
    EXPECT_EQ(TranslateEvaluatorResult(code), number) << std::hex << code;
}

// Runs without the fixture, so the shutdown call is also what removes the two managers. They were
// created before the services were initialised, and shutdown deletes them all the same.
TEST(EvaluationServicesTest, ManagersGetIdsInOrderAndGoAtShutdown) {
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  ASSERT_EQ(CreateFieldManager(first, 0, 1), 1u);
  ASSERT_EQ(CreateFieldManager(second, 0, 1), 1u);
  EXPECT_EQ(second, first + 1);
  std::uint32_t untouched = 0xABCD;
  // Kind 2 is refused like kind 1, and the out value stays as it was.
  EXPECT_EQ(CreateFieldManager(untouched, 2, 1), 0u);
  EXPECT_EQ(untouched, 0xABCDu);
  InitEvaluationServices();
  EXPECT_TRUE(HasAngleCache());
  ShutdownEvaluationServices();
  EXPECT_FALSE(HasAngleCache());
  EXPECT_EQ(FindFieldManager(first), nullptr);
  EXPECT_EQ(FindFieldManager(second), nullptr);
  EXPECT_EQ(DeleteFieldManager(first), 0u);
}

}  // namespace
}  // namespace kve

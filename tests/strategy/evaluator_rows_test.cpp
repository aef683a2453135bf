// The evaluator rows of group $D0 run by the interpreter: each row's arguments and the numbers
// it pushes, a posted evaluation polled until its actions arrive in the save-data area, an area
// too small for them, a refused thread, and the group's 58 rows. Scripts keep their buffers in
// the save-data area, whose script pointers are the offsets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/saves/save_data_area.h"
#include "interpreter/vm/group_dispatch.h"
#include "interpreter/vm/vm_thread.h"
#include "platform/system/thread.h"
#include "platform/system/time.h"
#include "strategy/evaluator/slg_evaluator.h"
#include "strategy/instructions/evaluation_instructions.h"
#include "strategy/services/evaluation_services.h"
#include "strategy/services/evaluator_services.h"
#include "tests/strategy/evaluation_rows.h"
#include "tests/strategy/evaluator_scene.h"

namespace kve {
namespace {

// These offsets start at 0x2000, above the words used by the field row tests.
constexpr std::uint32_t kId = 0x2000;
constexpr std::uint32_t kResult = 0x2004;
constexpr std::uint32_t kCount = 0x2008;
// A record is read back below as 525 words, or 2100 bytes, so one written here ends at 0x3834,
// short of kRecords.
constexpr std::uint32_t kRecord = 0x3000;
constexpr std::uint32_t kRecords = 0x4000;
constexpr std::uint32_t kActions = 0x8000;

using Row = testing::EvaluationRow;

// Sets up a manager with a filled scene and keeps the unit records twice: in the save-data area
// for the scripts, and in records_ for an evaluator that a test drives directly to get the
// expected answer.
class EvaluatorRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (GetSaveDataArea().empty()) AllocateWorkBuffers();
    // Clears 0x2000 to 0xDFFF, which takes in all the offsets above.
    std::memset(GetSaveDataArea().data() + kId, 0, 0xC000);
    RegisterEvaluationInstructions();
    head_ = std::make_unique<CThread>(nullptr, 0, 0, 0, false, 0);
    ASSERT_EQ(CreateFieldManager(manager_, 0, 1), 1u);
    records_ = testing::FillEvaluatorScene(*FindFieldManager(manager_), 10, 4, 11);
    std::memcpy(GetSaveDataArea().data() + kRecords, records_.data(), 4 * sizeof(UnitRecord));
  }
  void TearDown() override {
    // The evaluator threads go first, since their jobs may still be reading the manager that is
    // deleted last.
    for (const std::uint32_t id : evaluators_) StopEvaluatorThread(id);
    head_->DeleteFollowingThreads();
    DeleteFieldManager(manager_);
  }

  static std::uint32_t WordAt(std::uint32_t offset) { return testing::SaveWords(offset, 1)[0]; }
  testing::DisplayOutcome Run(const std::vector<Row>& rows) {
    return testing::RunEvaluationRows(head_.get(), rows);
  }
  void RunAndCheck(const std::vector<Row>& rows) {
    testing::RunAndCheckEvaluationRows(head_.get(), rows);
  }
  // $D080 pushes nothing, so RunAndCheck, which wants a number for each row, cannot be used. The
  // id comes back through kId and is noted for TearDown to stop the thread.
  std::uint32_t NewEvaluator() {
    const testing::DisplayOutcome outcome = Run({{0x80, {kId}, 0}});
    EXPECT_EQ(outcome.fatal, "");
    EXPECT_TRUE(outcome.stack.empty());
    evaluators_.push_back(WordAt(kId));
    return WordAt(kId);
  }
  // Polls $D087 until the evaluator is idle; the outcome of the last poll.
  testing::DisplayOutcome Poll(std::uint32_t id) {
    for (;;) {
      const testing::DisplayOutcome outcome = Run({{0x87, {kResult, id}, 0}});
      // 14 means that the job is still running. Any other number, an empty stack or a fatal error
      // ends the loop, so the caller has to check the outcome itself.
      if (!outcome.fatal.empty() || outcome.stack != std::vector<std::uint32_t>{14}) {
        return outcome;
      }
      platform::SleepMilliseconds(1);
    }
  }
  std::vector<EvaluationResult> Actions() const {
    std::vector<EvaluationResult> actions(WordAt(kCount));
    std::memcpy(actions.data(), GetSaveDataArea().data() + kActions,
                actions.size() * sizeof(EvaluationResult));
    // Sorted so that the comparison does not depend on the order in which the actions were found.
    std::sort(actions.begin(), actions.end());
    return actions;
  }

  std::unique_ptr<CThread> head_;
  std::uint32_t manager_ = 0;
  std::vector<UnitRecord> records_;
  std::vector<std::uint32_t> evaluators_;
};

TEST_F(EvaluatorRowsTest, EveryEvaluatorRowPushesItsNumber) {
  const std::int64_t e = NewEvaluator();
  EXPECT_GE(e, 1);
  const std::int64_t m = manager_;
  const std::int64_t unknown = e + 100;
  // The last argument of $D088 and $D08D is 0 here, so their work is done when the row returns,
  // and later rows can rely on it. Unit counts of 0 and 65 push 16. Unit indices start at 0, so
  // with four units loaded index 4 pushes 17. An unknown evaluator or manager pushes 1.
  RunAndCheck({
      {0x84, {e, 3}, 0},
      {0x84, {e, 0}, 16},
      {0x84, {unknown, 3}, 1},
      {0x8C, {e, m}, 0},
      {0x8C, {e, m + 1000}, 1},
      {0x8C, {unknown, m}, 1},
      {0x88, {e, m, 4, kRecords, 0}, 0},
      {0x88, {e, m, 0, kRecords, 0}, 16},
      {0x88, {e, m, 65, kRecords, 0}, 16},
      {0x88, {e, m + 1000, 4, kRecords, 0}, 1},
      {0x8E, {kRecord, e, 4}, 17},
      {0x8E, {kRecord, e, 2}, 0},
      {0x8E, {kRecord, unknown, 2}, 1},
      {0x8D, {e, 4, kRecords, 1, 0}, 17},
      {0x8D, {e, 3, kRecords, 0, 0}, 0},
      {0x8D, {unknown, 3, kRecords, 0, 0}, 1},
      {0x8A, {kActions, kCount, unknown, 0, 100}, 1},
      {0x87, {kResult, unknown}, 1},
      // No job yet: the first read gives the initial 0.
      {0x87, {kResult, e}, 0},
  });
  EXPECT_EQ(
      testing::SaveWords(kRecord, 525),
      std::vector<std::uint32_t>(reinterpret_cast<const std::uint32_t*>(records_[2].data()),
                                 reinterpret_cast<const std::uint32_t*>(records_[2].data()) + 525));
  EXPECT_EQ(WordAt(kResult), 0u);
  // Reading takes the result away: the second read still pushes 0, but writes kResultRead in place
  // of a result.
  RunAndCheck({{0x87, {kResult, e}, 0}});
  EXPECT_EQ(WordAt(kResult), evaluator_numbers::kResultRead);

  // Posted: the load, then an evaluation, polled until the actions arrive.
  RunAndCheck({{0x88, {e, m, 4, kRecords, 1}, 0}});
  EXPECT_EQ(Poll(static_cast<std::uint32_t>(e)).stack, std::vector<std::uint32_t>{0});
  EXPECT_EQ(WordAt(kResult), 0u);
  RunAndCheck({{0x8A, {kActions, kCount, e, 0, 100}, 0}});
  EXPECT_EQ(Poll(static_cast<std::uint32_t>(e)).stack, std::vector<std::uint32_t>{0});
  EXPECT_EQ(WordAt(kResult), 0u);
  DCTESLGEvaluator direct(1);
  // Must match the 3 given to the script's evaluator through $D084, or the two could score
  // differently.
  direct.SetGroupCount(3);
  ASSERT_EQ(direct.LoadUnits(FindFieldManager(manager_), 4, records_), 0u);
  std::vector<EvaluationResult> expected;
  ASSERT_EQ(direct.EvaluateUnit(expected, 0, 100), 0u);
  std::sort(expected.begin(), expected.end());
  // Guards the comparison below, which two empty lists would also pass.
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(Actions(), expected);

  RunAndCheck({{0x8D, {e, 1, kRecords, 1, 1}, 0}});
  EXPECT_EQ(Poll(static_cast<std::uint32_t>(e)).stack, std::vector<std::uint32_t>{0});
  // The first row deletes the evaluator, and the second no longer finds it.
  RunAndCheck({{0x81, {e}, 0}, {0x81, {e}, 1}});
  // The evaluator is gone already, so TearDown must not stop it again.
  evaluators_.clear();
}

// The actions are copied into the area by the poll that finds the job finished, so that is where
// their size is checked. Posting with the same pointer succeeds, because the number of actions is
// not known yet.
TEST_F(EvaluatorRowsTest, ActionsThatDoNotFitTheirAreaEndTheScriptWhenPolled) {
  const std::int64_t e = NewEvaluator();
  const std::int64_t m = manager_;
  // Room for one action at the very end of the save-data area.
  const std::int64_t near_end = static_cast<std::int64_t>(GetSaveDataArea().size()) - 28;
  RunAndCheck({{0x88, {e, m, 4, kRecords, 0}, 0}, {0x8A, {near_end, kCount, e, 0, 100}, 0}});
  const testing::DisplayOutcome outcome = Poll(static_cast<std::uint32_t>(e));
  EXPECT_NE(outcome.fatal.find("無効なポインタ"), std::string::npos) << outcome.fatal;
}

TEST_F(EvaluatorRowsTest, ARefusedThreadLeavesTheIdAsItWas) {
  testing::PutSaveWords(kId, {0xABCD});
  // With a limit of 0 no thread can start, so creating the evaluator fails.
  platform::SetThreadStartLimitForTesting(0);
  const testing::DisplayOutcome outcome = Run({{0x80, {kId}, 0}});
  // Lifted at once, so that later tests can start threads again.
  platform::SetThreadStartLimitForTesting(std::nullopt);
  EXPECT_EQ(outcome.fatal, "");
  // The script gets no number and no error; the unchanged id word is the only sign of the refusal.
  EXPECT_TRUE(outcome.stack.empty());
  EXPECT_EQ(WordAt(kId), 0xABCDu);
}

TEST_F(EvaluatorRowsTest, AParallelRunsWorkersAreRefused) {
  testing::PutSaveWords(kId, {0xABCD});
  const testing::DisplayOutcome outcome =
      testing::RunRowOnParallelWorkers(head_.get(), 2, 0x80, {kId});
  EXPECT_NE(outcome.fatal.find("使用が禁止されている命令を検出しました"), std::string::npos)
      << outcome.fatal;
  EXPECT_EQ(outcome.stack, std::vector<std::uint32_t>{99});
  // A worker that had run $D080 would have written a new id here.
  EXPECT_EQ(WordAt(kId), 0xABCDu);
}

TEST_F(EvaluatorRowsTest, TheGroupHoldsExactlyItsRows) {
  std::set<std::uint8_t> registered;
  // The table has a slot for each sub-opcode, with null for the unused ones. SetUp has registered
  // the group, so the pointer can be followed.
  const InstructionTable& table = *GroupInstructionTable(0xD0);
  for (std::size_t sub = 0; sub < table.size(); ++sub) {
    if (table[sub] != nullptr) registered.insert(static_cast<std::uint8_t>(sub));
  }
  std::set<std::uint8_t> rows;
  for (const EvaluationInstruction& row : EvaluationInstructions()) rows.insert(row.sub);
  EXPECT_EQ(registered, rows);
  EXPECT_EQ(rows.size(), 58u);
  // The set and the list having the same size shows that no sub-opcode appears twice.
  EXPECT_EQ(EvaluationInstructions().size(), 58u);
  // Unused slots next to the evaluator rows and at the end of the table.
  for (const std::uint8_t sub : {0x82, 0x8F, 0xBF, 0xFF}) {
    char name[8];
    std::snprintf(name, sizeof name, "$D0%02X", sub);
    const testing::DisplayOutcome outcome = Run({{sub, {}, 0}});
    EXPECT_NE(outcome.fatal.find(std::string("未定義の評価命令 ") + name), std::string::npos)
        << outcome.fatal;
  }
}

}  // namespace
}  // namespace kve

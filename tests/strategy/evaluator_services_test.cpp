// The evaluator services with their threads: ids, posted jobs and their results, a busy
// evaluator, stops while jobs run, a refused thread start and the shutdown order. These run
// clean under ThreadSanitizer (-DKVE_TSAN=ON).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "foundation/threads/worker_pool.h"
#include "platform/system/thread.h"
#include "platform/system/time.h"
#include "strategy/evaluator/slg_evaluator.h"
#include "strategy/fields/grid_field_manager.h"
#include "strategy/services/evaluation_services.h"
#include "strategy/services/evaluator_services.h"
#include "tests/strategy/evaluator_scene.h"

namespace kve {
namespace {

// Tests post work to evaluators by id, poll until the busy answer stops, and then check the
// numbers returned and the bytes written into pretend script memory. TestPointers is that memory:
// the services take an area through it to write, and Results reads the records back. The fixture
// remembers the ids it hands out, so that TearDown can stop the evaluators before it deletes the
// field managers. A load with the posting argument false is done when the call returns, while a
// posted one has to be waited for.
struct InvalidPointer {
  std::uint32_t pointer;
};

// Script memory as areas by pointer; a pointer without an area ends the "script" by throwing.
class TestPointers final : public ScriptPointers {
 public:
  // An area may be larger than the bytes asked for, but not smaller. The span points into the
  // vector, so it holds only until that area is resized or erased.
  std::span<std::uint8_t> Take(std::uint32_t pointer, std::uint64_t bytes) override {
    const auto it = areas.find(pointer);
    if (it == areas.end() || bytes > it->second.size()) throw InvalidPointer{pointer};
    return {it->second.data(), static_cast<std::size_t>(bytes)};
  }
  // The count area says how many records are valid; the rest of the record area is ignored. The
  // result is sorted, so a list compared with it must be sorted too.
  std::vector<EvaluationResult> Results(std::uint32_t records, std::uint32_t count) {
    std::uint32_t n = 0;
    std::memcpy(&n, areas.at(count).data(), 4);
    std::vector<EvaluationResult> out(n);
    if (n != 0) std::memcpy(out.data(), areas.at(records).data(), n * sizeof(EvaluationResult));
    std::sort(out.begin(), out.end());
    return out;
  }

  std::map<std::uint32_t, std::vector<std::uint8_t>> areas;
};

// Keys into the areas, not real addresses. An evaluation takes a pair, and the second pair shows
// which of two evaluations wrote.
constexpr std::uint32_t kRecords = 0x100;
constexpr std::uint32_t kCount = 0x200;
constexpr std::uint32_t kOtherRecords = 0x300;
constexpr std::uint32_t kOtherCount = 0x400;

class EvaluatorServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLogicalProcessorCountForTesting(2);
    pointers_.areas[kRecords].resize(1 << 20);
    pointers_.areas[kCount].resize(4);
    pointers_.areas[kOtherRecords].resize(1 << 20);
    // The marker bytes let a test see that a refused evaluation left this count alone.
    pointers_.areas[kOtherCount].resize(4, 0xEE);
  }
  // The order matters: a stop waits for the running job, so no job is at work when the managers
  // go. Ids a test has already stopped or deleted may come up again here, and the answers are
  // ignored.
  void TearDown() override {
    for (const std::uint32_t id : evaluators_) StopEvaluatorThread(id);
    for (const std::uint32_t id : managers_) DeleteFieldManager(id);
    SetLogicalProcessorCountForTesting(0);
  }

  std::uint32_t NewEvaluator() {
    std::uint32_t id = 0;
    EXPECT_EQ(CreateEvaluatorThread(id), 0u);
    evaluators_.push_back(id);
    return id;
  }
  // A registered manager holding a seeded scene.
  std::uint32_t NewScene(std::int32_t side, std::uint32_t units, std::uint32_t seed,
                         std::vector<UnitRecord>& records) {
    std::uint32_t id = 0;
    // The field manager calls answer 1 for success, where the evaluator calls answer 0.
    EXPECT_EQ(CreateFieldManager(id, 0, 1), 1u);
    managers_.push_back(id);
    records = testing::FillEvaluatorScene(*FindFieldManager(id), side, units, seed);
    return id;
  }
  // Polls until the evaluator is idle; the result it read.
  std::uint32_t Wait(std::uint32_t id) {
    for (;;) {
      std::uint32_t result = 0;
      const std::uint32_t number = GetEvaluatorResult(result, id, pointers_);
      // Only busy is retried, so an unknown id fails the expectation instead of looping forever.
      // The job's own code comes back in the result: a bad unit index gives number 0 and result
      // 17. Polling also delivers the records, so this call can throw InvalidPointer.
      if (number != evaluator_numbers::kBusy) {
        EXPECT_EQ(number, 0u);
        return result;
      }
      platform::SleepMilliseconds(1);
    }
  }

  TestPointers pointers_;
  std::vector<std::uint32_t> evaluators_;
  std::vector<std::uint32_t> managers_;
};

TEST_F(EvaluatorServicesTest, IdsCountUpAndUnknownIdsAnswerOne) {
  const std::uint32_t first = NewEvaluator();
  const std::uint32_t second = NewEvaluator();
  EXPECT_GE(first, 1u);
  EXPECT_EQ(second, first + 1);
  // Ids are given out one by one, so this one has not been reached.
  const std::uint32_t unknown = second + 100;
  UnitRecord record{};
  std::uint32_t result = 0;
  EXPECT_EQ(SetEvaluatorUnits(unknown, 0, 1, {record}, true, pointers_), 1u);
  EXPECT_EQ(SetEvaluatorUnit(unknown, 0, record, true, true, pointers_), 1u);
  EXPECT_EQ(StartEvaluation(unknown, kRecords, kCount, 0, 5, pointers_), 1u);
  EXPECT_EQ(SetEvaluatorField(unknown, 0), 1u);
  EXPECT_EQ(SetEvaluatorGroupCount(unknown, 2), 1u);
  EXPECT_EQ(GetEvaluatorUnit(record, unknown, 0), 1u);
  EXPECT_EQ(GetEvaluatorResult(result, unknown, pointers_), 1u);
  // An unknown field manager answers 1 as well.
  EXPECT_EQ(SetEvaluatorUnits(first, 0xFFFF, 1, {record}, false, pointers_), 1u);
  EXPECT_EQ(SetEvaluatorField(first, 0xFFFF), 1u);
  EXPECT_EQ(StopEvaluatorThread(first), 0u);
  EXPECT_EQ(StopEvaluatorThread(first), 1u);
}

TEST_F(EvaluatorServicesTest, ARefusedThreadStartAnswers13AndRegistersNothing) {
  const std::uint32_t before = NewEvaluator();
  platform::SetThreadStartLimitForTesting(0);
  std::uint32_t id = 77;
  EXPECT_EQ(CreateEvaluatorThread(id), evaluator_numbers::kThreadNotStarted);
  platform::SetThreadStartLimitForTesting(std::nullopt);
  EXPECT_EQ(id, 77u);
  // The refused start would have taken this id. It is unknown here, and the next successful start
  // receives it, so the refusal used up no number.
  EXPECT_EQ(StopEvaluatorThread(before + 1), 1u);
  EXPECT_EQ(NewEvaluator(), before + 1);
}

TEST_F(EvaluatorServicesTest, PostedJobsLoadUnitsAndEvaluateAndTheResultIsReadOnce) {
  std::vector<UnitRecord> records;
  const std::uint32_t manager = NewScene(12, 6, 7, records);
  const std::uint32_t id = NewEvaluator();
  EXPECT_EQ(SetEvaluatorGroupCount(id, 3), 0u);
  // Zero is refused; the direct evaluator further down is given 3, so the comparison expects the
  // earlier count still to hold.
  EXPECT_EQ(SetEvaluatorGroupCount(id, 0), 16u);
  EXPECT_EQ(SetEvaluatorUnits(id, manager, 6, records, true, pointers_), 0u);
  EXPECT_EQ(Wait(id), 0u);
  std::uint32_t result = 0;
  // A second read still answers 0, but the result now says that it was read before.
  EXPECT_EQ(GetEvaluatorResult(result, id, pointers_), 0u);
  EXPECT_EQ(result, evaluator_numbers::kResultRead);
  UnitRecord back{};
  EXPECT_EQ(GetEvaluatorUnit(back, id, 5), 0u);
  EXPECT_EQ(back[0], records[5][0]);
  EXPECT_EQ(GetEvaluatorUnit(back, id, 6), 17u);

  // One unit posted, with a bad index, then bad counts.
  UnitRecord changed = records[2];
  // The scene draws this value from 20 to 59, so a 1 read back can only come from the posted
  // record.
  changed[7] = 1;
  EXPECT_EQ(SetEvaluatorUnit(id, 2, changed, false, true, pointers_), 0u);
  EXPECT_EQ(Wait(id), 0u);
  EXPECT_EQ(GetEvaluatorUnit(back, id, 2), 0u);
  EXPECT_EQ(back, changed);
  // The job finds the bad index, not the posting: the call answers 0 and the 17 arrives with the
  // result.
  EXPECT_EQ(SetEvaluatorUnit(id, 9, changed, false, true, pointers_), 0u);
  EXPECT_EQ(Wait(id), 17u);
  // The same bad count is reported in two places: through the result when posted, and by the call
  // itself when not.
  for (const std::uint32_t count : {0u, 65u}) {
    EXPECT_EQ(SetEvaluatorUnits(id, manager, count, {}, true, pointers_), 0u);
    EXPECT_EQ(Wait(id), 16u);
    EXPECT_EQ(SetEvaluatorUnits(id, manager, count, {}, false, pointers_), 16u);
  }
  // Puts the scene's record back in place of the changed one, so that both evaluators compare the
  // same units. The refused counts must have left the loaded units standing.
  EXPECT_EQ(SetEvaluatorUnit(id, 2, records[2], true, false, pointers_), 0u);

  // The evaluation's actions arrive when the result is read, as the evaluator gives them.
  EXPECT_EQ(StartEvaluation(id, kRecords, kCount, 1, 1000, pointers_), 0u);
  EXPECT_EQ(Wait(id), 0u);
  // The reference run uses the same group count, manager, records, unit index and limit as the
  // posted evaluation, without the service in between.
  DCTESLGEvaluator direct(1);
  direct.SetGroupCount(3);
  ASSERT_EQ(direct.LoadUnits(FindFieldManager(manager), 6, records), 0u);
  std::vector<EvaluationResult> expected;
  ASSERT_EQ(direct.EvaluateUnit(expected, 1, 1000), 0u);
  std::sort(expected.begin(), expected.end());
  // Two empty lists would also be equal, so the comparison needs actions to mean anything.
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(pointers_.Results(kRecords, kCount), expected);
  // A bad unit index writes nothing.
  std::memset(pointers_.areas[kCount].data(), 0xAB, 4);
  EXPECT_EQ(StartEvaluation(id, kRecords, kCount, 6, 1000, pointers_), 0u);
  EXPECT_EQ(Wait(id), 17u);
  EXPECT_EQ(pointers_.areas[kCount][0], 0xAB);
}

TEST_F(EvaluatorServicesTest, ABusyEvaluatorAnswers14AndChangesNothing) {
  std::vector<UnitRecord> records;
  const std::uint32_t manager = NewScene(24, 12, 3, records);
  const std::uint32_t id = NewEvaluator();
  // Loaded without posting, so that the evaluation started next is the only job that can make the
  // evaluator busy.
  EXPECT_EQ(SetEvaluatorUnits(id, manager, 12, records, false, pointers_), 0u);
  EXPECT_EQ(StartEvaluation(id, kRecords, kCount, 0, 1000, pointers_), 0u);
  UnitRecord record{};
  EXPECT_EQ(StartEvaluation(id, kOtherRecords, kOtherCount, 1, 1000, pointers_), 14u);
  EXPECT_EQ(SetEvaluatorUnits(id, manager, 12, records, true, pointers_), 14u);
  EXPECT_EQ(SetEvaluatorUnit(id, 0, record, true, false, pointers_), 14u);
  EXPECT_EQ(SetEvaluatorField(id, manager), 14u);
  EXPECT_EQ(SetEvaluatorGroupCount(id, 2), 14u);
  EXPECT_EQ(GetEvaluatorUnit(record, id, 0), 14u);
  EXPECT_EQ(Wait(id), 0u);
  EXPECT_FALSE(pointers_.Results(kRecords, kCount).empty());
  // The refused evaluation must not have touched its count, not even to write a zero.
  EXPECT_EQ(pointers_.areas[kOtherCount], std::vector<std::uint8_t>(4, 0xEE));
}

TEST_F(EvaluatorServicesTest, ResultsNotFetchedAreDeliveredBeforeTheNextJob) {
  std::vector<UnitRecord> records;
  const std::uint32_t manager = NewScene(12, 6, 5, records);
  const std::uint32_t id = NewEvaluator();
  EXPECT_EQ(SetEvaluatorUnits(id, manager, 6, records, false, pointers_), 0u);
  EXPECT_EQ(StartEvaluation(id, kRecords, kCount, 0, 1000, pointers_), 0u);
  // Waiting without reading: the next posting delivers the first actions before its own job.
  for (;;) {
    UnitRecord record{};
    // Asking for a unit answers 14 while the job runs but does not fetch the result, so the loop
    // sees the end and leaves the actions undelivered.
    if (GetEvaluatorUnit(record, id, 0) != 14) break;
    platform::SleepMilliseconds(1);
  }
  EXPECT_EQ(StartEvaluation(id, kOtherRecords, kOtherCount, 1, 1000, pointers_), 0u);
  // Checked before waiting for the second job, so the first records must have been written within
  // the posting call itself.
  EXPECT_FALSE(pointers_.Results(kRecords, kCount).empty());
  EXPECT_EQ(Wait(id), 0u);
  EXPECT_FALSE(pointers_.Results(kOtherRecords, kOtherCount).empty());
}

TEST_F(EvaluatorServicesTest, AResultAreaGoneBeforePollingEndsTheScript) {
  std::vector<UnitRecord> records;
  const std::uint32_t manager = NewScene(8, 4, 2, records);
  const std::uint32_t id = NewEvaluator();
  EXPECT_EQ(SetEvaluatorUnits(id, manager, 4, records, false, pointers_), 0u);
  // The posting accepts a pointer without an area, because the area is taken only when the result
  // is polled.
  EXPECT_EQ(StartEvaluation(id, 0x999, kCount, 0, 1000, pointers_), 0u);
  try {
    Wait(id);
    ADD_FAILURE() << "the results were written";
  } catch (const InvalidPointer& invalid) {
    EXPECT_EQ(invalid.pointer, 0x999u);
  }
  // The actions are dropped; the result is still there to read.
  std::uint32_t result = 1;
  // The result starts at 1, so the 0 expected below has to come from this call, which no longer
  // throws.
  EXPECT_EQ(GetEvaluatorResult(result, id, pointers_), 0u);
  EXPECT_EQ(result, 0u);
}

TEST_F(EvaluatorServicesTest, AStopWaitsForTheRunningJob) {
  std::vector<UnitRecord> records;
  const std::uint32_t manager = NewScene(24, 12, 4, records);
  std::uint32_t id = 0;
  ASSERT_EQ(CreateEvaluatorThread(id), 0u);
  EXPECT_EQ(SetEvaluatorUnits(id, manager, 12, records, true, pointers_), 0u);
  // Posted behind the load, or refused while it runs: the stop waits for whatever runs.
  const std::uint32_t started = StartEvaluation(id, kRecords, kCount, 0, 1000, pointers_);
  EXPECT_TRUE(started == 0 || started == evaluator_numbers::kBusy) << started;
  EXPECT_EQ(StopEvaluatorThread(id), 0u);
  EXPECT_EQ(StopEvaluatorThread(id), 1u);
}

TEST_F(EvaluatorServicesTest, PostingThenStoppingAThousandTimesNeverHangs) {
  SetLogicalProcessorCountForTesting(1);
  for (int i = 0; i < 1000; ++i) {
    std::uint32_t id = 0;
    ASSERT_EQ(CreateEvaluatorThread(id), 0u);
    // No units were loaded and the result is never read; only the handover between posting and
    // stopping matters here.
    EXPECT_EQ(StartEvaluation(id, kRecords, kCount, 0, 10, pointers_), 0u);
    ASSERT_EQ(StopEvaluatorThread(id), 0u);
  }
}

TEST_F(EvaluatorServicesTest, DeletingTheManagerAfterAPostedLoadDoesNoHarm) {
  std::vector<UnitRecord> records;
  const std::uint32_t manager = NewScene(12, 6, 9, records);
  const std::uint32_t id = NewEvaluator();
  EXPECT_EQ(SetEvaluatorUnits(id, manager, 6, records, true, pointers_), 0u);
  // The posted load may not have finished, or even begun, when its manager is deleted. The load
  // must still succeed, and the evaluation after it must work without the manager's id being
  // registered.
  EXPECT_EQ(DeleteFieldManager(manager), 1u);
  EXPECT_EQ(Wait(id), 0u);
  EXPECT_EQ(StartEvaluation(id, kRecords, kCount, 0, 1000, pointers_), 0u);
  EXPECT_EQ(Wait(id), 0u);
  EXPECT_FALSE(pointers_.Results(kRecords, kCount).empty());
}

TEST_F(EvaluatorServicesTest, ShutdownStopsEveryEvaluatorBeforeTheMaps) {
  InitEvaluationServices();
  std::vector<UnitRecord> records;
  const std::uint32_t manager = NewScene(24, 12, 6, records);
  std::uint32_t id = 0;
  ASSERT_EQ(CreateEvaluatorThread(id), 0u);
  EXPECT_EQ(SetEvaluatorUnits(id, manager, 12, records, false, pointers_), 0u);
  EXPECT_EQ(StartEvaluation(id, kRecords, kCount, 0, 1000, pointers_), 0u);
  // The evaluation may still be running at this point. Afterwards both the evaluator id and the
  // manager id are unknown.
  ShutdownEvaluationServices();
  EXPECT_EQ(StopEvaluatorThread(id), 1u);
  EXPECT_EQ(FindFieldManager(manager), nullptr);
  // The shutdown has already removed the manager, so TearDown must not delete it again.
  managers_.clear();
}

}  // namespace
}  // namespace kve

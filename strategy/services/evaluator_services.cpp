/*
 * Runs each script evaluator on a thread of its own and passes it one job at a time. A service
 * call first asks IdleEvaluator for the context, then either works on the evaluator directly in
 * the calling thread or hands a job to Post, which wakes EvaluatorThreadMain. The thread stores
 * the job's number and an evaluation's actions in the context, and a later Post or
 * GetEvaluatorResult copies those actions into script memory. The state, guarded by the context's
 * lock, decides who may touch the evaluator: the caller while it is idle, the thread while a job
 * runs.
 */
#include "strategy/services/evaluator_services.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <memory>
#include <utility>

#include "foundation/threads/worker_pool.h"
#include "platform/system/sync.h"
#include "platform/system/thread.h"
#include "strategy/evaluator/slg_evaluator.h"
#include "strategy/services/evaluation_services.h"

namespace kve {
namespace {

// Post moves idle to posted; the thread moves posted to running and back to idle. Service calls
// other than stopping are answered with kBusy until it is idle again.
enum class State { kIdle, kPosted, kRunning };

enum JobKind : std::uint32_t { kLoadUnits = 0, kLoadUnit = 1, kEvaluate = 2 };

// A posted job owns everything it reads: the script may change or delete its objects meanwhile.
struct EvaluatorJob {
  std::uint32_t kind = kLoadUnits;
  // A clone of the script's manager, handed on to the evaluator by AdoptUnits.
  std::unique_ptr<DCTELgclFldMngr> field;
  bool bad_count = false;
  std::uint32_t count = 0;
  std::vector<UnitRecord> records;
  std::uint32_t index = 0;
  bool rebuild = false;
  std::uint32_t candidates_pointer = 0;
  std::uint32_t count_pointer = 0;
  std::uint32_t maximum = 0;
};

struct EvaluatorContext {
  std::uint32_t id = 0;
  platform::Event wake{platform::Event::Mode::kManualReset, true};
  platform::RecursiveMutex lock{4000};
  // Under the lock.
  bool stop = false;
  State state = State::kIdle;
  EvaluatorJob job;
  // The last posted job's number until GetEvaluatorResult reads it, then kResultRead. Calls that
  // run directly don't change it.
  std::uint32_t result = 0;
  // The actions of a finished evaluation the script has not received yet, with its pointers.
  bool results_pending = false;
  std::vector<EvaluationResult> results;
  std::uint32_t candidates_pointer = 0;
  std::uint32_t count_pointer = 0;
  platform::Thread thread;
  // Set before the context is listed; the thread touches it only while it runs a job.
  std::unique_ptr<DCTESLGEvaluator> evaluator;
};

class ContextLock {
 public:
  explicit ContextLock(EvaluatorContext& context) : context_(context) { context_.lock.Lock(); }
  ~ContextLock() { context_.lock.Unlock(); }
  ContextLock(const ContextLock&) = delete;
  ContextLock& operator=(const ContextLock&) = delete;

 private:
  EvaluatorContext& context_;
};

// The newest first.
std::list<std::unique_ptr<EvaluatorContext>> evaluators;
// Incremented before use, so the first evaluator gets id 1 and 0 is not given out.
std::uint32_t last_evaluator_id = 0;

EvaluatorContext* FindEvaluator(std::uint32_t id) {
  for (const auto& context : evaluators) {
    if (context->id == id) return context.get();
  }
  return nullptr;
}

// The job's result number.
std::uint32_t RunJob(DCTESLGEvaluator& evaluator, EvaluatorJob& job,
                     std::vector<EvaluationResult>& results) {
  switch (job.kind) {
    case kLoadUnits:
      if (job.bad_count) return TranslateEvaluatorResult(evaluator_codes::kBadCount);
      return TranslateEvaluatorResult(
          evaluator.AdoptUnits(std::move(job.field), job.count, job.records));
    case kLoadUnit:
      return TranslateEvaluatorResult(
          evaluator.LoadUnit(job.index, job.records.front(), job.rebuild));
    case kEvaluate:
      return TranslateEvaluatorResult(evaluator.EvaluateUnit(results, job.index, job.maximum));
    default:
      return evaluator_numbers::kUnknownJob;
  }
}

void EvaluatorThreadMain(EvaluatorContext& context) {
  for (;;) {
    context.lock.Lock();
    if (context.state == State::kPosted) {
      // The lock is released while the job runs, so that a script asking meanwhile gets kBusy at
      // once and doesn't wait for the job.
      context.state = State::kRunning;
      EvaluatorJob job = std::move(context.job);
      context.job = {};
      context.lock.Unlock();
      std::vector<EvaluationResult> results;
      const std::uint32_t number = RunJob(*context.evaluator, job, results);
      // Read before the job is cleared. Only code 0 translates to 0, so an evaluation ending with
      // code 1, number 29, has its actions dropped.
      const bool evaluated = job.kind == kEvaluate && number == 0;
      // Frees what is left of the job before the state returns to idle, outside the lock.
      job = {};
      context.lock.Lock();
      context.result = number;
      if (evaluated) {
        context.results = std::move(results);
        context.results_pending = true;
      }
      context.state = State::kIdle;
    }
    // Tested under the lock that the stop is set under, before the wake event is reset: a stop
    // can then never fall between the test and the wait.
    if (context.stop) {
      context.lock.Unlock();
      return;
    }
    // A job is posted under the same lock, so its wake signal comes either before the state test
    // above, which then sees the job, or after this reset, and then the wait returns at once.
    context.wake.Reset();
    context.lock.Unlock();
    context.wake.Wait();
  }
}

// Copies a finished evaluation's actions and their count into the script's memory. Only the main
// thread runs this, while the evaluator is idle. Areas that are gone end the script, and the
// actions are dropped: they are delivered at most once.
void DeliverResults(EvaluatorContext& context, ScriptPointers& pointers) {
  if (!context.results_pending) return;
  // Cleared before the Take calls, since either of them may end the script.
  context.results_pending = false;
  const std::vector<EvaluationResult> results = std::move(context.results);
  context.results.clear();
  const auto count = static_cast<std::uint32_t>(results.size());
  // The count is widened to 64 bits so that the byte size can't wrap.
  const std::span<std::uint8_t> records =
      pointers.Take(context.candidates_pointer, std::uint64_t{count} * sizeof(EvaluationResult));
  const std::span<std::uint8_t> count_area = pointers.Take(context.count_pointer, 4);
  // An evaluation without actions has no data to copy, but its count of 0 is still written.
  if (count != 0) std::memcpy(records.data(), results.data(), records.size());
  std::memcpy(count_area.data(), &count, 4);
}

// The evaluator when it is known and idle; else the number to answer.
EvaluatorContext* IdleEvaluator(std::uint32_t id, std::uint32_t& number) {
  EvaluatorContext* context = FindEvaluator(id);
  if (context == nullptr) {
    number = evaluator_numbers::kUnknownId;
    return nullptr;
  }
  // The lock covers only the test. The answer stays true after it is released because nothing but
  // Post leaves the idle state, and Post runs on the caller's side.
  const ContextLock held(*context);
  if (context->state != State::kIdle) {
    number = evaluator_numbers::kBusy;
    return nullptr;
  }
  return context;
}

// Needs an idle context. A return of 0 means only that the job was posted; its outcome comes later
// through GetEvaluatorResult.
std::uint32_t Post(EvaluatorContext& context, EvaluatorJob job, ScriptPointers& pointers) {
  // Must come before the pointers below are replaced, or the previous evaluation's actions would
  // land in the new evaluation's areas.
  DeliverResults(context, pointers);
  if (job.kind == kEvaluate) {
    context.candidates_pointer = job.candidates_pointer;
    context.count_pointer = job.count_pointer;
  }
  const ContextLock held(context);
  context.job = std::move(job);
  context.state = State::kPosted;
  context.wake.Set();
  return 0;
}

}  // namespace

std::uint32_t CreateEvaluatorThread(std::uint32_t& id) {
  auto context = std::make_unique<EvaluatorContext>();
  EvaluatorContext* raw = context.get();
  // The thread keeps a raw pointer, which stays good when the unique_ptr moves into the list. It
  // may start before the evaluator exists, because no job can be posted to an unlisted context. On
  // failure id is not written and no number is used up.
  if (!context->thread.Start([raw] { EvaluatorThreadMain(*raw); })) {
    return evaluator_numbers::kThreadNotStarted;
  }
  const DCDstrbtdPrcssng* engine_pool = GetEngineWorkerPool();
  context->evaluator = std::make_unique<DCTESLGEvaluator>(
      engine_pool != nullptr ? engine_pool->GetWorkerCount() : GetEngineWorkerCount());
  context->id = ++last_evaluator_id;
  id = context->id;
  evaluators.push_front(std::move(context));
  return 0;
}

std::uint32_t StopEvaluatorThread(std::uint32_t id) {
  const auto it = std::find_if(evaluators.begin(), evaluators.end(),
                               [id](const auto& context) { return context->id == id; });
  if (it == evaluators.end()) return evaluator_numbers::kUnknownId;
  EvaluatorContext& context = **it;
  {
    // The lock has to be released before the join: the thread needs it to see the stop, and would
    // otherwise never finish.
    const ContextLock held(context);
    context.stop = true;
    context.wake.Set();
  }
  // The thread finishes a posted or running job before it sees the stop.
  context.thread.Join();
  // Actions that were not delivered yet are lost with the context.
  evaluators.erase(it);
  return 0;
}

// Each call removes the front entry, so the loop ends, but it waits for every unfinished job in
// turn.
void StopAllEvaluatorThreads() {
  while (!evaluators.empty()) StopEvaluatorThread(evaluators.front()->id);
}

std::uint32_t SetEvaluatorUnits(std::uint32_t id, std::uint32_t manager, std::uint32_t count,
                                std::vector<UnitRecord> records, bool asynchronous,
                                ScriptPointers& pointers) {
  std::uint32_t number = 0;
  EvaluatorContext* context = IdleEvaluator(id, number);
  if (context == nullptr) return number;
  const DCTELgclFldMngr* field = FindFieldManager(manager);
  if (field == nullptr) return evaluator_numbers::kUnknownId;
  if (!asynchronous) {
    return TranslateEvaluatorResult(context->evaluator->LoadUnits(field, count, records));
  }
  EvaluatorJob job;
  job.kind = kLoadUnits;
  job.count = count;
  // A wrong count is still posted and reported as the job's result: a count of 5 with 4 records
  // returns 0 here, and the number for kBadCount arrives through GetEvaluatorResult. Nothing is
  // cloned in that case.
  job.bad_count = count < 1 || count > kMaxEvaluatorUnits || records.size() < count;
  if (!job.bad_count) {
    job.records = std::move(records);
    // Null for a manager without a grid, as LoadUnits would copy it.
    job.field = field->CloneFieldManager();
  }
  return Post(*context, std::move(job), pointers);
}

std::uint32_t SetEvaluatorUnit(std::uint32_t id, std::uint32_t index, const UnitRecord& record,
                               bool rebuild, bool asynchronous, ScriptPointers& pointers) {
  std::uint32_t number = 0;
  EvaluatorContext* context = IdleEvaluator(id, number);
  if (context == nullptr) return number;
  if (!asynchronous) {
    return TranslateEvaluatorResult(context->evaluator->LoadUnit(index, record, rebuild));
  }
  EvaluatorJob job;
  job.kind = kLoadUnit;
  job.index = index;
  // The job holds its own copy of the record, which RunJob takes from the front of the list.
  job.records.push_back(record);
  job.rebuild = rebuild;
  return Post(*context, std::move(job), pointers);
}

std::uint32_t StartEvaluation(std::uint32_t id, std::uint32_t candidates, std::uint32_t count,
                              std::uint32_t index, std::uint32_t maximum,
                              ScriptPointers& pointers) {
  std::uint32_t number = 0;
  EvaluatorContext* context = IdleEvaluator(id, number);
  if (context == nullptr) return number;
  EvaluatorJob job;
  job.kind = kEvaluate;
  // Script pointers, only stored here. They are resolved at delivery, so both areas have to last
  // until the next posted job or GetEvaluatorResult.
  job.candidates_pointer = candidates;
  job.count_pointer = count;
  job.index = index;
  job.maximum = maximum;
  return Post(*context, std::move(job), pointers);
}

std::uint32_t SetEvaluatorField(std::uint32_t id, std::uint32_t manager) {
  std::uint32_t number = 0;
  EvaluatorContext* context = IdleEvaluator(id, number);
  if (context == nullptr) return number;
  const DCTELgclFldMngr* field = FindFieldManager(manager);
  if (field == nullptr) return evaluator_numbers::kUnknownId;
  // Runs in the calling thread, with no posted variant; the translated code is returned directly.
  return TranslateEvaluatorResult(context->evaluator->LoadField(field));
}

std::uint32_t SetEvaluatorGroupCount(std::uint32_t id, std::int32_t count) {
  std::uint32_t number = 0;
  EvaluatorContext* context = IdleEvaluator(id, number);
  if (context == nullptr) return number;
  return TranslateEvaluatorResult(context->evaluator->SetGroupCount(count));
}

std::uint32_t GetEvaluatorUnit(UnitRecord& out, std::uint32_t id, std::uint32_t index) {
  std::uint32_t number = 0;
  EvaluatorContext* context = IdleEvaluator(id, number);
  if (context == nullptr) return number;
  return TranslateEvaluatorResult(context->evaluator->ReadUnit(out, index));
}

// The return value tells whether the evaluator could be asked, and out carries the job's number.
// After StartEvaluation a script gets kBusy while the job is unfinished, then 0 with the number in
// out and the actions written, and on a further call 0 with kResultRead.
std::uint32_t GetEvaluatorResult(std::uint32_t& out, std::uint32_t id, ScriptPointers& pointers) {
  std::uint32_t number = 0;
  EvaluatorContext* context = IdleEvaluator(id, number);
  if (context == nullptr) return number;
  DeliverResults(*context, pointers);
  const ContextLock held(*context);
  out = context->result;
  context->result = evaluator_numbers::kResultRead;
  return 0;
}

}  // namespace kve

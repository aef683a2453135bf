// The evaluator services: each evaluator has a thread of its own that runs the jobs scripts post
// to it (loading units, evaluating a unit) while frames go on. Scripts hold evaluator ids, poll
// for the result of the last job and receive ranked actions in their memory, which only the main
// thread writes: the evaluator thread keeps them until the script polls. The evaluator list and
// the services belong to the main thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "strategy/evaluator/evaluator_math.h"

namespace kve {

// The numbers these services give besides the translated codes.
namespace evaluator_numbers {
inline constexpr std::uint32_t kUnknownId = 1;
inline constexpr std::uint32_t kThreadNotStarted = 13;
inline constexpr std::uint32_t kBusy = 14;
inline constexpr std::uint32_t kUnknownJob = 15;
// The result of a job once read.
inline constexpr std::uint32_t kResultRead = 0xFFFF0000;
}  // namespace evaluator_numbers

// A script's memory behind a pointer that a job kept since it was posted. Take hands out the
// area's first bytes; when the area is gone or too small it does not return (the script ends
// with the invalid-pointer report).
class ScriptPointers {
 public:
  virtual ~ScriptPointers() = default;
  virtual std::span<std::uint8_t> Take(std::uint32_t pointer, std::uint64_t bytes) = 0;
};

// 0 and the new id (ids from 1), or 13 with nothing written or registered when the thread
// cannot start.
std::uint32_t CreateEvaluatorThread(std::uint32_t& id);
// Waits for a running job, ends the thread and deletes the evaluator: 0, or 1 for an unknown id.
std::uint32_t StopEvaluatorThread(std::uint32_t id);
// Stops every evaluator, the newest first.
void StopAllEvaluatorThreads();

// Every operation below answers 1 for an unknown evaluator (or field manager), 14 while a job
// is posted or running, 0 for a posted job and the translated result of one run at once.
// Posting first copies the ranked actions of an evaluation the script has not polled yet.
std::uint32_t SetEvaluatorUnits(std::uint32_t id, std::uint32_t manager, std::uint32_t count,
                                std::vector<UnitRecord> records, bool asynchronous,
                                ScriptPointers& pointers);
std::uint32_t SetEvaluatorUnit(std::uint32_t id, std::uint32_t index, const UnitRecord& record,
                               bool rebuild, bool asynchronous, ScriptPointers& pointers);
// Always posted; the actions go to the two script pointers when the script polls.
std::uint32_t StartEvaluation(std::uint32_t id, std::uint32_t candidates, std::uint32_t count,
                              std::uint32_t index, std::uint32_t maximum, ScriptPointers& pointers);
std::uint32_t SetEvaluatorField(std::uint32_t id, std::uint32_t manager);
std::uint32_t SetEvaluatorGroupCount(std::uint32_t id, std::int32_t count);
std::uint32_t GetEvaluatorUnit(UnitRecord& out, std::uint32_t id, std::uint32_t index);
// The translated result of the last job, once; 0xFFFF0000 afterwards. A finished evaluation's
// actions and their count are written into the script's memory here.
std::uint32_t GetEvaluatorResult(std::uint32_t& out, std::uint32_t id, ScriptPointers& pointers);

}  // namespace kve

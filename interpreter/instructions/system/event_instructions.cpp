// Script events and the independent procedures ($80A0, $80A1, $80A8, $80A9, $80AC, $80AF).
#include <cstring>
#include <vector>

#include "interpreter/instructions/system/system_instructions.h"
#include "interpreter/memory/script_memory.h"
#include "interpreter/services/independent_procedures.h"
#include "interpreter/services/script_events.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {
namespace {

// Lets scripts take and post events and steer the independent procedures. An event is three words,
// a code and two values; a script chooses the values, while the code of a posted event is fixed.
// The procedures are reached through IndependentProcs() by id, and the handlers that name one push
// 1 when the call accepts the id and 0 otherwise. Output pointers are resolved before the engine
// is asked.
constexpr std::uint32_t kMaxProcedureMessageWords = 256;

std::uint32_t TakeEvent(CThread& t) {
  // Resolved before the event is taken, so a pointer that is refused does not cost the script an
  // event.
  std::uint8_t* out = AccessScriptMemory(t.Pop(), 12, t);
  ScriptEvent event;
  const bool taken = TakeScriptEvent(event);
  if (taken) {
    // The code lands at offset 0, a at 4 and b at 8, filling the 12 bytes; with no event they stay
    // unchanged.
    const std::uint32_t words[3] = {event.code, event.a, event.b};
    std::memcpy(out, words, sizeof words);
  }
  t.Push(taken ? 1 : 0);
  return kHandlerNext;
}

std::uint32_t PostEvent(CThread& t) {
  const std::uint32_t b = t.Pop();
  const std::uint32_t a = t.Pop();
  PostScriptEvent(kScriptEventFromScript, a, b);
  return kHandlerNext;
}

std::uint32_t SetProcedureActive(CThread& t) {
  // Popped in its own statement: two pops among the arguments of one call would have no fixed
  // order.
  const std::uint32_t active = t.Pop();
  t.Push(IndependentProcs().SetActive(t.Pop(), active) ? 1 : 0);
  return kHandlerNext;
}

std::uint32_t GetProcedureActive(CThread& t) {
  const std::uint32_t id = t.Pop();
  std::uint8_t* out = AccessScriptMemory(t.Pop(), 4, t);
  std::uint32_t active = 0;
  const bool exists = IndependentProcs().GetActive(id, active);
  if (exists) std::memcpy(out, &active, 4);
  t.Push(exists ? 1 : 0);
  return kHandlerNext;
}

// A count outside 1..256 queues nothing; the result still says whether the procedure exists.
std::uint32_t QueueProcedureMessage(CThread& t) {
  const std::uint32_t pdata = t.Pop();
  const std::uint32_t n = t.Pop();
  const std::uint32_t id = t.Pop();
  std::vector<std::uint32_t> words;
  // The data pointer is resolved only for an accepted count, so with 0 or 257 words it is never
  // looked at. The limit also keeps n * 4 at 1024 or less.
  if (n >= 1 && n <= kMaxProcedureMessageWords) {
    words.resize(n);
    std::memcpy(words.data(), AccessScriptMemory(pdata, std::uint64_t{n} * 4, t), n * 4);
  }
  IndependentProcedures& procedures = IndependentProcs();
  std::uint32_t active = 0;
  // An empty vector means the count was refused; GetActive then serves as the existence test, and
  // the active value it yields is dropped.
  const bool exists =
      words.empty() ? procedures.GetActive(id, active) : procedures.QueueMessage(id, words);
  t.Push(exists ? 1 : 0);
  return kHandlerNext;
}

std::uint32_t ProcedureStepMode(CThread& t) {
  t.Push(SetIndependentProcMode(t.Pop()));
  return kHandlerNext;
}

}  // namespace

void RegisterEventInstructions(InstructionTable& group) {
  group[0xA0] = TakeEvent;
  group[0xA1] = PostEvent;
  group[0xA8] = SetProcedureActive;
  group[0xA9] = GetProcedureActive;
  group[0xAC] = QueueProcedureMessage;
  group[0xAF] = ProcedureStepMode;
}

}  // namespace kve

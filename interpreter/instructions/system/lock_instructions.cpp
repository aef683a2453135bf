// Script locks ($80B0-$80B6) and named mutexes ($81EC, $81ED). The services' codes reach the
// script unchanged.
#include <string>

#include "interpreter/instructions/system/system_instructions.h"
#include "interpreter/instructions/system/system_operands.h"
#include "interpreter/services/named_mutexes.h"
#include "interpreter/services/script_locks.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {
namespace {

std::uint32_t CreateLock(CThread& t) {
  t.Push(CreateScriptLock());
  return kHandlerNext;
}

// The lock operations that take an id and give a result.
template <std::int32_t (*kOperation)(std::uint32_t)>
std::uint32_t LockOperation(CThread& t) {
  t.Push(static_cast<std::uint32_t>(kOperation(t.Pop())));
  return kHandlerNext;
}

std::uint32_t CreateMutex(CThread& t) {
  const std::string name = PopString(t);
  t.Push(CreateNamedMutex(name));
  return kHandlerNext;
}

std::uint32_t ReleaseMutex(CThread& t) {
  t.Push(ReleaseNamedMutex(t.Pop()));
  return kHandlerNext;
}

}  // namespace

void RegisterLockInstructions(InstructionTable& system80, InstructionTable& system81) {
  system80[0xB0] = CreateLock;
  system80[0xB1] = LockOperation<DestroyScriptLock>;
  system80[0xB4] = LockOperation<TryLockScriptLock>;
  system80[0xB5] = LockOperation<LockScriptLock>;
  system80[0xB6] = LockOperation<UnlockScriptLock>;
  system81[0xEC] = CreateMutex;
  system81[0xED] = ReleaseMutex;
}

}  // namespace kve

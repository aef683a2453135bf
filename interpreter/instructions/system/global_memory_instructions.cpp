// Global memory blocks ($8020, $8021): allocated and freed under the global-script-memory engine
// lock, and recorded by the allocation tracker while it is on.
#include "interpreter/instructions/system/system_instructions.h"
#include "interpreter/memory/script_memory.h"
#include "interpreter/services/allocation_tracker.h"
#include "interpreter/services/script_locks.h"
#include "interpreter/vm/argument_validators.h"
#include "interpreter/vm/fatal_error.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {
namespace {

// Pops a size or a pointer from the calling thread's stack, works on the shared global memory and
// pushes the answer. A block and its tracker entry change inside one lock scope, so the two stay
// in step between threads. Failures are reported after that scope has closed, so the error path
// does not run with the lock held.
std::uint32_t AllocateGlobal(CThread& t) {
  const std::uint32_t size = t.Pop();
  CheckMemorySize(size, t);
  std::uint32_t pointer = 0;
  {
    EngineLockGuard guard(EngineLock::kGlobalScriptMemory);
    pointer = AllocGlobalMemory(size);
    if (pointer != 0) TrackAllocation(pointer, size, t);
  }
  if (pointer == 0) ReportFatalScriptErrorF(t, "グローバル領域に空きがありません");
  t.Push(pointer);
  return kHandlerNext;
}

std::uint32_t FreeGlobal(CThread& t) {
  const std::uint32_t pointer = t.Pop();
  bool freed = true;
  // A null pointer skips the lock and the release and still pushes 1, so a script may free a block
  // it never got.
  if (pointer != 0) {
    EngineLockGuard guard(EngineLock::kGlobalScriptMemory);
    freed = FreeGlobalMemory(pointer);
    if (freed) UntrackAllocation(pointer);
  }
  if (!freed) {
    ReportFatalScriptErrorF(
        t, "グローバルメモリの解放の対象に不正なアドレス [ $%08X ] が指定されました", pointer);
  }
  t.Push(1);
  return kHandlerNext;
}

}  // namespace

void RegisterGlobalMemoryInstructions(InstructionTable& group) {
  group[0x20] = AllocateGlobal;
  group[0x21] = FreeGlobal;
}

}  // namespace kve

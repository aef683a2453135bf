// Child threads as group $81 starts them: a thread that runs in blocks of the calling thread's
// areas and joins the scheduler ($8144), and a routine run at once by one child per worker of the
// engine pool ($8148).
#include <memory>

#include "foundation/threads/main_thread.h"
#include "interpreter/instructions/system/system_instructions.h"
#include "interpreter/run/parallel_script_run.h"
#include "interpreter/vm/child_thread.h"
#include "interpreter/vm/fatal_error.h"

namespace kve {
namespace {

struct ChildArguments {
  std::uint32_t evaluation_words;
  std::uint32_t code_size;
  std::uint32_t stack_size;
  std::uint32_t ip;
};

ChildArguments PopChildArguments(CThread& t) {
  ChildArguments a{};
  a.ip = t.Pop();
  a.stack_size = t.Pop();
  a.code_size = t.Pop();
  a.evaluation_words = t.Pop();
  return a;
}

[[noreturn]] void ReportNoCodeRoom(CThread& t, std::uint32_t size) {
  ReportFatalScriptErrorF(
      t, "指定されたサイズ [ %d ] のコード領域を親スレッドに確保することができません",
      static_cast<int>(size));
}

[[noreturn]] void ReportNoStackRoom(CThread& t, std::uint32_t size) {
  ReportFatalScriptErrorF(
      t, "指定されたサイズ [ %d ] のスタック領域を親スレッドに確保することができません",
      static_cast<int>(size));
}

[[noreturn]] void ReportInitialIpBeyondCode(CThread& t, std::uint32_t ip) {
  ReportFatalScriptErrorF(
      t, "チャイルドスレッドの初期IPにコード領域のサイズを超える値 $%X が設定されました", ip);
}

std::uint32_t StartChildThread(CThread& t) {
  const ChildArguments a = PopChildArguments(t);
  // In a parallel worker the child would outlive the worker that made it.
  RequireMainThreadServices();
  if (!t.IsCodeOffset(a.ip)) ReportInitialIpBeyondCode(t, a.ip);
  auto child = std::make_unique<DCTChildThread>(t.GetListHead(), a.evaluation_words, 0);
  const ResultCode attached = child->Attach(&t, a.code_size, a.stack_size, a.ip);
  if (attached == kNoRoomInCodeArea) ReportNoCodeRoom(t, a.code_size);
  if (attached != kResultOk) ReportNoStackRoom(t, a.stack_size);
  // The list owns it now.
  t.Push(child.release()->GetId());
  return kHandlerNext;
}

std::uint32_t RunParallelRoutine(CThread& t) {
  const ChildArguments a = PopChildArguments(t);
  // A nested run would wait for the pool that runs it.
  RequireMainThreadServices();
  switch (RunParallelScriptRoutine(t, a.evaluation_words, a.code_size, a.stack_size, a.ip)) {
    case kParallelNoCodeRoom:
      ReportNoCodeRoom(t, a.code_size);
    case kParallelNoStackRoom:
      ReportNoStackRoom(t, a.stack_size);
    case kParallelBadInstructionPointer:
      ReportInitialIpBeyondCode(t, a.ip);
    default:
      return kHandlerNext;
  }
}

}  // namespace

void RegisterChildThreadInstructions(InstructionTable& system81) {
  system81[0x44] = StartChildThread;
  system81[0x48] = RunParallelRoutine;
}

}  // namespace kve

// Child threads as group $81 starts them ($8144): a thread that runs in blocks of the calling
// thread's areas and joins the scheduler.
#include <memory>

#include "interpreter/instructions/system/system_instructions.h"
#include "interpreter/vm/child_thread.h"
#include "interpreter/vm/fatal_error.h"

namespace kve {
namespace {

std::uint32_t StartChildThread(CThread& t) {
  const std::uint32_t ip = t.Pop();
  const std::uint32_t stack_size = t.Pop();
  const std::uint32_t code_size = t.Pop();
  const std::uint32_t evaluation_words = t.Pop();
  if (!t.IsCodeOffset(ip)) {
    ReportFatalScriptErrorF(
        t, "チャイルドスレッドの初期IPにコード領域のサイズを超える値 $%X が設定されました", ip);
  }
  auto child = std::make_unique<DCTChildThread>(t.GetListHead(), evaluation_words, 0);
  const ResultCode attached = child->Attach(&t, code_size, stack_size, ip);
  if (attached == kNoRoomInCodeArea) {
    ReportFatalScriptErrorF(
        t, "指定されたサイズ [ %d ] のコード領域を親スレッドに確保することができません",
        static_cast<int>(code_size));
  }
  if (attached != kResultOk) {
    ReportFatalScriptErrorF(
        t, "指定されたサイズ [ %d ] のスタック領域を親スレッドに確保することができません",
        static_cast<int>(stack_size));
  }
  // The list owns it now.
  t.Push(child.release()->GetId());
  return kHandlerNext;
}

}  // namespace

void RegisterChildThreadInstructions(InstructionTable& system81) {
  system81[0x44] = StartChildThread;
}

}  // namespace kve

/*
 * Moves the thread's instruction pointer for calls, returns and jumps. A call leaves two records,
 * one on the call stack and a return offset in the stack area; ReturnFromCall removes both, so
 * they must stay paired.
 */
#include "interpreter/instructions/call_instructions.h"

#include "interpreter/vm/fatal_error.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {

void JumpToCodeOffset(CThread& thread, std::uint32_t target, bool null_is_fatal) {
  if (null_is_fatal && target == 0) {
    ReportFatalScriptError("ジャンプ／コール先にNULLポインタが指定されました", thread);
  }
  if (!thread.IsCodeOffset(target)) {
    ReportFatalScriptErrorF(thread, "IPにコード領域のサイズを超える値 [ $%X ] が設定されました",
                            target);
  }
  thread.SetInstructionPointer(target);
}

void CallCodeOffset(CThread& thread, std::uint32_t target, std::uint32_t return_offset) {
  // The sum is widened to 64 bits so that it cannot wrap past the limit.
  if (static_cast<std::uint64_t>(thread.GetStackPointer()) + 4 > thread.GetStackLimit()) {
    ReportFatalScriptError("スタック領域が不足しています", thread);
  }
  thread.PushCallStack();
  thread.PushStackArea(return_offset);
  JumpToCodeOffset(thread, target, true);
}

std::uint32_t PushCodeOffset(CThread& thread) {
  const std::int16_t displacement = thread.FetchInt16();
  // The displacement is sign-extended, so -2 steps back by two.
  thread.Push(thread.GetInstructionStart() + static_cast<std::uint32_t>(displacement));
  return kHandlerNext;
}

std::uint32_t CallOnStack(CThread& thread) {
  const std::uint32_t target = thread.Pop();
  // One byte for the opcode, which has no operands.
  CallCodeOffset(thread, target, thread.GetInstructionStart() + 1);
  return kHandlerNext;
}

std::uint32_t ReturnFromCall(CThread& thread) {
  // At or below the base no return offset is left to pop.
  if (thread.GetStackPointer() <= thread.GetStackOffset()) return kHandlerThreadEnded;
  thread.SetInstructionPointer(thread.PopStackArea());
  thread.PopCallStack();
  return kHandlerNext;
}

void RegisterCallInstructions(InstructionTable& table) {
  table[0x06] = PushCodeOffset;
  table[0x16] = CallOnStack;
  table[0x17] = ReturnFromCall;
}

}  // namespace kve

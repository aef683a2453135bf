// Programs, threads, their messages, timers and waits, and the run of the engine as a whole
// ($8040-$805F, $806A, $806B).
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/files/engine_folders.h"
#include "interpreter/instructions/system/system_instructions.h"
#include "interpreter/instructions/system/system_operands.h"
#include "interpreter/memory/script_memory.h"
#include "interpreter/run/engine_run_state.h"
#include "interpreter/run/procedure.h"
#include "interpreter/run/wait_procedures.h"
#include "interpreter/services/service_hooks.h"
#include "interpreter/vm/fatal_error.h"
#include "interpreter/vm/program_loading.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {
namespace {

// The script pushes the archive first and the name second, so they come off in reverse. An image
// that cannot be loaded and one whose layout cannot be read end in the same fatal error; the ||
// keeps ReadProgramImageLayout from running without an image. The layout itself is not used
// further, since AppendProgram takes the whole image. On success the script gets the offset
// AppendProgram returned.
std::uint32_t AppendProgramFile(CThread& t) {
  const std::string name = PopString(t);
  const std::string archive = PopString(t);
  const std::optional<std::vector<std::uint8_t>> image = LoadScriptDataFile(archive, name, false);
  ProgramImageLayout layout;
  if (!image || !ReadProgramImageLayout(*image, layout)) {
    ReportFatalScriptErrorF(t, "指定されたプログラム [ %s : %s ] は存在しません", archive.c_str(),
                            name.c_str());
  }
  const std::uint32_t offset = t.AppendProgram(*image, name);
  if (offset == kAppendProgramFailed) {
    ReportFatalScriptErrorF(t,
                            "コード領域のサイズが不足しているので、プログラム [ %s : %s ] "
                            "を読み込むことができません",
                            archive.c_str(), name.c_str());
  }
  t.Push(offset);
  return kHandlerNext;
}

std::uint32_t RemoveProgram(CThread& t) {
  const std::uint32_t left = t.RemoveLastProgram();
  // Running out of programs is fatal only for a thread that is its own memory owner; a thread
  // working in another thread's memory just gets the 0 pushed.
  if (left == 0 && t.GetMemoryOwner() == &t) {
    ReportFatalScriptErrorF(t, "メインプログラムが削除されてしまいました");
  }
  t.Push(left);
  return kHandlerNext;
}

// A thread that the first script thread starts only shows a box when its program is missing.
std::uint32_t StartThread(CThread& t) {
  const std::uint32_t stack = t.Pop();
  const std::uint32_t code = t.Pop();
  const std::uint32_t words = t.Pop();
  const std::string name = PopString(t);
  const std::string archive = PopString(t);
  // The list head is not itself a candidate here: the first script thread is the entry right after
  // it.
  const bool first = t.GetListHead()->next() == &t;
  t.Push(LoadProgramIntoThread(archive, name, words, code, stack, t, first));
  return kHandlerNext;
}

std::uint32_t EndThread(CThread&) { return kHandlerThreadEnded; }

std::uint32_t ThreadId(CThread& t) {
  t.Push(t.GetId());
  return kHandlerNext;
}

// Unlike TargetThread, an unknown id is an ordinary answer here (0), so scripts can test an id
// before posting to it.
std::uint32_t ThreadExists(CThread& t) {
  t.Push(FindScriptThread(t.GetListHead(), t.Pop()) != nullptr ? 1 : 0);
  return kHandlerNext;
}

// The dereference relies on the fatal report not returning; callers therefore get a live thread
// and need no null check.
CThread& TargetThread(CThread& t, std::uint32_t id) {
  CThread* target = FindScriptThread(t.GetListHead(), id);
  if (target == nullptr) ReportFatalScriptErrorF(t, "無効なスレッドハンドルが指定されました");
  return *target;
}

void CheckMessageCount(CThread& t, std::uint32_t n) {
  // The signed view refuses 0 and also anything from 0x80000000 up, which would otherwise pass as
  // a huge count.
  if (static_cast<std::int32_t>(n) < 1) {
    ReportFatalScriptErrorF(t, "無効なスレッドメッセージ数 [ %d ] が指定されました",
                            static_cast<std::int32_t>(n));
  }
}

std::uint32_t PostThreadMessage(CThread& t) {
  // The value lies above the thread id on the stack, so it has to be popped in its own statement
  // before the id.
  const std::uint32_t value = t.Pop();
  TargetThread(t, t.Pop()).PostMessage(value);
  return kHandlerNext;
}

std::uint32_t ReceiveThreadMessage(CThread& t) {
  // The output address is checked before a message is taken, so a bad pointer ends the script with
  // the queue untouched. When no message waits, the script's memory stays as it was and 0 is
  // pushed.
  std::uint8_t* out = AccessScriptMemory(t.Pop(), 4, t);
  std::uint32_t value = 0;
  const bool received = t.ReceiveMessage(value);
  if (received) std::memcpy(out, &value, 4);
  t.Push(received ? 1 : 0);
  return kHandlerNext;
}

std::uint32_t PostThreadMessages(CThread& t) {
  const std::uint32_t pvalues = t.Pop();
  const std::uint32_t n = t.Pop();
  const std::uint32_t id = t.Pop();
  // Count, target and the whole source range are checked before the first post, so a failing call
  // delivers nothing. The byte count is computed in 64 bits because n * 4 can exceed 32 bits: n =
  // 0x40000000 would wrap to 0 and pass the range check.
  CheckMessageCount(t, n);
  CThread& target = TargetThread(t, id);
  const std::uint8_t* values = AccessScriptMemory(pvalues, std::uint64_t{n} * 4, t);
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint32_t value;
    std::memcpy(&value, values + std::size_t{i} * 4, 4);
    target.PostMessage(value);
  }
  return kHandlerNext;
}

// All n * 4 bytes must be accessible even if fewer messages wait. With n = 5 and two messages
// waiting, 20 bytes are checked, 8 are written and 2 is pushed; an empty queue pushes 0 without
// waiting.
std::uint32_t ReceiveThreadMessages(CThread& t) {
  const std::uint32_t pout = t.Pop();
  const std::uint32_t n = t.Pop();
  CheckMessageCount(t, n);
  std::uint8_t* out = AccessScriptMemory(pout, std::uint64_t{n} * 4, t);
  std::uint32_t taken = 0;
  std::uint32_t value = 0;
  while (taken < n && t.ReceiveMessage(value)) {
    std::memcpy(out + std::size_t{taken} * 4, &value, 4);
    ++taken;
  }
  t.Push(taken);
  return kHandlerNext;
}

// A missing target and a refused message both give 0, where the plain message instructions treat a
// missing target as fatal.
std::uint32_t PostProcedureMessage(CThread& t) {
  const std::uint32_t b = t.Pop();
  const std::uint32_t a = t.Pop();
  const std::uint32_t code = t.Pop();
  CThread* target = FindScriptThread(t.GetListHead(), t.Pop());
  t.Push(target != nullptr && target->PostProcedureMessage(code, a, b) ? 1 : 0);
  return kHandlerNext;
}

std::uint32_t PermitWaits(CThread& t) {
  SetWaitsPermitted(t.Pop());
  // Ends the thread's turn instead of going on to the next instruction, unlike the other settings
  // here.
  return kHandlerEndTurn;
}

std::uint32_t IdleSleep(CThread& t) {
  SetIdleSleep(t.Pop());
  return kHandlerNext;
}

std::uint32_t RunNextInBackground(CThread&) {
  SetRunNextInBackground(1);
  return kHandlerNext;
}

std::uint32_t WaitForWindowMessage(CThread& t) {
  t.SetProcedure(std::make_unique<CProcWaitWndMsg>(&t, t.Pop()));
  // Handlers that install a procedure return this code rather than kHandlerNext, so that the
  // thread is looked at again with its procedure in place before more of its code runs.
  return kHandlerReexamine;
}

std::uint32_t SetThreadTimer(CThread& t) {
  t.SetTimer(t.Pop());
  return kHandlerNext;
}

// Pushes 1 while time is left after the extension and 0 when even the extended timer has run out,
// so a script can tell whether it is running late.
std::uint32_t ExtendThreadTimer(CThread& t) {
  t.AddTimer(t.Pop());
  t.Push(t.GetTimerRemaining() > 0 ? 1 : 0);
  return kHandlerNext;
}

std::uint32_t WaitForThreadTimer(CThread& t) {
  // The remaining time is read once, so the pushed flag and the length of the wait agree. The flag
  // goes on the stack before the wait starts: 1 means the thread had to wait, 0 that the timer had
  // already run out, in which case no procedure is set.
  const std::int32_t left = t.GetTimerRemaining();
  t.Push(left > 0 ? 1 : 0);
  if (left > 0) t.SetProcedure(std::make_unique<CProcWaitTiming>(&t, left));
  return kHandlerReexamine;
}

std::uint32_t WaitOrInput(CThread& t) {
  const std::uint32_t priority = t.Pop();
  const std::uint32_t end_by_input = t.Pop();
  const std::uint32_t ms = t.Pop();
  t.SetProcedure(std::make_unique<CProcWaitTimingEx>(&t, ms, end_by_input, priority));
  return kHandlerReexamine;
}

std::uint32_t RunAlone(CThread& t) {
  // Zero clears the exclusive thread whichever thread had set it, not just the caller's own claim.
  SetExclusiveThread(t.Pop() != 0 ? &t : nullptr);
  return kHandlerNext;
}

std::uint32_t SwitchToThread(CThread& t) {
  // The id is handed on without a lookup here, so an unknown one raises no error in this handler.
  SetSwitchTarget(t.Pop());
  return kHandlerSwitchThread;
}

std::uint32_t EndTurn(CThread&) { return kHandlerEndTurn; }

std::uint32_t QuitEngine(CThread&) { return kHandlerQuit; }

std::uint32_t RestartFromInstaller(CThread& t) {
  const std::optional<std::string> program = PopOptionalString(t);
  const std::optional<std::string> path = PopOptionalString(t);
  // An absent string is passed as null, which keeps it distinct from an empty one. Both pointers
  // refer to locals that end with this function, so SetInstallerSource must copy whatever it
  // keeps.
  SetInstallerSource(path ? path->c_str() : nullptr, program ? program->c_str() : nullptr);
  return kHandlerRestart;
}

}  // namespace

// The index is the low byte of the instruction code, so $8044 is group[0x44]. Codes without a line
// here, such as 0x42 and 0x43, keep whatever entry the table already has.
void RegisterThreadInstructions(InstructionTable& group) {
  group[0x40] = AppendProgramFile;
  group[0x41] = RemoveProgram;
  group[0x44] = StartThread;
  group[0x45] = EndThread;
  group[0x46] = ThreadId;
  group[0x47] = ThreadExists;
  group[0x48] = PostThreadMessage;
  group[0x49] = ReceiveThreadMessage;
  group[0x4A] = PostThreadMessages;
  group[0x4B] = ReceiveThreadMessages;
  group[0x4C] = PostProcedureMessage;
  group[0x50] = PermitWaits;
  group[0x52] = IdleSleep;
  group[0x53] = RunNextInBackground;
  group[0x54] = WaitForWindowMessage;
  group[0x58] = SetThreadTimer;
  group[0x59] = ExtendThreadTimer;
  group[0x5A] = WaitForThreadTimer;
  group[0x5C] = WaitOrInput;
  group[0x5D] = RunAlone;
  group[0x5E] = SwitchToThread;
  group[0x5F] = EndTurn;
  group[0x6A] = QuitEngine;
  group[0x6B] = RestartFromInstaller;
}

}  // namespace kve

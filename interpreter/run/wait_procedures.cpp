/*
 * Implements waits as procedures whose Step answers 0 to be polled again and 1 when the wait is
 * over, pushing results first where the script expects them. Each Step drains its messages before
 * testing anything, so a cancel or keep-waiting counts in the same poll. Where a wait needs the
 * shell, its constructor registers and its destructor undoes that, which ties the registration to
 * the object's lifetime.
 */
#include "interpreter/run/wait_procedures.h"

#include "interpreter/run/procedure_services.h"
#include "interpreter/services/service_hooks.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {

CProcWaitTiming::CProcWaitTiming(CThread* owner, std::uint32_t ms) : CProcedure(owner) {
  SetTimeout(ms);
}

std::int32_t CProcWaitTiming::Step() {
  ProcessMessages();
  return IsDeadlinePassed() || !IsWaitPermitted() ? 1 : 0;
}

CProcWaitTimingEx::CProcWaitTimingEx(CThread* owner, std::uint32_t ms, std::uint32_t end_by_input,
                                     std::uint32_t priority)
    : CProcedure(owner), end_by_input_(end_by_input), level_(priority << 16 | 0xFFFF) {
  SetTimeout(ms);
  if (end_by_input_ != 0) {
    const ProcedureServices& services = GetProcedureServices();
    if (services.register_click_target) services.register_click_target(level_);
    if (services.register_key_target) services.register_key_target(level_);
    // The first poll at a new level only takes the input state in.
    if (services.poll_input) services.poll_input(level_);
  }
}

// Removes the targets under the same condition as the constructor registered them. The base
// destructor then removes the level named by the serial id, which is a separate number.
CProcWaitTimingEx::~CProcWaitTimingEx() {
  if (end_by_input_ == 0) return;
  const ProcedureServices& services = GetProcedureServices();
  if (services.remove_click_target) services.remove_click_target(level_);
  if (services.remove_key_target) services.remove_key_target(level_);
}

void CProcWaitTimingEx::OnMessage(const ProcedureMessage& message) {
  // Only notes the request; Step pushes the result after the queue is drained, so several requests
  // still push one value.
  if (message.code == kProcedureEndRequest) skipped_ = true;
}

std::int32_t CProcWaitTimingEx::Step() {
  ProcessMessages();
  CThread& owner = *GetOwner();
  // Tested before input, so a press that comes in the same poll as the deadline still yields 0.
  if (IsDeadlinePassed() || !IsWaitPermitted() || skipped_) {
    owner.Push(0);
    return 1;
  }
  if (end_by_input_ == 0) return 0;
  const ProcedureServices& services = GetProcedureServices();
  const std::uint32_t bits = services.poll_input ? services.poll_input(level_) : 0;
  // With the initial mask 0x2000 the tested bits are 0x80002181; a mask of 0 leaves just the fixed
  // ones.
  if ((bits & (GetProcedureAdvanceMask() | kFixedAdvanceBits)) != 0) {
    owner.Push(1);
    return 1;
  }
  return 0;
}

CProcWaitWndMsg::CProcWaitWndMsg(CThread* owner, std::uint32_t message) : CProcedure(owner) {
  const ProcedureServices& services = GetProcedureServices();
  if (services.watch_window_message) services.watch_window_message(owner, message);
}

CProcWaitWndMsg::~CProcWaitWndMsg() {
  const ProcedureServices& services = GetProcedureServices();
  if (services.unwatch_window_message) services.unwatch_window_message(GetOwner());
}

std::int32_t CProcWaitWndMsg::Step() {
  ProcessMessages();
  const ProcedureServices& services = GetProcedureServices();
  std::optional<WatchedWindowMessage> record;
  if (services.take_watched_window_message) {
    record = services.take_watched_window_message(GetOwner());
  } else {
    record = WatchedWindowMessage{};  // no window: the message never arrives
  }
  if (!record) {
    ShowMessageBox("検出対象となるWindowsMessageが削除されてしまっている", "バグ発見！！", 0);
    return 1;
  }
  CThread& owner = *GetOwner();
  // Tested before the arrival, so a refused wait gives -1 twice even if the message has come. Both
  // outcomes push two words, which keeps the stack depth the same for the script.
  if (!IsWaitPermitted()) {
    owner.Push(0xFFFFFFFF);
    owner.Push(0xFFFFFFFF);
    return 1;
  }
  if (!record->arrived) return 0;
  // The second word ends on top of the stack. A parameter of 0x100000002 is pushed as 2.
  owner.Push(static_cast<std::uint32_t>(record->first));
  owner.Push(static_cast<std::uint32_t>(record->second));
  return 1;
}

}  // namespace kve

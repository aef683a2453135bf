/*
 * Walks the VM thread list once, polling a waiting thread's procedure before running its
 * instructions, and acts on the result code of each slice. The outcomes are gathered in flags that
 * become the return value, where quit outranks restart. An exception leaves the walk at once, so
 * threads further down the list get no turn in that pass.
 */
#include "interpreter/run/scheduler.h"

#include "interpreter/run/engine_run_state.h"
#include "interpreter/run/script_exit.h"
#include "interpreter/services/queued_file_results.h"
#include "interpreter/services/script_events.h"
#include "interpreter/services/service_hooks.h"
#include "interpreter/vm/fatal_error.h"
#include "interpreter/vm/instruction_table.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {
namespace {

constexpr std::uint32_t kErrorBoxFlags = kBoxSystemModal | kBoxIconInformation;

// In continue-after-error mode the failed thread goes and the scripts hear of it; otherwise the
// engine quits.
void EndFailedThread(CThread& head, CThread* current, bool& quitting) {
  // Without a current thread there is nothing to remove, so even continue-after-error mode quits.
  if (!IsContinueAfterError() || current == nullptr) {
    quitting = true;
    return;
  }
  PostScriptEvent(kScriptEventThreadFailed, 0, 0);
  head.RemoveFromList(current);
}

}  // namespace

std::uint32_t RunVmThreads(CThread& head) {
  bool quitting = IsQuitRequested();
  bool restart = false;
  bool work_left = false;
  // Declared outside the try block so that the handlers can tell which thread was having its turn.
  CThread* current = nullptr;
  try {
    CThread* t = head.next();
    while (t != nullptr) {
      current = t;
      // Read again for each thread, since instructions run earlier in the pass may have changed
      // it.
      const CThread* exclusive = GetExclusiveThread();
      if (exclusive != nullptr && t != exclusive) {
        t = t->next();
        continue;
      }
      CThread* doomed = nullptr;
      if ((t->GetStateFlags() & kThreadEnded) != 0) {
        // An ended thread stays in the list while it still has child blocks; a later pass looks
        // again.
        if (t->GetChildBlockCount() == 0) doomed = t;
      } else {
        DeliverQueuedFileResults(*t);
        bool may_run = true;
        if ((t->GetStateFlags() & kThreadWaiting) != 0) {
          // Any answer other than 0 and -1 lets the thread run on in this same pass.
          const std::int32_t r = t->PollProcedure(quitting);
          if (r == 0) {
            may_run = false;
          } else if (r == -1) {
            quitting = true;
            may_run = false;
          }
        }
        // Once quitting is set, later threads are still polled but run no instructions.
        if (may_run && !quitting) {
          const std::uint32_t result = RunThreadInstructions(*t, kTimeSlice);
          // t has not moved, so the same thread is taken from the top again, including the
          // exclusive and waiting checks.
          if (result == kHandlerReexamine) continue;
          if (result == kHandlerSwitchThread) {
            // The walk goes on from the target, skipping threads in between or repeating earlier
            // ones; a null target ends the loop.
            t = FindScriptThread(&head, GetSwitchTarget());
            continue;
          }
          if (result == kHandlerThreadEnded) {
            // The repeat visit sees the flag and can delete the thread in this same pass.
            t->AddStateFlags(kThreadEnded);
            continue;
          }
          if (result == kHandlerNext) work_left = true;
          if (result == kHandlerRestart) restart = true;
          if (result == kHandlerQuit) quitting = true;
        }
      }
      // The successor must be read before the removal below, while t is still linked. Clearing
      // current first keeps a handler from removing the doomed thread a second time.
      t = t->next();
      current = nullptr;
      if (doomed != nullptr) head.RemoveFromList(doomed);
    }
  } catch (const FatalScriptExit& exit) {
    if (exit.value == FatalScriptExit::kValue) {
      EndFailedThread(head, current, quitting);
    } else {
      quitting = true;
    }
  } catch (const UserQuitRequest&) {
    quitting = true;
  } catch (...) {
    if (current != nullptr) {
      // The report reads the thread, so it has to be made before EndFailedThread removes it.
      const std::string report = FormatScriptErrorReport("何らかの問題が発生しました", *current);
      ShowMessageBox(report, "エラー", kErrorBoxFlags);
      if (IsContinueAfterError()) StoreFirstErrorText(report);
    }
    EndFailedThread(head, current, quitting);
  }
  SetScriptWorkLeft(work_left);
  if (quitting) return kPassQuit;
  return restart ? kPassRestart : kPassNormal;
}

}  // namespace kve

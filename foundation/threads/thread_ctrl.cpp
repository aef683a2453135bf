#include "foundation/threads/thread_ctrl.h"

namespace kve {

CThreadCtrl::CThreadCtrl(platform::ThreadPriority priority) : priority_(priority) {}

CThreadCtrl::~CThreadCtrl() { Stop(stop_wait_); }

std::int32_t CThreadCtrl::Start(ThreadRoutine routine, void* user_data) {
  if (!routine) return kThreadCtrlStartFailed;
  if (thread_) {
    // A thread whose routine already returned is simply forgotten; a running one stays.
    if (!thread_->Join(0)) return kThreadCtrlStartFailed;
    thread_.reset();
    shared_.reset();
  }
  // A fresh shared state starts with a clear flag, so a Stop that follows at once is never lost,
  // and a thread that was let go earlier keeps seeing its own flag set.
  auto shared = std::make_shared<SThreadShared>();
  auto* param = new SThreadParam{routine, user_data, shared};
  auto thread = std::make_unique<platform::Thread>();
  if (!thread->Start([param] { ThreadEntry(param); }, priority_)) {
    delete param;
    return kThreadCtrlStartFailed;
  }
  thread_ = std::move(thread);
  shared_ = std::move(shared);
  return 0;
}

std::int32_t CThreadCtrl::Stop(std::uint32_t wait_ms) {
  if (!thread_) return kThreadCtrlNotRunning;
  shared_->stop_flag.store(1, std::memory_order_release);
  bool ended = thread_->Join(wait_ms);
  if (!ended) thread_->Detach();
  thread_.reset();
  shared_.reset();
  return ended ? 0 : kThreadCtrlStopTimedOut;
}

void CThreadCtrl::ThreadEntry(SThreadParam* param) {
  std::unique_ptr<SThreadParam> owned(param);
  owned->routine(owned->user_data, &owned->shared->stop_flag);
}

}  // namespace kve

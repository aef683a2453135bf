#include "installer/copy_worker.h"

namespace kve {

CopyJob::~CopyJob() { Join(); }

void CopyJob::Join() { done_->Wait(); }

CopyWorker::~CopyWorker() { End(); }

std::unique_ptr<CopyJob> CopyWorker::Start(std::function<void()> copy) {
  if (!thread_) {
    auto thread = std::make_unique<platform::Thread>();
    if (!thread->Start([this] { Main(); })) return nullptr;
    thread_ = std::move(thread);
  }
  auto done = std::make_shared<platform::Event>(platform::Event::Mode::kManualReset);
  {
    std::lock_guard lock(lock_);
    queue_.push_back({std::move(copy), done});
  }
  queued_.Release();
  return std::make_unique<CopyJob>(std::move(done));
}

void CopyWorker::End() {
  if (!thread_) return;
  {
    std::lock_guard lock(lock_);
    queue_.push_back({});
  }
  queued_.Release();
  thread_->Join();
  thread_.reset();
}

void CopyWorker::Main() {
  for (;;) {
    queued_.Acquire();
    Pending next;
    {
      std::lock_guard lock(lock_);
      next = std::move(queue_.front());
      queue_.pop_front();
    }
    if (!next.done) return;
    next.copy();
    next.done->Set();
  }
}

}  // namespace kve

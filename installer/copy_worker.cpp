/*
 * A queue served by one thread: Start adds a copy with a shared done flag, Main runs it and raises
 * the flag, and the handle's Join waits on that flag.
 */
#include "installer/copy_worker.h"

#include "foundation/threads/await_change.h"

namespace kve {

CopyJob::~CopyJob() { Join(); }

void CopyJob::Join() { (void)AwaitChange(*done_, 0); }

CopyWorker::~CopyWorker() { End(); }

std::unique_ptr<CopyJob> CopyWorker::Start(std::function<void()> copy) {
  if (!thread_) {
    auto thread = std::make_unique<platform::Thread>();
    if (!thread->Start([this] { Main(); })) return nullptr;
    thread_ = std::move(thread);
  }
  auto done = std::make_shared<std::atomic<std::uint32_t>>(0);
  Add({std::move(copy), done});
  return std::make_unique<CopyJob>(std::move(done));
}

void CopyWorker::End() {
  if (!thread_) return;
  Add({});
  thread_->Join();
  thread_.reset();
}

void CopyWorker::Add(Pending pending) {
  {
    std::lock_guard lock(lock_);
    queue_.push_back(std::move(pending));
  }
  // Raised only after the entry is queued, so Main never finds the queue empty once it sees the
  // count.
  added_.fetch_add(1, std::memory_order_release);
  added_.notify_one();
}

void CopyWorker::Main() {
  for (;;) {
    (void)AwaitChange(added_, taken_);
    ++taken_;
    Pending next;
    {
      std::lock_guard lock(lock_);
      next = std::move(queue_.front());
      queue_.pop_front();
    }
    // End's request is queued last, so the copies added before it have returned.
    if (!next.done) return;
    next.copy();
    next.done->store(1, std::memory_order_release);
    next.done->notify_all();
  }
}

}  // namespace kve

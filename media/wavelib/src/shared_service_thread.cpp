/*
 * Runs the joined clients' work on one thread under two locks. Joins and leaves take control_
 * before list_lock_, while the thread's own loop takes only list_lock_, so it can still end while
 * a leave holds control_. An empty client list doubles as the order to stop: the last leave
 * empties it, wakes the thread and waits for it to end.
 */
#include "media/wavelib/src/shared_service_thread.h"

#include <algorithm>

namespace kve::wavelib {

CSharedServiceThread::CSharedServiceThread() { thread_.SetInfiniteStopWait(); }

bool CSharedServiceThread::Join(Client* client) {
  std::lock_guard control(control_);
  bool first = false;
  {
    std::lock_guard lock(list_lock_);
    first = clients_.empty();
    clients_.push_back(client);
  }
  if (!first || thread_.Start(Run, this) == 0) return true;
  std::lock_guard lock(list_lock_);
  clients_.clear();
  return false;
}

void CSharedServiceThread::Leave(Client* client) {
  std::lock_guard control(control_);
  {
    std::unique_lock lock(list_lock_);
    const auto found = std::find(clients_.begin(), clients_.end(), client);
    if (found == clients_.end()) return;
    // Erased before the wait, so that a pass still under way skips the client instead of serving
    // it again.
    clients_.erase(found);
    served_.wait(lock, [&] { return current_ != client; });
    if (!clients_.empty()) return;
  }
  // The thread wakes to an empty list and ends.
  wake_.Set();
  thread_.Stop(platform::kWaitForever);
}

std::uint32_t CSharedServiceThread::Run(void* self, const std::atomic<std::uint32_t>*) {
  auto* service = static_cast<CSharedServiceThread*>(self);
  while (true) {
    service->wake_.Wait(platform::kWaitForever);
    std::unique_lock lock(service->list_lock_);
    if (service->clients_.empty()) return 0;
    service->ServePass(lock);
  }
}

void CSharedServiceThread::ServePass(std::unique_lock<std::mutex>& lock) {
  // The list can change whenever the lock is released, so the pass walks a copy and looks each
  // client up before touching it.
  pass_ = clients_;
  for (Client* client : pass_) {
    if (std::find(clients_.begin(), clients_.end(), client) == clients_.end()) continue;
    current_ = client;
    lock.unlock();
    client->Serve();
    lock.lock();
    current_ = nullptr;
    served_.notify_all();
  }
}

CSharedServiceThread& StreamNotificationThread() {
  static CSharedServiceThread* const thread = new CSharedServiceThread;
  return *thread;
}

CSharedServiceThread& StreamFeederThread() {
  static CSharedServiceThread* const thread = new CSharedServiceThread;
  return *thread;
}

}  // namespace kve::wavelib

/*
 * Passes small event records from any thread to scripts through one static first-in, first-out
 * queue. Posting, taking and clearing go through QueueGuard, which locks only between
 * InitScriptEventQueue and ShutdownScriptEventQueue. Shutdown leaves the queued events in place.
 */
#include "interpreter/services/script_events.h"

#include <atomic>
#include <deque>
#include <mutex>

namespace kve {
namespace {

struct EventQueue {
  std::mutex lock;
  std::atomic<bool> ready = false;
  std::deque<ScriptEvent> events;
};

EventQueue& Queue() {
  static EventQueue queue;
  return queue;
}

// Takes the lock only while the queue is ready, as before start-up nothing runs in parallel.
class QueueGuard {
 public:
  // ready is read once and remembered, so the destructor unlocks exactly when the constructor
  // locked, even if ready changes in between.
  explicit QueueGuard(EventQueue& queue) : queue_(queue), locked_(queue.ready.load()) {
    if (locked_) queue_.lock.lock();
  }
  ~QueueGuard() {
    if (locked_) queue_.lock.unlock();
  }
  QueueGuard(const QueueGuard&) = delete;
  QueueGuard& operator=(const QueueGuard&) = delete;

 private:
  EventQueue& queue_;
  bool locked_;
};

}  // namespace

void InitScriptEventQueue() { Queue().ready = true; }

void PostScriptEvent(std::uint32_t code, std::uint32_t a, std::uint32_t b) {
  EventQueue& queue = Queue();
  QueueGuard guard(queue);
  queue.events.push_back({code, a, b});
}

bool TakeScriptEvent(ScriptEvent& out) {
  EventQueue& queue = Queue();
  QueueGuard guard(queue);
  if (queue.events.empty()) return false;
  out = queue.events.front();
  queue.events.pop_front();
  return true;
}

void ClearScriptEvents() {
  EventQueue& queue = Queue();
  QueueGuard guard(queue);
  queue.events.clear();
}

void ShutdownScriptEventQueue() {
  EventQueue& queue = Queue();
  // Waits until an operation that holds the lock has finished.
  std::lock_guard guard(queue.lock);
  queue.ready = false;
}

}  // namespace kve

// CSharedServiceThread: one thread that serves many clients of the audio library, so that clients
// with work at the same moment cost one wake-up between them and idle clients cost none. At each
// wake-up the thread serves every client once, in the order they joined; a client's own flags
// tell it whether it has work. The thread runs from the first client's joining to the last one's
// leaving. Two such threads exist: the stream speakers' notifications and the stream feeders.
//
// The thread holds none of its own locks while a client serves, so a client may join or be woken
// while holding its own locks; only a leave waits for the thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "foundation/threads/thread_ctrl.h"
#include "platform/system/sync.h"

namespace kve::wavelib {

class CSharedServiceThread {
 public:
  class Client {
   public:
    virtual ~Client() = default;
    // On the thread: does whatever work the client has.
    virtual void Serve() = 0;
  };

  CSharedServiceThread();
  CSharedServiceThread(const CSharedServiceThread&) = delete;
  CSharedServiceThread& operator=(const CSharedServiceThread&) = delete;

  // Set to have every client served (auto-reset: sets before a pass starts make one pass).
  platform::Event& Wake() { return wake_; }
  // Adds a client, starting the thread for the first one: false when the thread cannot start.
  bool Join(Client* client);
  // Removes a client (nothing when it is not one), waiting while the thread serves it: once this
  // returns, the thread does not touch it any more. The last client stops the thread. Never
  // called from a client's Serve.
  void Leave(Client* client);

 private:
  static std::uint32_t Run(void* self, const std::atomic<std::uint32_t>* stop_flag);
  // Serves the clients joined when the pass starts that are still joined when their turn comes.
  void ServePass(std::unique_lock<std::mutex>& lock);

  // Held by joins and leaves for their whole run, so that a start and a stop never overlap.
  std::mutex control_;
  std::mutex list_lock_;
  std::condition_variable served_;
  // Under list_lock_.
  std::vector<Client*> clients_;
  std::vector<Client*> pass_;  // the thread's copy for one pass
  Client* current_ = nullptr;  // the client being served
  platform::Event wake_{platform::Event::Mode::kAutoReset};
  CThreadCtrl thread_;
};

// The stream speakers' notification thread and the stream feeders' thread. Never destroyed, so
// that the end of the process does not wait for a thread that a client still open at exit keeps.
CSharedServiceThread& StreamNotificationThread();
CSharedServiceThread& StreamFeederThread();

}  // namespace kve::wavelib

// The thread that the parts of an installation are copied on, one after another. The first
// copy makes it and it waits between copies for the next, so that a part's copy starts as soon
// as it is handed over: a thread made for each part would first wait to be given a processor,
// which on a busy machine can take longer than copying a small part. For the same reason both
// sides of a hand-over spin briefly before they sleep.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/system/thread.h"

namespace kve {

// One copy handed to the worker.
class CopyJob {
 public:
  explicit CopyJob(std::shared_ptr<std::atomic<std::uint32_t>> done) : done_(std::move(done)) {}
  // Waits as Join does.
  ~CopyJob();
  CopyJob(const CopyJob&) = delete;
  CopyJob& operator=(const CopyJob&) = delete;

  // Waits until the copy has returned; what it did is then visible to the caller. Never from
  // the copy itself.
  void Join();

 private:
  std::shared_ptr<std::atomic<std::uint32_t>> done_;  // 1 once the copy has returned
};

class CopyWorker {
 public:
  CopyWorker() = default;
  // Ends the thread as End does.
  ~CopyWorker();
  CopyWorker(const CopyWorker&) = delete;
  CopyWorker& operator=(const CopyWorker&) = delete;

  // Hands the copy to the thread, making the thread when there is none, and returns at once
  // with the copy's handle; null, with nothing handed over, when no thread can be made. Copies
  // run in the order they were handed over, each after the one before has returned.
  std::unique_ptr<CopyJob> Start(std::function<void()> copy);
  // Lets every copy handed over return, then ends the thread (the next Start makes a new one).
  // Never from a copy.
  void End();

 private:
  struct Pending {
    std::function<void()> copy;
    std::shared_ptr<std::atomic<std::uint32_t>> done;  // null for the request to end
  };

  void Add(Pending pending);
  void Main();

  std::mutex lock_;  // guards queue_
  std::deque<Pending> queue_;
  // Entries ever added to queue_ and taken from it, counting on past 2^32; the thread waits for
  // the first to pass the second. taken_ is touched only by the thread (a new one starts only
  // after the one before has ended).
  std::atomic<std::uint32_t> added_{0};
  std::uint32_t taken_ = 0;
  std::unique_ptr<platform::Thread> thread_;  // touched only by the callers of Start and End
};

}  // namespace kve

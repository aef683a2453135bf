/*
 * Schedule queues a referenced sample and posts a process command; Run, on the scheduler's thread,
 * takes the commands in batches and has ProcessQueued present samples from the front until one is
 * early. The time left for that sample becomes the timeout of Run's next wait, so a timeout does
 * the same work as a process command. Samples and commands have separate locks, and PresentSample
 * is called with neither held.
 */
#include "media/movies/yc_mf_scheduler.h"

#include <chrono>
#include <cmath>

#include "platform/system/debug_output.h"

namespace kve {
namespace {

constexpr std::uint32_t kFlushWaitMs = 5000;

}  // namespace

YCMFScheduler::~YCMFScheduler() { Stop(); }

void YCMFScheduler::SetFrameRate(std::uint32_t numerator, std::uint32_t denominator) {
  // In 100 ns units, rounded down: 30000/1001 gives 333666, and a quarter of 83416.
  frame_duration_ =
      numerator == 0 ? 0 : static_cast<std::int64_t>(10000000ull * denominator / numerator);
  quarter_ = frame_duration_ / 4;
}

HResult YCMFScheduler::Start(platform::MovieVideoServices* clock) {
  if (started_) return kHrUnexpected;
  clock_ = clock;
  {
    std::lock_guard guard(commands_lock_);
    commands_.clear();
  }
  // Set before the thread starts, since Run clears it on exit and a later store could hide that.
  running_.store(true);
  thread_ = std::make_unique<platform::Thread>();
  if (!thread_->Start([this] { Run(); })) {
    running_.store(false);
    thread_.reset();
    return kHrUnexpected;
  }
  started_ = true;
  return kHrOk;
}

HResult YCMFScheduler::Stop() {
  if (started_) {
    Post(Command::kTerminate);
    // Joined before the queue is released, so the thread can no longer put an early sample back.
    thread_->Join();
    thread_.reset();
    started_ = false;
  }
  ReleaseQueue();
  return kHrOk;
}

HResult YCMFScheduler::Flush() {
  platform::WriteDebugOutput(u"Scheduler::Flush\n");
  if (!started_) {
    platform::WriteDebugOutput(u"No scheduler thread!\n");
    return kHrOk;
  }
  std::unique_lock guard(commands_lock_);
  const std::uint64_t target = flushes_done_ + 1;
  commands_.push_back(Command::kFlush);
  commands_changed_.notify_all();
  // Also ends when the thread exits, as no flush would be counted then; a timeout returns kHrOk
  // too.
  flush_done_.wait_for(guard, std::chrono::milliseconds(kFlushWaitMs),
                       [&] { return flushes_done_ >= target || !running_.load(); });
  guard.unlock();
  platform::WriteDebugOutput(u"Scheduler::Flush completed.\n");
  return kHrOk;
}

HResult YCMFScheduler::Schedule(YCMFVideoSample* sample, bool present_now) {
  if (callback_ == nullptr || !started_) return kMfNotInitialized;
  if (!running_.load()) return kHrFail;
  if (present_now || clock_ == nullptr) {
    return callback_->PresentSample(sample, 0);
  }
  // The queue's own reference, dropped after presentation or by ReleaseQueue.
  sample->AddRef();
  {
    std::lock_guard guard(lock_);
    queue_.push_back(sample);
  }
  Post(Command::kProcess);
  return kHrOk;
}

void YCMFScheduler::Post(Command command) {
  std::lock_guard guard(commands_lock_);
  commands_.push_back(command);
  commands_changed_.notify_all();
}

void YCMFScheduler::Run() {
  double wait_ms = -1;  // forever
  bool failed = false;
  bool done = false;
  while (!done) {
    std::deque<Command> commands;
    {
      std::unique_lock guard(commands_lock_);
      const auto has_command = [&] { return !commands_.empty(); };
      bool timed_out = false;
      if (wait_ms < 0) {
        commands_changed_.wait(guard, has_command);
      } else {
        timed_out = !commands_changed_.wait_for(
            guard, std::chrono::duration<double, std::milli>(wait_ms), has_command);
      }
      commands.swap(commands_);
      if (timed_out) {
        // Presenting may take long, and Post needs this lock.
        guard.unlock();
        if (!ProcessQueued(wait_ms)) {
          failed = true;
          break;
        }
      }
    }
    for (Command command : commands) {
      if (command == Command::kTerminate) {
        platform::WriteDebugOutput(u"Terminate\n");
        done = true;
      } else if (command == Command::kProcess) {
        if (!ProcessQueued(wait_ms)) {
          failed = true;
          done = true;
        }
      } else {
        // wait_ms keeps its old value; if it runs out, ProcessQueued finds the queue empty and
        // sets it back to forever.
        ReleaseQueue();
        std::lock_guard guard(commands_lock_);
        ++flushes_done_;
        flush_done_.notify_all();
      }
      // Commands behind a terminate in the batch are dropped.
      if (done) break;
    }
  }
  platform::WriteDebugOutput(u"Exit scheduler thread.\n");
  (void)failed;
  // Under the lock, so that a Flush between testing running_ and sleeping can't miss the
  // notification.
  std::lock_guard guard(commands_lock_);
  running_.store(false);
  flush_done_.notify_all();
}

bool YCMFScheduler::ProcessQueued(double& wait_ms) {
  wait_ms = -1;
  for (;;) {
    YCMFVideoSample* sample = nullptr;
    {
      std::lock_guard guard(lock_);
      if (queue_.empty()) return true;
      sample = queue_.front();
      queue_.pop_front();
    }
    const HResult result = ProcessOne(sample, wait_ms);
    sample->Release();
    if (Failed(result)) return false;
    if (wait_ms >= 0) return true;
  }
}

HResult YCMFScheduler::ProcessOne(YCMFVideoSample* sample, double& wait_ms) {
  const std::int64_t time = sample->time;
  const std::optional<std::int64_t> now = clock_ != nullptr ? clock_->GetClockTime() : std::nullopt;
  if (now && sample->has_time) {
    const float rate = rate_.load();
    std::int64_t delta = time - *now;
    // In reverse play the clock runs down to the sample's time, so early is negative until
    // flipped.
    if (rate < 0) delta = -delta;
    if (delta > 3 * quarter_) {
      // Early: back to the front of the queue until it is due.
      const double magnitude = std::fabs(rate) > 0 ? std::fabs(rate) : 1.0;
      // With quarter_ at 100000, a delta of 500000 is 200000 past the limit: 20 ms, or 10 ms at
      // rate 2.
      wait_ms = (static_cast<double>(delta - 3 * quarter_) / 10000.0) / magnitude;
      last_wait_.store(wait_ms);
      // ProcessQueued releases the popped reference on return, so the queue needs a new one.
      sample->AddRef();
      std::lock_guard guard(lock_);
      queue_.push_front(sample);
      return kHrOk;
    }
  }
  last_sample_time_.store(time);
  return callback_->PresentSample(sample, time);
}

void YCMFScheduler::ReleaseQueue() {
  std::deque<YCMFVideoSample*> samples;
  {
    std::lock_guard guard(lock_);
    // Swapped out so that Release, which may call a tracker, runs without the lock.
    samples.swap(queue_);
  }
  for (YCMFVideoSample* sample : samples) sample->Release();
}

}  // namespace kve

// YCMFScheduler: a thread that presents each video sample at its time on the presentation
// clock. A sample more than three quarters of a frame early waits; every other one, however
// late, is presented at once. Its thread takes three commands through a locked queue:
// terminate, process the queued samples and flush.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "media/movies/yc_mf_results.h"
#include "media/movies/yc_mf_video_sample.h"
#include "platform/movies/movie_session.h"
#include "platform/system/thread.h"

namespace kve {

class YCMFSchedulerCallback {
 public:
  virtual ~YCMFSchedulerCallback() = default;
  virtual HResult PresentSample(YCMFVideoSample* sample, std::int64_t target_time) = 0;
};

class YCMFScheduler {
 public:
  YCMFScheduler() = default;
  ~YCMFScheduler();
  YCMFScheduler(const YCMFScheduler&) = delete;
  YCMFScheduler& operator=(const YCMFScheduler&) = delete;

  void SetCallback(YCMFSchedulerCallback* callback) { callback_ = callback; }
  void SetFrameRate(std::uint32_t numerator, std::uint32_t denominator);
  void SetClockRate(float rate) { rate_.store(rate); }
  std::int64_t GetFrameDuration() const { return frame_duration_; }
  std::int64_t GetLastSampleTime() const { return last_sample_time_.load(); }

  // Starts the thread with the clock (null: every sample goes at once): kHrUnexpected when it
  // runs already or cannot start.
  HResult Start(platform::MovieVideoServices* clock);
  HResult Stop();
  // Releases the queued samples: at once without a thread, else through the thread, waiting up
  // to 5000 ms.
  HResult Flush();
  // kMfNotInitialized without a callback or thread, kHrFail when the thread has ended.
  HResult Schedule(YCMFVideoSample* sample, bool present_now);

  // The wait the thread chose last for an early sample, in milliseconds (tests).
  double GetLastWaitMilliseconds() const { return last_wait_.load(); }

 private:
  enum class Command { kTerminate, kProcess, kFlush };

  void Post(Command command);
  void Run();
  // false after a failure; wait is the time to the next early sample (negative: none).
  bool ProcessQueued(double& wait_ms);
  HResult ProcessOne(YCMFVideoSample* sample, double& wait_ms);
  void ReleaseQueue();

  YCMFSchedulerCallback* callback_ = nullptr;
  platform::MovieVideoServices* clock_ = nullptr;
  std::atomic<float> rate_{1.0f};
  std::int64_t frame_duration_ = 0;
  std::int64_t quarter_ = 0;
  std::atomic<std::int64_t> last_sample_time_{0};
  std::atomic<double> last_wait_{0};

  std::mutex lock_;  // the sample queue
  std::deque<YCMFVideoSample*> queue_;

  std::mutex commands_lock_;
  std::condition_variable commands_changed_;
  std::deque<Command> commands_;
  std::uint64_t flushes_done_ = 0;
  std::condition_variable flush_done_;

  std::unique_ptr<platform::Thread> thread_;
  std::atomic<bool> running_{false};
  bool started_ = false;
};

}  // namespace kve

// YCMFEVRPresenter: the movie player's video presenter. The movie session drives it as a video
// renderer would (clock state changes and messages); it pulls frames from the session into video
// samples from its pool, keeps frame stepping, rate limits and the media type, hands samples to
// the scheduler (which presents them through the present engine at their time) and sends the
// session its notifications. A sample the scheduler is done with comes back through the
// sample-free callback, which runs on a thread of its own.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "media/movies/yc_mf_present_engine.h"
#include "media/movies/yc_mf_results.h"
#include "media/movies/yc_mf_sample_pool.h"
#include "media/movies/yc_mf_scheduler.h"
#include "media/movies/yc_ref_counted_object.h"
#include "platform/movies/movie_session.h"
#include "platform/system/thread.h"

namespace kve {

// Render states.
inline constexpr std::uint32_t kRenderStarted = 1;
inline constexpr std::uint32_t kRenderStopped = 2;
inline constexpr std::uint32_t kRenderPaused = 3;
inline constexpr std::uint32_t kRenderShutdown = 4;

// Frame-step states.
inline constexpr std::uint32_t kStepNone = 0;
inline constexpr std::uint32_t kStepWaitingStart = 1;
inline constexpr std::uint32_t kStepPending = 2;
inline constexpr std::uint32_t kStepScheduled = 3;
inline constexpr std::uint32_t kStepComplete = 4;

// A normalized source rectangle.
struct NormalizedRect {
  float left = 0, top = 0, right = 1, bottom = 1;
};

// The sample-free callback: runs the presenter's handler for each released sample on a thread
// of its own, as an asynchronous result would be delivered. It holds the presenter while a
// sample is on its way.
class YCMFAsyncCallback {
 public:
  explicit YCMFAsyncCallback(class YCMFEVRPresenter* owner) : owner_(owner) {}
  ~YCMFAsyncCallback();
  // Takes over the sample's one reference; after Close the sample is released at once.
  void Invoke(YCMFVideoSample* sample);
  // Waits until every queued sample has been handled (tests).
  void Drain();
  // Ends the thread after the queued samples.
  void Close();

 private:
  void Run();
  YCMFEVRPresenter* owner_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<YCMFVideoSample*> queue_;
  bool busy_ = false;
  bool stopping_ = false;
  std::unique_ptr<platform::Thread> thread_;
};

class YCMFEVRPresenter : public YCRefCountedObject, public platform::MovieVideoOutput {
 public:
  // A presenter with a count of 1: kHrInvalidArgument for a null out.
  static HResult Create(YCMFEVRPresenter** out);

  // The renderer's side.
  std::uint32_t InitServicePointers(platform::MovieVideoServices* services) override;
  std::uint32_t ReleaseServicePointers() override;
  std::uint32_t OnClockStart(std::int64_t system_time, std::int64_t start_offset) override;
  std::uint32_t OnClockStop(std::int64_t system_time) override;
  std::uint32_t OnClockPause(std::int64_t system_time) override;
  std::uint32_t OnClockRestart(std::int64_t system_time) override;
  std::uint32_t OnClockSetRate(std::int64_t system_time, float rate) override;
  std::uint32_t ProcessMessage(std::uint32_t message, std::uint64_t parameter) override;

  // Rate support. Direction 1 is reverse.
  HResult GetSlowestRate(std::uint32_t direction, bool thin, float* out);
  HResult GetFastestRate(std::uint32_t direction, bool thin, float* out);
  HResult IsRateSupported(bool thin, float rate, float* nearest);

  // Display control.
  HResult SetVideoPosition(const NormalizedRect* source, const platform::PixelBox* destination);
  HResult GetVideoPosition(NormalizedRect* source, platform::PixelBox* destination);
  HResult SetVideoWindow(platform::WindowId window);
  HResult GetVideoWindow(platform::WindowId* out);
  HResult RepaintVideo();
  HResult GetCurrentMediaType(platform::MovieVideoType* out);

  // The sample-free handler.
  void OnSampleFree(YCMFVideoSample* sample);

  std::uint32_t GetRenderState() const { return render_state_.load(); }
  std::uint32_t GetFrameStepState();
  // Waits until every released sample has been handled (tests).
  void DrainSampleFrees() { sample_free_.Drain(); }
  YCMFScheduler& Scheduler() { return scheduler_; }
  YCMFPresentEngine& PresentEngine() { return *engine_; }

 private:
  YCMFEVRPresenter();
  ~YCMFEVRPresenter() override;

  HResult ProcessOutputLoop();
  HResult ProcessOutput();
  void CheckEndOfStream();
  HResult DeliverSample(YCMFVideoSample* sample, bool repaint);
  HResult DeliverFrameStepSample(YCMFVideoSample* sample);
  HResult StartFrameStep();
  void CompleteFrameStep(YCMFVideoSample* sample);
  void CancelFrameStep();
  void ReleaseStepSamples();
  void Flush();
  HResult RenegotiateMediaType();
  bool IsSupported(const platform::MovieVideoType& type);
  HResult SetMediaType(const platform::MovieVideoType* type);
  float MaxRate(bool thin);
  void Notify(std::uint32_t code, std::int64_t first, std::int64_t second);
  std::optional<std::int64_t> ClockTime();

  YCMFAsyncCallback sample_free_{this};
  std::atomic<std::uint32_t> render_state_{kRenderShutdown};
  struct FrameStep {
    std::uint32_t state = kStepNone;
    std::deque<YCMFVideoSample*> samples;
    std::uint32_t steps = 0;
    std::uint64_t serial = 0;  // of the sample scheduled for the step; 0 none
  } step_;
  std::recursive_mutex lock_;
  bool device_changed_ = false;
  YCMFScheduler scheduler_;
  YCMFSamplePool pool_;
  std::uint32_t token_ = 0;
  bool sample_notify_ = false;
  bool repaint_ = false;
  bool prerolled_ = false;
  bool end_of_stream_ = false;
  NormalizedRect source_;
  float rate_ = 1.0f;
  std::unique_ptr<YCMFPresentEngine> engine_;
  platform::MovieVideoServices* services_ = nullptr;
  std::optional<platform::MovieVideoType> media_type_;
};

}  // namespace kve

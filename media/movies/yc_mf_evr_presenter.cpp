/*
 * Moves frames from the movie session into pooled samples, hands them to the scheduler and
 * recycles them afterwards. ProcessOutputLoop is the pump: it calls ProcessOutput while
 * sample_notify_ is set, and stops when the session has no frame, the pool is empty or the clock
 * state allows no further frame. A finished sample reaches OnSampleFree through the callback's
 * thread, which returns it to the pool and runs the pump again. Renderer calls and that thread
 * share state under one recursive lock, because these methods call each other while holding it. A
 * media type change raises token_, so samples of an older type are not pooled again.
 */
#include "media/movies/yc_mf_evr_presenter.h"

#include <cfloat>
#include <cmath>

namespace kve {
namespace {

// Win32's MulDiv: a * b / c rounded to the nearest, halves away from zero.
std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c) {
  // MaxRate rules out a zero divisor before it calls, so -1 does not reach a rate.
  if (c == 0) return -1;
  const std::int64_t product = static_cast<std::int64_t>(a) * b;
  // Half the divisor added before the truncating division gives the rounding: 60 * 1001 / 24000
  // becomes (60060 + 12000) / 24000 = 3. Working on magnitudes and restoring the sign last makes
  // negative halves round away from zero too.
  const std::int64_t half = std::llabs(c) / 2;
  const bool negative = (product < 0) != (c < 0);
  const std::int64_t magnitude = (std::llabs(product) + half) / std::llabs(c);
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace

YCMFAsyncCallback::~YCMFAsyncCallback() { Close(); }

// The thread is started by the first sample, so a presenter that frees none has no thread.
void YCMFAsyncCallback::Invoke(YCMFVideoSample* sample) {
  std::unique_lock guard(lock_);
  // After Close no thread is left to empty the queue, so the reference is dropped here, outside
  // the lock.
  if (stopping_) {
    guard.unlock();
    sample->Release();
    return;
  }
  if (!thread_) {
    thread_ = std::make_unique<platform::Thread>();
    // If the thread can't start, the sample is handled on the calling thread. The lock is let go
    // first because OnSampleFree takes the presenter's lock and may free further samples through
    // Invoke.
    if (!thread_->Start([this] { Run(); })) {
      thread_.reset();
      guard.unlock();
      owner_->OnSampleFree(sample);
      sample->Release();
      return;
    }
  }
  queue_.push_back(sample);
  changed_.notify_all();
}

void YCMFAsyncCallback::Drain() {
  std::unique_lock guard(lock_);
  // An empty queue is not enough: Run takes a sample off the queue before handling it, and busy_
  // covers that gap.
  changed_.wait(guard, [&] { return queue_.empty() && !busy_; });
}

void YCMFAsyncCallback::Close() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
    changed_.notify_all();
  }
  // The join is done without lock_, which Run needs to finish the queue and leave. A second Close
  // finds no thread and does nothing more.
  if (thread_) thread_->Join();
  thread_.reset();
}

void YCMFAsyncCallback::Run() {
  std::unique_lock guard(lock_);
  for (;;) {
    changed_.wait(guard, [&] { return stopping_ || !queue_.empty(); });
    // The wait ends with an empty queue only when stopping_ is set, so samples queued before Close
    // are still handled before the thread leaves.
    if (queue_.empty()) return;
    YCMFVideoSample* sample = queue_.front();
    queue_.pop_front();
    busy_ = true;
    // The handler runs unlocked. It takes the presenter's lock, while a thread holding that lock
    // may be entering Invoke; keeping lock_ here could make the two wait for each other.
    guard.unlock();
    owner_->OnSampleFree(sample);
    sample->Release();
    guard.lock();
    busy_ = false;
    changed_.notify_all();
  }
}

HResult YCMFEVRPresenter::Create(YCMFEVRPresenter** out) {
  if (out == nullptr) return kHrInvalidArgument;
  auto* presenter = new YCMFEVRPresenter();
  HResult result = kHrOk;
  // The engine reports a failed construction through result, so it has to be checked before the
  // presenter is given out.
  presenter->engine_ = std::make_unique<YCMFPresentEngine>(&result);
  if (Failed(result)) {
    presenter->Release();
    *out = nullptr;
    return result;
  }
  // The scheduler gets a plain pointer to the engine, which is why the destructor stops the
  // scheduler before it destroys the engine.
  presenter->scheduler_.SetCallback(presenter->engine_.get());
  *out = presenter;
  return kHrOk;
}

YCMFEVRPresenter::YCMFEVRPresenter() = default;

YCMFEVRPresenter::~YCMFEVRPresenter() {
  // The order matters. Closing the callback first ends calls to OnSampleFree, and samples freed by
  // the later steps are then released at once by Invoke. The engine goes last because the
  // scheduler presents through it.
  sample_free_.Close();
  scheduler_.Stop();
  ReleaseStepSamples();
  pool_.Clear();
  engine_.reset();
}

std::optional<std::int64_t> YCMFEVRPresenter::ClockTime() {
  return services_ != nullptr ? services_->GetClockTime() : std::nullopt;
}

void YCMFEVRPresenter::Notify(std::uint32_t code, std::int64_t first, std::int64_t second) {
  if (services_ != nullptr) services_->Notify(code, first, second);
}

std::uint32_t YCMFEVRPresenter::GetFrameStepState() {
  std::lock_guard guard(lock_);
  return step_.state;
}

std::uint32_t YCMFEVRPresenter::InitServicePointers(platform::MovieVideoServices* services) {
  std::lock_guard guard(lock_);
  const std::uint32_t state = render_state_.load();
  // The session may not be exchanged while the clock runs or is paused. Success leaves
  // kRenderShutdown, the state a new presenter starts in, for kRenderStopped.
  if (state == kRenderStarted || state == kRenderPaused) return kMfInvalidRequest;
  if (services == nullptr) return kHrFail;
  services_ = services;
  render_state_.store(kRenderStopped);
  return kHrOk;
}

std::uint32_t YCMFEVRPresenter::ReleaseServicePointers() {
  {
    std::lock_guard guard(lock_);
    // Shutdown is stored before the cleanup, so clock calls and messages from now on are refused,
    // and Flush, seeing a state other than stopped, presents nothing.
    render_state_.store(kRenderShutdown);
  }
  Flush();
  SetMediaType(nullptr);
  std::lock_guard guard(lock_);
  // Cleared last, after the samples and the media type are gone; Notify and ClockTime accept a
  // null services_.
  services_ = nullptr;
  return kHrOk;
}

std::uint32_t YCMFEVRPresenter::OnClockStart(std::int64_t, std::int64_t start_offset) {
  std::lock_guard guard(lock_);
  const std::uint32_t state = render_state_.load();
  if (state == kRenderShutdown) return kMfShutdown;
  render_state_.store(kRenderStarted);
  if (state == kRenderStarted || state == kRenderPaused) {
    // On a running or paused clock, a start at a real position is a seek, so frames queued for the
    // old position are dropped. kMovieCurrentPosition means carry on, and keeps them.
    if (start_offset != platform::kMovieCurrentPosition) Flush();
  } else {
    StartFrameStep();
  }
  // The new state is already stored, so ProcessOutput lets frames through again.
  ProcessOutputLoop();
  return kHrOk;
}

std::uint32_t YCMFEVRPresenter::OnClockStop(std::int64_t) {
  std::lock_guard guard(lock_);
  const std::uint32_t state = render_state_.load();
  if (state == kRenderShutdown) return kMfShutdown;
  if (state != kRenderStopped) {
    // Stored before Flush, which looks for the stopped state to decide whether to present without
    // a sample.
    render_state_.store(kRenderStopped);
    Flush();
    if (step_.state != kStepNone) CancelFrameStep();
  }
  return kHrOk;
}

std::uint32_t YCMFEVRPresenter::OnClockPause(std::int64_t) {
  std::lock_guard guard(lock_);
  if (render_state_.load() == kRenderShutdown) return kMfShutdown;
  render_state_.store(kRenderPaused);
  return kHrOk;
}

std::uint32_t YCMFEVRPresenter::OnClockRestart(std::int64_t) {
  std::lock_guard guard(lock_);
  if (render_state_.load() == kRenderShutdown) return kMfShutdown;
  render_state_.store(kRenderStarted);
  StartFrameStep();
  ProcessOutputLoop();
  return kHrOk;
}

std::uint32_t YCMFEVRPresenter::OnClockSetRate(std::int64_t, float rate) {
  std::lock_guard guard(lock_);
  if (render_state_.load() == kRenderShutdown) return kMfShutdown;
  // Rate 0 is scrubbing. Going from it to a real rate ends a step still under way and drops the
  // samples held for it, so that they aren't shown during normal playback.
  if (rate_ == 0.0f && rate != 0.0f) {
    CancelFrameStep();
    ReleaseStepSamples();
  }
  rate_ = rate;
  scheduler_.SetClockRate(rate);
  return kHrOk;
}

std::uint32_t YCMFEVRPresenter::ProcessMessage(std::uint32_t message, std::uint64_t parameter) {
  std::lock_guard guard(lock_);
  if (render_state_.load() == kRenderShutdown) return kMfShutdown;
  switch (message) {
    case platform::kVideoMessageFlush:
      Flush();
      return kHrOk;
    case platform::kVideoMessageInvalidateType:
      return RenegotiateMediaType();
    case platform::kVideoMessageInputNotify:
      sample_notify_ = true;
      // The notification is remembered even without a media type, so the pump can run once a later
      // call finds one set.
      if (!media_type_) return kMfTransformTypeNotSet;
      ProcessOutputLoop();
      return kHrOk;
    case platform::kVideoMessageBeginStreaming:
      return scheduler_.Start(services_);
    case platform::kVideoMessageEndStreaming:
      return scheduler_.Stop();
    case platform::kVideoMessageEndOfStream:
      end_of_stream_ = true;
      CheckEndOfStream();
      return kHrOk;
    case platform::kVideoMessageStep:
      // Step requests add up: a step of 2 followed by one of 3 before any frame arrives leaves 5
      // to count down.
      step_.steps += static_cast<std::uint32_t>(parameter);
      step_.state = kStepWaitingStart;
      // With the clock stopped or paused, the step stays in kStepWaitingStart until the clock
      // starts or restarts.
      if (render_state_.load() == kRenderStarted) return StartFrameStep();
      return kHrOk;
    case platform::kVideoMessageCancelStep:
      CancelFrameStep();
      return kHrOk;
    default:
      return kHrInvalidArgument;
  }
}

HResult YCMFEVRPresenter::ProcessOutputLoop() {
  HResult result = kHrOk;
  while (sample_notify_) {
    result = ProcessOutput();
    // kHrFalse also ends the loop, though it is no failure. sample_notify_ then stays set, so a
    // sample coming back through OnSampleFree picks the work up where it stopped.
    if (result != kHrOk) break;
  }
  if (result == kMfTransformNeedMoreInput || (result == kHrOk && !sample_notify_)) {
    CheckEndOfStream();
    return kHrOk;
  }
  return result;
}

void YCMFEVRPresenter::CheckEndOfStream() {
  // Completion waits for three things: the end was announced, the session has no more frames
  // ready, and no sample is still out of the pool. Clearing the flag makes the notification go out
  // once for each announced end.
  if (end_of_stream_ && !sample_notify_ && !pool_.Pending()) {
    Notify(platform::kVideoNotifyComplete, 0, 0);
    end_of_stream_ = false;
  }
}

HResult YCMFEVRPresenter::ProcessOutput() {
  // Without a running clock one frame may still pass after a flush, to have a picture ready;
  // prerolled_ then closes the gate until the next Flush. Repaints pass in any state.
  if (render_state_.load() != kRenderStarted && !repaint_ && prerolled_) return kHrFalse;
  if (services_ == nullptr) return kMfInvalidRequest;
  const bool repaint = repaint_;
  if (!repaint && !services_->IsFrameReady()) {
    sample_notify_ = false;
    return kHrOk;
  }
  YCMFVideoSample* sample = nullptr;
  // No free sample: repaint_ and sample_notify_ keep their values, so the request is served when a
  // sample is returned.
  if (pool_.Get(&sample) != kHrOk) return kHrFalse;
  std::optional<std::int64_t> mixing_start;
  if (!repaint) {
    sample->ClearTime();
    mixing_start = ClockTime();
  } else {
    // A repaint reuses the last scheduled time and the frame duration, as it shows the current
    // picture again and not a new one.
    sample->has_time = true;
    sample->time = scheduler_.GetLastSampleTime();
    sample->duration = scheduler_.GetFrameDuration();
    repaint_ = false;
  }
  std::int64_t time = sample->time;
  std::int64_t duration = sample->duration;
  const platform::MovieMixResult mixed =
      services_->TakeFrame(repaint, sample->Pixels(), sample->Pitch(), time, duration);
  if (mixed != platform::MovieMixResult::kOk) {
    // The sample goes back before the type is handled, since renegotiation and SetMediaType empty
    // and rebuild the pool. It isn't tracked yet, so this Release doesn't pass through the
    // sample-free callback.
    HResult returned = pool_.Return(sample);
    sample->Release();
    if (Failed(returned)) return returned;
    switch (mixed) {
      case platform::MovieMixResult::kTypeNotSet:
        // If a type is agreed, this gives kHrOk with sample_notify_ still set, so the loop asks
        // for the frame again with the new samples.
        return RenegotiateMediaType();
      case platform::MovieMixResult::kStreamChange:
        SetMediaType(nullptr);
        return kMfTransformStreamChange;
      default:
        sample_notify_ = false;
        return kMfTransformNeedMoreInput;
    }
  }
  if (!repaint) {
    sample->has_time = true;
    sample->time = time;
    sample->duration = duration;
    if (mixing_start) {
      const std::optional<std::int64_t> now = ClockTime();
      // The latency is the clock time spent in TakeFrame: a start at 1000 and an end at 1400
      // report 400. It is 0 if the clock has gone in the meantime.
      const std::int64_t latency = now ? *now - *mixing_start : 0;
      Notify(platform::kVideoNotifyProcessingLatency, latency, 0);
    }
  }
  // Tracking begins once the sample holds a frame. The added reference is the one Invoke takes
  // over, and it keeps the sample alive on its way to OnSampleFree.
  sample->Track([this](YCMFVideoSample* freed) {
    freed->AddRef();
    sample_free_.Invoke(freed);
  });
  // A repaint goes around frame stepping, so it neither uses up a step nor ends one.
  const HResult delivered = (step_.state == kStepNone || repaint) ? DeliverSample(sample, repaint)
                                                                  : DeliverFrameStepSample(sample);
  sample->Release();
  if (Failed(delivered)) return delivered;
  prerolled_ = true;
  return kHrOk;
}

HResult YCMFEVRPresenter::DeliverSample(YCMFVideoSample* sample, bool repaint) {
  const bool present_now = render_state_.load() != kRenderStarted || rate_ == 0.0f || repaint;
  std::uint32_t device = kDeviceOk;
  HResult result = engine_->GetDeviceState(device);
  if (!Failed(result)) result = scheduler_.Schedule(sample, present_now);
  // A reset device doesn't fail the delivery. device_changed_ makes the next SetMediaType rebuild
  // the samples even if the type is the same.
  if (!Failed(result) && device == kDeviceReset) {
    device_changed_ = true;
    Notify(platform::kVideoNotifyDisplayChanged, 0, 0);
  }
  if (Failed(result)) Notify(platform::kVideoNotifyErrorAbort, result, 0);
  return result;
}

HResult YCMFEVRPresenter::DeliverFrameStepSample(YCMFVideoSample* sample) {
  if (rate_ == 0.0f) {
    const std::optional<std::int64_t> now = ClockTime();
    // While scrubbing, a frame that ended before the clock time is of no use: time 0 with duration
    // 333667 is dropped at clock time 400000. The caller's Release then frees it for the pool.
    if (now && sample->time + sample->duration < *now) return kHrOk;  // passed: dropped
  }
  // The step already has its frame, so later ones are held, with a reference of their own, for the
  // next step or for normal playback.
  if (step_.state >= kStepScheduled) {
    sample->AddRef();
    step_.samples.push_back(sample);
    return kHrOk;
  }
  // The frame that brings the count to 0 is the one shown. With 3 steps, the first two frames are
  // dropped and the third goes on.
  if (step_.steps > 0) --step_.steps;
  if (step_.steps > 0) return kHrOk;  // dropped while steps remain
  if (step_.state == kStepWaitingStart) {
    sample->AddRef();
    step_.samples.push_back(sample);
    return kHrOk;
  }
  const HResult result = DeliverSample(sample, false);
  if (Failed(result)) return result;
  // The caller still holds a reference and the lock here, so OnSampleFree can't look for this
  // serial before it is stored.
  step_.serial = sample->Serial();
  step_.state = kStepScheduled;
  return kHrOk;
}

HResult YCMFEVRPresenter::StartFrameStep() {
  HResult result = kHrOk;
  if (step_.state == kStepWaitingStart) {
    step_.state = kStepPending;
    // Held samples are run through the step until one is scheduled, which changes the state and
    // ends the loop. The rest stay queued for a later step.
    while (!step_.samples.empty() && step_.state == kStepPending) {
      YCMFVideoSample* sample = step_.samples.front();
      step_.samples.pop_front();
      result = DeliverFrameStepSample(sample);
      sample->Release();
      if (Failed(result)) break;
    }
  } else if (step_.state == kStepNone) {
    // With no step active, held samples are ordinary frames and are scheduled in the order they
    // arrived.
    while (!step_.samples.empty()) {
      YCMFVideoSample* sample = step_.samples.front();
      step_.samples.pop_front();
      result = DeliverSample(sample, false);
      sample->Release();
      if (Failed(result)) break;
    }
  }
  return result;
}

void YCMFEVRPresenter::CompleteFrameStep(YCMFVideoSample* sample) {
  step_.state = kStepComplete;
  step_.serial = 0;
  Notify(platform::kVideoNotifyStepComplete, 0, 0);
  if (rate_ == 0.0f) {
    std::int64_t time = sample->time;
    if (!sample->has_time) time = ClockTime().value_or(0);
    // The 64-bit time is split into its low and high halves: 5000000000 is sent as 705032704 and
    // 1.
    Notify(platform::kVideoNotifyScrubTime, static_cast<std::uint32_t>(time & 0xFFFFFFFF),
           static_cast<std::uint32_t>(static_cast<std::uint64_t>(time) >> 32));
  }
}

void YCMFEVRPresenter::CancelFrameStep() {
  const std::uint32_t old = step_.state;
  step_.state = kStepNone;
  step_.steps = 0;
  step_.serial = 0;
  // The 1 marks a cancelled step, where CompleteFrameStep sends 0. A completed step has already
  // been reported, so it sends nothing here.
  if (old == kStepWaitingStart || old == kStepPending || old == kStepScheduled) {
    Notify(platform::kVideoNotifyStepComplete, 1, 0);
  }
}

void YCMFEVRPresenter::ReleaseStepSamples() {
  std::deque<YCMFVideoSample*> samples;
  // Swapped out first, so step_ holds no sample that is about to be released if a release leads
  // back into the presenter.
  samples.swap(step_.samples);
  for (YCMFVideoSample* sample : samples) sample->Release();
}

void YCMFEVRPresenter::OnSampleFree(YCMFVideoSample* sample) {
  std::lock_guard guard(lock_);
  // Checked before the token, so a step still completes when its sample belongs to an older media
  // type.
  if (step_.state == kStepScheduled && step_.serial == sample->Serial()) {
    CompleteFrameStep(sample);
  }
  if (sample->token != token_) return;  // an older generation: dropped
  const HResult returned = pool_.Return(sample);
  // The returned sample may be the one the pump was waiting for, so the pump is run again.
  const HResult result = Failed(returned) ? returned : ProcessOutputLoop();
  if (Failed(result)) Notify(platform::kVideoNotifyErrorAbort, result, 0);
}

void YCMFEVRPresenter::Flush() {
  std::lock_guard guard(lock_);
  // Opens the gate in ProcessOutput for one new frame, even if the clock isn't running.
  prerolled_ = false;
  scheduler_.Flush();
  ReleaseStepSamples();
  if (render_state_.load() == kRenderStopped) engine_->PresentSample(nullptr, 0);
}

HResult YCMFEVRPresenter::RenegotiateMediaType() {
  if (services_ == nullptr) return kMfInvalidRequest;
  for (std::uint32_t i = 0;; ++i) {
    platform::MovieVideoType type;
    if (!services_->GetAvailableType(i, type)) return kMfNoMoreTypes;
    if (!IsSupported(type) || !services_->SetType(&type, true)) continue;
    // Each type is first offered with true, then the samples are built, and only then is it set
    // with false. If that last call is refused, the samples are thrown away and the next type is
    // tried.
    const HResult set = SetMediaType(&type);
    if (Failed(set)) continue;
    if (!services_->SetType(&type, false)) {
      SetMediaType(nullptr);
      continue;
    }
    return kHrOk;
  }
}

bool YCMFEVRPresenter::IsSupported(const platform::MovieVideoType& type) {
  return engine_->CheckFormat(type.pixel_format) == kHrOk && type.progressive && type.width > 0 &&
         type.height > 0;
}

HResult YCMFEVRPresenter::SetMediaType(const platform::MovieVideoType* type) {
  std::lock_guard guard(lock_);
  // The same type keeps its samples, unless a device reset has made them out of date.
  if (type != nullptr && media_type_ && !device_changed_ && media_type_->width == type->width &&
      media_type_->height == type->height &&
      media_type_->frame_rate_numerator == type->frame_rate_numerator &&
      media_type_->frame_rate_denominator == type->frame_rate_denominator &&
      media_type_->pixel_format == type->pixel_format) {
    return kHrOk;
  }
  media_type_.reset();
  // Raised before the old samples are let go, so those still in flight no longer match in
  // OnSampleFree and are released instead of pooled.
  ++token_;
  scheduler_.Flush();
  ReleaseStepSamples();
  pool_.Clear();
  engine_->ReleaseResources();
  if (type == nullptr) return kHrOk;
  std::vector<YCMFVideoSample*> samples;
  const HResult created = engine_->CreateVideoSamples(type, samples);
  if (Failed(created)) {
    // A failed creation may leave some samples in the list. media_type_ stays empty, so the next
    // input message reports that no type is set.
    for (YCMFVideoSample* sample : samples) sample->Release();
    return created;
  }
  for (YCMFVideoSample* sample : samples) sample->token = token_;
  pool_.Initialize(std::move(samples));
  if (type->frame_rate_numerator != 0 && type->frame_rate_denominator != 0) {
    scheduler_.SetFrameRate(type->frame_rate_numerator, type->frame_rate_denominator);
  } else {
    // A type without a frame rate is scheduled as 30 frames a second.
    scheduler_.SetFrameRate(30, 1);
  }
  media_type_ = *type;
  device_changed_ = false;
  return kHrOk;
}

float YCMFEVRPresenter::MaxRate(bool thin) {
  std::lock_guard guard(lock_);
  const std::uint32_t refresh = engine_->RefreshRate();
  if (!thin && media_type_ && media_type_->frame_rate_numerator != 0 &&
      media_type_->frame_rate_denominator != 0 && refresh != 0) {
    // The limit is the refresh rate divided by the frame rate, as a whole number: 60 Hz with 30/1
    // gives 2, so at most every refresh shows a new frame. Thinned playback, or an unknown rate on
    // either side, has no limit.
    return static_cast<float>(MulDiv(static_cast<std::int32_t>(refresh),
                                     static_cast<std::int32_t>(media_type_->frame_rate_denominator),
                                     static_cast<std::int32_t>(media_type_->frame_rate_numerator)));
  }
  return FLT_MAX;
}

HResult YCMFEVRPresenter::GetSlowestRate(std::uint32_t, bool, float* out) {
  if (out == nullptr) return kHrPointer;
  *out = 0.0f;
  return kHrOk;
}

HResult YCMFEVRPresenter::GetFastestRate(std::uint32_t direction, bool thin, float* out) {
  if (out == nullptr) return kHrPointer;
  const float rate = MaxRate(thin);
  *out = direction == 1 ? -rate : rate;
  return kHrOk;
}

HResult YCMFEVRPresenter::IsRateSupported(bool thin, float rate, float* nearest) {
  const float limit = MaxRate(thin);
  if (std::fabs(rate) > limit) {
    // The nearest rate keeps the direction asked for: with a limit of 2, a rate of -3 gives -2.
    if (nearest != nullptr) *nearest = rate < 0 ? -limit : limit;
    return kMfUnsupportedRate;
  }
  if (nearest != nullptr) *nearest = rate;
  return kHrOk;
}

HResult YCMFEVRPresenter::SetVideoPosition(const NormalizedRect* source,
                                           const platform::PixelBox* destination) {
  // Either rectangle may be null and then stays as it was. Both are checked before anything is
  // stored, so a refused call changes nothing.
  if (source == nullptr && destination == nullptr) return kHrPointer;
  if (source != nullptr &&
      (source->left > source->right || source->top > source->bottom || source->left < 0 ||
       source->top < 0 || source->right > 1 || source->bottom > 1)) {
    return kHrInvalidArgument;
  }
  if (destination != nullptr &&
      (destination->left > destination->right || destination->top > destination->bottom)) {
    return kHrInvalidArgument;
  }
  std::lock_guard guard(lock_);
  // A new presenter is in kRenderShutdown too, but has no services yet. The player sets the
  // rectangle at that point, before it creates the session, so the state alone must not refuse it.
  if (render_state_.load() == kRenderShutdown && services_ != nullptr) return kMfShutdown;
  if (source != nullptr) source_ = *source;
  if (destination != nullptr) {
    const platform::PixelBox d = engine_->GetDestinationRect();
    if (d.left != destination->left || d.top != destination->top || d.right != destination->right ||
        d.bottom != destination->bottom) {
      engine_->SetDestinationRect(*destination);
      // An unchanged rectangle causes no repaint, and a changed one needs a session to take the
      // frame from.
      if (services_ != nullptr) RepaintVideo();
    }
  }
  return kHrOk;
}

HResult YCMFEVRPresenter::GetVideoPosition(NormalizedRect* source,
                                           platform::PixelBox* destination) {
  if (source == nullptr || destination == nullptr) return kHrPointer;
  std::lock_guard guard(lock_);
  *source = source_;
  *destination = engine_->GetDestinationRect();
  return kHrOk;
}

HResult YCMFEVRPresenter::SetVideoWindow(platform::WindowId window) {
  if (!platform::IsExistingWindow(window)) return kHrInvalidArgument;
  std::lock_guard guard(lock_);
  if (window != engine_->GetVideoWindow()) {
    engine_->SetVideoWindow(window);
    Notify(platform::kVideoNotifyDisplayChanged, 0, 0);
  }
  return kHrOk;
}

HResult YCMFEVRPresenter::GetVideoWindow(platform::WindowId* out) {
  if (out == nullptr) return kHrPointer;
  *out = engine_->GetVideoWindow();
  return kHrOk;
}

HResult YCMFEVRPresenter::RepaintVideo() {
  std::lock_guard guard(lock_);
  if (render_state_.load() == kRenderShutdown) return kMfShutdown;
  // Before the first delivered frame there is nothing to show again, which counts as success.
  if (!prerolled_) return kHrOk;
  repaint_ = true;
  return ProcessOutput();
}

HResult YCMFEVRPresenter::GetCurrentMediaType(platform::MovieVideoType* out) {
  if (out == nullptr) return kHrPointer;
  std::lock_guard guard(lock_);
  if (!media_type_) return kMfNotInitialized;
  *out = *media_type_;
  return kHrOk;
}

}  // namespace kve

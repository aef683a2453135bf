#include "platform/movies/movie_session.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/system/time.h"

namespace kve::platform {
namespace {

constexpr std::size_t kMaxQueuedFrames = 4;
constexpr std::uint32_t kAudioRingMs = 1000;
constexpr std::uint32_t kAudioGuardMs = 100;  // the least silence kept ahead of the written sound
constexpr auto kPoll = std::chrono::milliseconds(5);
constexpr auto kCatchUpPatience = std::chrono::seconds(10);

std::mutex& TestingClockLock() {
  static std::mutex lock;
  return lock;
}

MovieTimeSource& TestingClock() {
  static MovieTimeSource time;
  return time;
}

MovieTimeSource TestingClockCopy() {
  std::lock_guard guard(TestingClockLock());
  return TestingClock();
}

class Session;
void AddPacedSession(Session* session);
void RemovePacedSession(Session* session);

class Session final : public MovieSession, public MovieVideoServices {
 public:
  Session(std::unique_ptr<MovieDecoder> decoder, MovieVideoOutput* video, MovieFrameSink sink,
          AudioDevice* audio, std::function<void(const MovieSessionEvent&)> events,
          MovieTimeSource time)
      : decoder_(std::move(decoder)),
        info_(decoder_->Info()),
        video_(info_.has_video ? video : nullptr),
        sink_(info_.has_video ? std::move(sink) : nullptr),
        device_(info_.has_audio ? audio : nullptr),
        events_(std::move(events)),
        time_(time ? std::move(time) : TestingClockCopy()) {}

  ~Session() override { Close(); }

  bool Begin() {
    if (!control_.Start([this] { RunControl(); }) || !decode_.Start([this] { RunDecode(); }) ||
        (sink_ && !pace_.Start([this] { RunPacer(); }))) {
      Close();
      return false;
    }
    Post([this] { Attach(); });
    if (sink_) AddPacedSession(this);
    return true;
  }

  const MovieStreamInfo& Info() const override { return info_; }

  std::uint32_t GetCapabilities() const override {
    std::uint32_t caps = kMovieCanStart | kMovieCanPause | kMovieCanRateForward;
    if (info_.can_seek) caps |= kMovieCanSeek;
    return caps;
  }

  void Start(std::int64_t position) override {
    Post([this, position] { DoStart(position); });
  }
  void Pause() override {
    Post([this] { DoPause(); });
  }
  void Stop() override {
    Post([this] { DoStop(); });
  }
  void Seek(std::int64_t position) override {
    Post([this, position] { DoSeek(position); });
  }
  bool SetRate(float rate, bool thin) override {
    if (rate < 0) return false;
    Post([this, rate, thin] { DoRate(rate, thin); });
    return true;
  }
  float GetRate() const override {
    std::lock_guard guard(lock_);
    return rate_;
  }
  bool HasEnded() const override {
    std::lock_guard guard(lock_);
    return ended_;
  }
  void Step(std::uint32_t frames) override {
    Post([this, frames] {
      if (video_ != nullptr) video_->ProcessMessage(kVideoMessageStep, frames);
    });
  }
  void CancelStep() override {
    Post([this] {
      if (video_ != nullptr) video_->ProcessMessage(kVideoMessageCancelStep, 0);
    });
  }

  void Close() override {
    std::unique_lock guard(lock_);
    if (closing_) return;
    closing_ = true;
    changed_.notify_all();
    guard.unlock();
    RemovePacedSession(this);
    control_.Join();
    decode_.Join();
    pace_.Join();
    if (attached_) {
      video_->OnClockStop(Now());
      video_->ProcessMessage(kVideoMessageEndStreaming, 0);
      video_->ReleaseServicePointers();
      attached_ = false;
    }
    buffer_.reset();
    Emit({kMovieEventClosed, 0, 0, 0});
    std::lock_guard events(events_lock_);
    closed_ = true;
  }

  std::int64_t GetTime() override { return GetClockTime().value_or(0); }

  std::uint32_t GetChannelCount() const override { return device_ != nullptr ? info_.channels : 0; }

  void SetGain(float gain) override {
    std::lock_guard guard(lock_);
    gain_ = gain;
    if (buffer_) buffer_->SetLinearGain(gain);
  }

  // A paced session's side of CatchUpMovieSessionsForTesting.
  void CatchUp() {
    std::unique_lock guard(lock_);
    // The pacer looks at the clock again at once.
    changed_.notify_all();
    const auto end = std::chrono::steady_clock::now() + kCatchUpPatience;
    while (!CaughtUpLocked() && std::chrono::steady_clock::now() < end) {
      changed_.wait_for(guard, std::chrono::milliseconds(1));
    }
  }

  // The video output's services.
  std::optional<std::int64_t> GetClockTime() override {
    std::lock_guard guard(lock_);
    return ClockLocked();
  }

  bool IsFrameReady() override {
    std::lock_guard guard(lock_);
    return !frames_.empty();
  }

  MovieMixResult TakeFrame(bool repaint, std::uint8_t* pixels, int pitch, std::int64_t& time,
                           std::int64_t& duration) override {
    std::unique_lock guard(lock_);
    if (!type_set_) return MovieMixResult::kTypeNotSet;
    if (!repaint) {
      if (frames_.empty()) return MovieMixResult::kNeedMoreInput;
      // The last frame's pixels go back to the decoding thread, which fills them again.
      if (!last_.pixels.empty() && spare_.size() < kMaxQueuedFrames) {
        spare_.push_back(std::move(last_.pixels));
      }
      last_ = std::move(frames_.front());
      frames_.pop_front();
      have_last_ = true;
      changed_.notify_all();
    } else if (!have_last_) {
      return MovieMixResult::kNeedMoreInput;
    }
    for (int y = 0; y < last_.height; ++y) {
      std::memcpy(pixels + static_cast<std::ptrdiff_t>(y) * pitch,
                  last_.pixels.data() + static_cast<std::ptrdiff_t>(y) * last_.width * 4,
                  static_cast<std::size_t>(last_.width) * 4);
    }
    if (!repaint) {
      time = last_.time;
      duration = last_.duration;
    }
    return MovieMixResult::kOk;
  }

  bool GetAvailableType(std::uint32_t index, MovieVideoType& type) override {
    if (index > 0) return false;
    type.width = info_.width;
    type.height = info_.height;
    type.frame_rate_numerator = info_.frame_rate_numerator;
    type.frame_rate_denominator = info_.frame_rate_denominator;
    type.progressive = true;
    type.pixel_format = kMoviePixelBgrx;
    return true;
  }

  bool SetType(const MovieVideoType* type, bool test_only) override {
    if (type != nullptr &&
        (type->width != info_.width || type->height != info_.height ||
         (type->pixel_format != kMoviePixelBgrx && type->pixel_format != kMoviePixelBgra))) {
      return false;
    }
    if (!test_only) {
      std::lock_guard guard(lock_);
      type_set_ = type != nullptr;
    }
    return true;
  }

  void Notify(std::uint32_t code, std::int64_t first, std::int64_t) override {
    if (code == kVideoNotifyComplete) {
      std::lock_guard guard(lock_);
      video_complete_ = true;
      changed_.notify_all();
    } else if (code == kVideoNotifyErrorAbort) {
      Emit({kMovieEventError, static_cast<std::uint32_t>(first), 0, 0});
    }
  }

 private:
  std::int64_t Now() const {
    if (time_) return time_();
    return static_cast<std::int64_t>(GetMonotonicNanoseconds() / 100);
  }

  // While the sound plays, the clock follows what of it has been heard (and goes on from there by
  // the time source when the sound stops or ends).
  std::optional<std::int64_t> ClockLocked() {
    if (!running_ || prerolling_) return position_;
    if (buffer_ && audio_based_ && buffer_->IsPlaying()) {
      const std::uint64_t heard = UpdatePlayed();
      if (played_ > 0 && played_ <= written_) {
        position_ =
            audio_base_ + static_cast<std::int64_t>(heard * 10000000ull / info_.sample_rate);
        real_base_ = Now();
        return position_;
      }
    }
    return position_ + static_cast<std::int64_t>(static_cast<double>(Now() - real_base_) * rate_);
  }

  // Under the lock: nothing is left to do at this clock time until the clock moves.
  bool CaughtUpLocked() {
    if (closing_) return true;
    if (commanding_ || !commands_.empty() || seek_pending_ || prerolling_ || delivering_ ||
        reporting_end_) {
      return false;
    }
    if (!running_) return true;
    // Running with no frame queued: the next one is being decoded, or the end is about to come.
    if (frames_.empty()) return !end_ && rate_ == 0 && scrub_left_ == 0;
    return frames_.front().time > *ClockLocked();
  }

  void Emit(const MovieSessionEvent& event) {
    std::lock_guard guard(events_lock_);
    if (closed_ || !events_) return;
    events_(event);
  }

  void Post(std::function<void()> command) {
    std::lock_guard guard(lock_);
    if (closing_) return;
    commands_.push_back(std::move(command));
    changed_.notify_all();
  }

  void RunControl() {
    std::unique_lock guard(lock_);
    for (;;) {
      changed_.wait(guard, [&] { return closing_ || !commands_.empty(); });
      if (closing_) return;
      std::function<void()> command = std::move(commands_.front());
      commands_.pop_front();
      commanding_ = true;
      guard.unlock();
      command();
      guard.lock();
      commanding_ = false;
      changed_.notify_all();
    }
  }

  void Attach() {
    if (video_ != nullptr) {
      attached_ = video_->InitServicePointers(this) == 0;
      if (attached_) {
        video_->ProcessMessage(kVideoMessageInvalidateType, 0);
        video_->ProcessMessage(kVideoMessageBeginStreaming, 0);
      }
    }
    MakeAudioBuffer(1.0f);
    Emit({kMovieEventCapabilitiesChanged, 0, GetCapabilities(), 0});
    Emit({kMovieEventTopologyStatus, 0, 0, kMovieTopologyReady});
  }

  // The ring buffer for the sound at the rate (its sample rate times the rate); none at rate 0.
  void MakeAudioBuffer(float rate) {
    std::lock_guard guard(lock_);
    buffer_.reset();
    written_ = played_ = 0;
    last_position_ = 0;
    audio_based_ = false;
    if (device_ == nullptr || rate <= 0 || thin_) return;
    AudioBufferFormat format;
    const double scaled = static_cast<double>(info_.sample_rate) * rate;
    if (scaled < kAudioMinRate || scaled > kAudioMaxRate) return;
    format.sample_rate = static_cast<std::uint32_t>(scaled);
    format.channels = info_.channels;
    format.bits_per_sample = 16;
    frame_bytes_ = info_.channels * 2;
    ring_frames_ = format.sample_rate * kAudioRingMs / 1000;
    buffer_ = device_->CreateBuffer(format, ring_frames_ * frame_bytes_);
    if (buffer_) {
      buffer_->SetLinearGain(gain_);
      buffer_->SetNotifications({});
    }
  }

  // Under the lock: follows the play position around the ring. Returns the frames heard: those
  // played less those the output has still to play.
  std::uint64_t UpdatePlayed() {
    if (!buffer_) return 0;
    const AudioPlayPosition at = buffer_->GetPlayPosition();
    const std::uint32_t position = at.offset / frame_bytes_;
    const std::uint32_t moved = (position + ring_frames_ - last_position_) % ring_frames_;
    last_position_ = position;
    played_ += moved;
    return played_ > at.unheard_frames ? played_ - at.unheard_frames : 0;
  }

  void WriteRing(std::uint64_t at, const std::int16_t* samples, std::uint32_t frames) {
    if (frames == 0) return;
    const std::uint32_t offset = static_cast<std::uint32_t>(at % ring_frames_) * frame_bytes_;
    AudioLockRegions regions;
    if (!buffer_->Lock(offset, frames * frame_bytes_, &regions)) return;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(samples);
    if (samples == nullptr) {
      std::memset(regions.first, 0, regions.first_bytes);
      if (regions.second) std::memset(regions.second, 0, regions.second_bytes);
    } else {
      std::memcpy(regions.first, bytes, regions.first_bytes);
      if (regions.second)
        std::memcpy(regions.second, bytes + regions.first_bytes, regions.second_bytes);
    }
    buffer_->Unlock(regions);
  }

  // The decoding thread's sound: into the ring as room allows, with silence kept ahead.
  void QueueAudio(const MovieAudioChunk& chunk, std::unique_lock<std::mutex>& guard) {
    const std::uint32_t channels = info_.channels;
    std::size_t done = 0;
    const std::size_t total = chunk.samples.size() / channels;
    while (done < total && !closing_ && buffer_ && !seek_pending_) {
      UpdatePlayed();
      const std::uint32_t guard_frames = ring_frames_ * kAudioGuardMs / kAudioRingMs;
      const std::uint64_t ahead = written_ > played_ ? written_ - played_ : 0;
      if (written_ < played_) {
        // Fell behind: the sound goes on from where it plays, and the clock from its time.
        written_ = played_;
        audio_based_ = false;
      }
      const std::uint64_t room =
          ring_frames_ - guard_frames > ahead ? ring_frames_ - guard_frames - ahead : 0;
      if (room == 0 && prerolling_) EndPrerollLocked(true);
      if (room == 0 || !started_) {
        changed_.wait_for(guard, kPoll);
        continue;
      }
      const std::uint32_t take =
          static_cast<std::uint32_t>(std::min<std::uint64_t>(room, total - done));
      if (!audio_based_) {
        // The ring's first frame holds this sample: the clock counts from its time.
        audio_base_ = chunk.time +
                      static_cast<std::int64_t>(done * 10000000ull / info_.sample_rate) -
                      static_cast<std::int64_t>(written_ * 10000000ull / info_.sample_rate);
        audio_based_ = true;
      }
      WriteRing(written_, chunk.samples.data() + done * channels, take);
      written_ += take;
      // The rest of the ring is silence: a sound that falls behind plays no old samples again.
      WriteRing(written_, nullptr, static_cast<std::uint32_t>(ring_frames_ - (written_ - played_)));
      done += take;
      // The sound starts once there is some to play, so none is skipped.
      if (!prerolling_ && !buffer_->IsPlaying()) buffer_->Play(true);
    }
  }

  // Under the lock: a start waits with the clock and the sound at the start position until the
  // video has its first frame and the sound its first samples (or, forced, until no more can be
  // decoded without one of them), so that neither begins behind the other.
  void EndPrerollLocked(bool forced) {
    if (!prerolling_) return;
    // A paced sink's frames are the video too; it starts with a full queue, since a decoder still
    // warming up after its first frame would make the next ones late.
    const bool video_ready = sink_ ? frames_.size() >= kMaxQueuedFrames
                                   : video_ == nullptr || !attached_ || preroll_frame_;
    const bool sound_ready = !buffer_ || written_ > played_;
    if (!forced && !end_ && frames_.size() < kMaxQueuedFrames && !(video_ready && sound_ready)) {
      return;
    }
    prerolling_ = false;
    real_base_ = Now();
    if (buffer_ && started_ && written_ > played_) buffer_->Play(true);
    changed_.notify_all();
  }

  void RunDecode() {
    std::unique_lock guard(lock_);
    MovieVideoFrame frame;
    MovieAudioChunk chunk;
    for (;;) {
      changed_.wait(guard, [&] {
        return closing_ || seek_pending_ ||
               (decoding_ && !end_ && frames_.size() < kMaxQueuedFrames &&
                (rate_ != 0 || scrub_left_ > 0));
      });
      if (closing_) return;
      if (seek_pending_) {
        decoder_->Seek(seek_target_);
        seek_pending_ = false;
        changed_.notify_all();
        continue;
      }
      if (frame.pixels.empty() && !spare_.empty()) {
        frame.pixels = std::move(spare_.back());
        spare_.pop_back();
      }
      guard.unlock();
      const MovieUnit unit = decoder_->Next(frame, chunk);
      guard.lock();
      if (seek_pending_) continue;  // decoded before the seek: dropped
      if (unit == MovieUnit::kVideo) {
        if (scrub_left_ > 0) --scrub_left_;
        frames_.push_back(std::move(frame));
        preroll_frame_ = true;
        EndPrerollLocked(false);
        changed_.notify_all();
        guard.unlock();
        if (video_ != nullptr) video_->ProcessMessage(kVideoMessageInputNotify, 0);
        guard.lock();
      } else if (unit == MovieUnit::kAudio) {
        if (rate_ != 0) QueueAudio(chunk, guard);
        EndPrerollLocked(false);
      } else {
        end_ = true;
        EndPrerollLocked(true);
        guard.unlock();
        if (video_ != nullptr) video_->ProcessMessage(kVideoMessageEndOfStream, 0);
        guard.lock();
        WaitForEnd(guard);
      }
    }
  }

  // The paced sink's thread: the oldest decoded frame once the running clock reaches its time
  // (a late one at once); nothing while the clock is held for the preroll. The decoding thread
  // decodes ahead meanwhile.
  void RunPacer() {
    std::unique_lock guard(lock_);
    for (;;) {
      if (closing_) return;
      if (frames_.empty() || !running_ || prerolling_) {
        changed_.wait_for(guard, kPoll);
        continue;
      }
      const std::int64_t now = *ClockLocked();
      const std::int64_t due = frames_.front().time;
      if (now < due) {
        const auto left = std::chrono::microseconds((due - now) / 10);
        changed_.wait_for(guard, std::min<std::chrono::microseconds>(left, kPoll));
        continue;
      }
      MovieVideoFrame frame = std::move(frames_.front());
      frames_.pop_front();
      delivering_ = true;
      guard.unlock();
      sink_(frame);
      guard.lock();
      delivering_ = false;
      if (spare_.size() < kMaxQueuedFrames) spare_.push_back(std::move(frame.pixels));
      changed_.notify_all();
    }
  }

  // After the last unit: the end comes once the video is presented and the sound played out.
  void WaitForEnd(std::unique_lock<std::mutex>& guard) {
    for (;;) {
      if (closing_ || seek_pending_ || !end_) return;
      UpdatePlayed();
      if (buffer_ && started_ && written_ > played_ && !buffer_->IsPlaying()) buffer_->Play(true);
      const bool sound_done = !buffer_ || played_ >= written_;
      const bool video_done = sink_ ? frames_.empty() && !delivering_
                                    : video_ == nullptr || !attached_ || video_complete_;
      if (sound_done && video_done && started_) break;
      changed_.wait_for(guard, kPoll);
    }
    if (buffer_) buffer_->Stop();
    position_ = *ClockLocked();
    running_ = false;
    started_ = false;
    decoding_ = false;
    ended_ = true;
    reporting_end_ = true;
    guard.unlock();
    Emit({kMovieEventEnded, 0, 0, 0});
    guard.lock();
    reporting_end_ = false;
    changed_.notify_all();
  }

  // Under the lock: the decoder goes to the position; queued frames and sound are dropped.
  void SeekLocked(std::unique_lock<std::mutex>& guard, std::int64_t position) {
    frames_.clear();
    end_ = false;
    video_complete_ = false;
    seek_target_ = position;
    seek_pending_ = true;
    // While the decoding thread seeks, and decodes on before this thread has the lock again, the
    // clock stands at the target and the movie cannot end, so that no frame counts as late.
    const bool was_running = running_;
    const bool was_started = started_;
    running_ = false;
    started_ = false;
    position_ = position;
    changed_.notify_all();
    changed_.wait(guard, [&] { return !seek_pending_ || closing_; });
    running_ = was_running;
    started_ = was_started;
    real_base_ = Now();
    if (buffer_) {
      buffer_->Stop();
      buffer_->SetPosition(0);
      written_ = played_ = 0;
      last_position_ = 0;
      audio_based_ = false;
      WriteRing(0, nullptr, ring_frames_);
    }
    position_ = position;
    if (rate_ == 0) scrub_left_ = 1;
  }

  void DoStart(std::int64_t position) {
    std::unique_lock guard(lock_);
    const bool restart = paused_ && position == kMovieCurrentPosition;
    std::int64_t offset = position;
    if (position != kMovieCurrentPosition) {
      if (info_.duration > 0) position = std::clamp<std::int64_t>(position, 0, info_.duration);
      SeekLocked(guard, position);
      offset = position;
    } else if (at_start_pending_) {
      SeekLocked(guard, 0);
    }
    at_start_pending_ = false;
    ended_ = false;
    paused_ = false;
    running_ = true;
    real_base_ = Now();
    started_ = true;
    decoding_ = true;
    // The start is confirmed once the clock runs (at rate 0 it stands anyway).
    prerolling_ = rate_ != 0;
    preroll_frame_ = !frames_.empty();
    changed_.notify_all();
    EndPrerollLocked(false);
    changed_.wait(guard, [&] { return !prerolling_ || closing_; });
    if (buffer_ && rate_ != 0 && written_ > played_) buffer_->Play(true);
    guard.unlock();
    if (attached_) {
      if (restart) {
        video_->OnClockRestart(Now());
      } else {
        video_->OnClockStart(Now(), offset);
      }
    }
    Emit({kMovieEventStarted, 0, 0, 0});
  }

  void DoSeek(std::int64_t position) {
    std::unique_lock guard(lock_);
    if (info_.duration > 0) position = std::clamp<std::int64_t>(position, 0, info_.duration);
    SeekLocked(guard, position);
    at_start_pending_ = false;
    ended_ = false;
    real_base_ = Now();
    changed_.notify_all();
  }

  void DoPause() {
    std::unique_lock guard(lock_);
    position_ = *ClockLocked();
    running_ = false;
    paused_ = true;
    started_ = false;
    if (buffer_) buffer_->Stop();
    guard.unlock();
    if (attached_) video_->OnClockPause(Now());
    Emit({kMovieEventPaused, 0, 0, 0});
  }

  void DoStop() {
    std::unique_lock guard(lock_);
    running_ = false;
    paused_ = false;
    started_ = false;
    decoding_ = false;
    prerolling_ = false;
    ended_ = false;
    position_ = 0;
    at_start_pending_ = true;
    frames_.clear();
    if (buffer_) buffer_->Stop();
    changed_.notify_all();
    guard.unlock();
    if (attached_) video_->OnClockStop(Now());
    Emit({kMovieEventStopped, 0, 0, 0});
  }

  void DoRate(float rate, bool thin) {
    std::unique_lock guard(lock_);
    position_ = *ClockLocked();
    real_base_ = Now();
    const bool audio_changes = rate != rate_ || thin != thin_;
    rate_ = rate;
    thin_ = thin;
    decoder_->SetKeyFramesOnly(thin);
    if (rate == 0) scrub_left_ = 1;
    guard.unlock();
    if (audio_changes) {
      MakeAudioBuffer(rate);
    }
    if (attached_) video_->OnClockSetRate(Now(), rate);
    {
      std::lock_guard again(lock_);
      changed_.notify_all();
    }
    Emit({kMovieEventRateChanged, 0, 0, 0});
  }

  std::unique_ptr<MovieDecoder> decoder_;
  const MovieStreamInfo info_;
  MovieVideoOutput* const video_;
  const MovieFrameSink sink_;
  AudioDevice* const device_;
  const std::function<void(const MovieSessionEvent&)> events_;
  const MovieTimeSource time_;

  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> commands_;
  bool closing_ = false;
  bool attached_ = false;
  bool commanding_ = false;  // the control thread carries out a command

  // The clock: position_ at real_base_, moving at rate_ while running.
  bool running_ = false;
  std::int64_t position_ = 0;
  std::int64_t real_base_ = 0;
  float rate_ = 1.0f;
  bool thin_ = false;
  bool paused_ = false;
  bool started_ = false;
  bool ended_ = false;
  bool at_start_pending_ = false;
  bool prerolling_ = false;  // started, the clock held until the first frame and sound
  bool preroll_frame_ = false;

  // The decoding thread.
  bool decoding_ = false;
  bool end_ = false;
  bool seek_pending_ = false;
  std::int64_t seek_target_ = 0;
  std::uint32_t scrub_left_ = 0;
  bool video_complete_ = false;
  std::deque<MovieVideoFrame> frames_;
  MovieVideoFrame last_;
  std::vector<std::vector<std::uint8_t>> spare_;  // pixels of frames shown, for new frames
  bool have_last_ = false;
  bool delivering_ = false;     // the paced sink has a frame
  bool reporting_end_ = false;  // the ended event is being reported
  bool type_set_ = false;

  // The sound ring.
  std::unique_ptr<AudioBuffer> buffer_;
  float gain_ = 1.0f;
  std::uint32_t frame_bytes_ = 0;
  std::uint32_t ring_frames_ = 0;
  std::uint64_t written_ = 0;
  std::uint64_t played_ = 0;  // mixed by the output
  std::uint32_t last_position_ = 0;
  bool audio_based_ = false;     // the ring's first frame has a movie time
  std::int64_t audio_base_ = 0;  // the movie time of the ring's first frame

  std::mutex events_lock_;
  bool closed_ = false;

  Thread control_;
  Thread decode_;
  Thread pace_;
};

// The open paced sessions. Never destroyed: a session may close while the process exits.
struct PacedSessionList {
  std::mutex lock;
  std::vector<Session*> sessions;
};

PacedSessionList& PacedSessions() {
  static auto* list = new PacedSessionList;
  return *list;
}

void AddPacedSession(Session* session) {
  std::lock_guard guard(PacedSessions().lock);
  PacedSessions().sessions.push_back(session);
}

void RemovePacedSession(Session* session) {
  std::lock_guard guard(PacedSessions().lock);
  std::erase(PacedSessions().sessions, session);
}

}  // namespace

void SetMovieTimeSourceForTesting(MovieTimeSource time) {
  std::lock_guard guard(TestingClockLock());
  TestingClock() = std::move(time);
}

void CatchUpMovieSessionsForTesting() {
  // A session that closes meanwhile waits here until the others have caught up.
  std::lock_guard guard(PacedSessions().lock);
  for (Session* session : PacedSessions().sessions) session->CatchUp();
}

std::unique_ptr<MovieSession> MovieSession::Create(
    std::unique_ptr<MovieDecoder> decoder, MovieVideoOutput* video, AudioDevice* audio,
    std::function<void(const MovieSessionEvent&)> events, MovieTimeSource time) {
  if (!decoder) return nullptr;
  auto session = std::make_unique<Session>(std::move(decoder), video, nullptr, audio,
                                           std::move(events), std::move(time));
  if (!session->Begin()) return nullptr;
  return session;
}

std::unique_ptr<MovieSession> MovieSession::CreatePaced(
    std::unique_ptr<MovieDecoder> decoder, MovieFrameSink sink, AudioDevice* audio,
    std::function<void(const MovieSessionEvent&)> events, MovieTimeSource time) {
  if (!decoder) return nullptr;
  auto session = std::make_unique<Session>(std::move(decoder), nullptr, std::move(sink), audio,
                                           std::move(events), std::move(time));
  if (!session->Begin()) return nullptr;
  return session;
}

}  // namespace kve::platform

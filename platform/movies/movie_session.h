// The movie session: plays a decoded movie on threads of its own. It feeds the video to a video
// output of the engine (the presenter, which pulls the frames a frame at a time as the session
// announces them and presents each at its time on the session's clock) and the sound to a
// buffer on the sound device, and reports what happens through a callback: ready, started,
// paused, stopped, rate and capabilities changed, ended, closed, and errors with a status.
// Commands run in order on the session's thread; none is reported after closed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/movies/movie_decoder.h"

namespace kve::platform {

class AudioDevice;

// Event numbers, as the player's table knows them.
inline constexpr std::uint32_t kMovieEventStarted = 103;
inline constexpr std::uint32_t kMovieEventPaused = 104;
inline constexpr std::uint32_t kMovieEventStopped = 105;
inline constexpr std::uint32_t kMovieEventClosed = 106;
inline constexpr std::uint32_t kMovieEventEnded = 107;
inline constexpr std::uint32_t kMovieEventRateChanged = 108;
inline constexpr std::uint32_t kMovieEventCapabilitiesChanged = 110;
inline constexpr std::uint32_t kMovieEventTopologyStatus = 111;
inline constexpr std::uint32_t kMovieEventError = 1;
// The topology status of the ready event.
inline constexpr std::uint32_t kMovieTopologyReady = 100;

// Capability bits.
inline constexpr std::uint32_t kMovieCanStart = 0x1;
inline constexpr std::uint32_t kMovieCanSeek = 0x2;
inline constexpr std::uint32_t kMovieCanPause = 0x4;
inline constexpr std::uint32_t kMovieCanRateForward = 0x10;

// A start position meaning "from where it is".
inline constexpr std::int64_t kMovieCurrentPosition = 0x7FFFFFFFFFFFFFFF;

struct MovieSessionEvent {
  std::uint32_t type = 0;
  std::uint32_t status = 0;  // 0, or the failure code the video output reported
  std::uint32_t capabilities = 0;
  std::uint32_t topology_status = 0;
};

// Messages the session sends to the video output.
inline constexpr std::uint32_t kVideoMessageFlush = 0;
inline constexpr std::uint32_t kVideoMessageInvalidateType = 1;
inline constexpr std::uint32_t kVideoMessageInputNotify = 2;
inline constexpr std::uint32_t kVideoMessageBeginStreaming = 3;
inline constexpr std::uint32_t kVideoMessageEndStreaming = 4;
inline constexpr std::uint32_t kVideoMessageEndOfStream = 5;
inline constexpr std::uint32_t kVideoMessageStep = 6;
inline constexpr std::uint32_t kVideoMessageCancelStep = 7;

// Notifications the video output sends to the session.
inline constexpr std::uint32_t kVideoNotifyComplete = 0x01;
inline constexpr std::uint32_t kVideoNotifyErrorAbort = 0x03;
inline constexpr std::uint32_t kVideoNotifyDisplayChanged = 0x16;
inline constexpr std::uint32_t kVideoNotifyProcessingLatency = 0x21;
inline constexpr std::uint32_t kVideoNotifyScrubTime = 0x23;
inline constexpr std::uint32_t kVideoNotifyStepComplete = 0x24;

// The kind of the frames the session delivers.
struct MovieVideoType {
  int width = 0;
  int height = 0;
  std::uint32_t frame_rate_numerator = 0;  // 0/0 unknown
  std::uint32_t frame_rate_denominator = 0;
  bool progressive = true;
  std::uint32_t pixel_format = 0;  // kMoviePixelBgrx
};
// The 32-bit pixel kinds the session can deliver (Direct3D's numbers).
inline constexpr std::uint32_t kMoviePixelBgrx = 22;
inline constexpr std::uint32_t kMoviePixelBgra = 21;

enum class MovieMixResult { kOk, kNeedMoreInput, kTypeNotSet, kStreamChange };

// What the session offers the video output in place of the renderer's services: its clock, the
// frames (the mixer) and its notifications.
class MovieVideoServices {
 public:
  virtual ~MovieVideoServices() = default;
  // The presentation time in 100 ns units; nothing without a clock.
  virtual std::optional<std::int64_t> GetClockTime() = 0;
  // A frame is waiting to be taken.
  virtual bool IsFrameReady() = 0;
  // Copies the oldest waiting frame (or, repainting, the last one taken) into BGRX rows of the
  // output type's size, with its time and duration.
  virtual MovieMixResult TakeFrame(bool repaint, std::uint8_t* pixels, int pitch,
                                   std::int64_t& time, std::int64_t& duration) = 0;
  // The output kinds the session offers, by index; false past the last.
  virtual bool GetAvailableType(std::uint32_t index, MovieVideoType& type) = 0;
  // Sets (or, testing, checks) the output kind; null clears it. false when refused.
  virtual bool SetType(const MovieVideoType* type, bool test_only) = 0;
  virtual void Notify(std::uint32_t code, std::int64_t first, std::int64_t second) = 0;
};

// The engine's video output, which the session drives as the renderer would. Results are the
// output's own codes (0 success).
class MovieVideoOutput {
 public:
  virtual ~MovieVideoOutput() = default;
  virtual std::uint32_t InitServicePointers(MovieVideoServices* services) = 0;
  virtual std::uint32_t ReleaseServicePointers() = 0;
  virtual std::uint32_t OnClockStart(std::int64_t system_time, std::int64_t start_offset) = 0;
  virtual std::uint32_t OnClockStop(std::int64_t system_time) = 0;
  virtual std::uint32_t OnClockPause(std::int64_t system_time) = 0;
  virtual std::uint32_t OnClockRestart(std::int64_t system_time) = 0;
  virtual std::uint32_t OnClockSetRate(std::int64_t system_time, float rate) = 0;
  virtual std::uint32_t ProcessMessage(std::uint32_t message, std::uint64_t parameter) = 0;
};

// A clock for tests: the time in 100 ns units.
using MovieTimeSource = std::function<std::int64_t()>;

// For tests that move the clock themselves (the playback program): the clock of the sessions
// made from now on without a time source of their own; null restores the monotonic clock.
void SetMovieTimeSourceForTesting(MovieTimeSource time);
// With such a clock standing still meanwhile: returns once every paced session has caught up
// with it, so that what the movies show follows from the clock alone: its commands carried out
// (a start with its preroll, whose clock then counts from now), each frame that is due delivered
// to the sink, and an end that has come reported. Gives up on a session after a few seconds.
void CatchUpMovieSessionsForTesting();

// The paced sink: takes each frame on the session's decoding thread once the clock reaches the
// frame's time, a late frame at once (none is dropped for being late). The frame is lent for the
// call.
using MovieFrameSink = std::function<void(const MovieVideoFrame& frame)>;

class MovieSession {
 public:
  virtual ~MovieSession() = default;

  // A session for the decoded movie: the video goes to the output (none: dropped), the sound to
  // a buffer on the device (none: dropped). The ready event (topology status ready) follows.
  // The clock follows the sound's play position, else the time source (the monotonic clock
  // when not given).
  static std::unique_ptr<MovieSession> Create(std::unique_ptr<MovieDecoder> decoder,
                                              MovieVideoOutput* video, AudioDevice* audio,
                                              std::function<void(const MovieSessionEvent&)> events,
                                              MovieTimeSource time = nullptr);
  // The same with the video going to the paced sink.
  static std::unique_ptr<MovieSession> CreatePaced(
      std::unique_ptr<MovieDecoder> decoder, MovieFrameSink sink, AudioDevice* audio,
      std::function<void(const MovieSessionEvent&)> events, MovieTimeSource time = nullptr);

  virtual const MovieStreamInfo& Info() const = 0;
  virtual std::uint32_t GetCapabilities() const = 0;
  // Commands, carried out in order on the session's thread; each is confirmed by its event.
  // Start at a position (kMovieCurrentPosition: from where it is).
  virtual void Start(std::int64_t position) = 0;
  virtual void Pause() = 0;
  virtual void Stop() = 0;
  // Moves to the position, running on or staying paused (an ended movie stays ended until the
  // next start).
  virtual void Seek(std::int64_t position) = 0;
  // Any rate above 0 (thinned: key frames only); 0 scrubs: one frame per seek, silent. false
  // for a negative rate.
  virtual bool SetRate(float rate, bool thin) = 0;
  virtual float GetRate() const = 0;
  // Steps n frames, or cancels a step.
  virtual void Step(std::uint32_t frames) = 0;
  virtual void CancelStep() = 0;
  // Whether the movie has played to its end and no start, seek or stop has been carried out since.
  virtual bool HasEnded() const = 0;
  // Ends the session: the closed event is the last one. The threads end before it returns.
  virtual void Close() = 0;
  // The presentation time (100 ns).
  virtual std::int64_t GetTime() = 0;
  // The sound's channels, 0 without a sound buffer; a gain 0..1 on all of them.
  virtual std::uint32_t GetChannelCount() const = 0;
  virtual void SetGain(float gain) = 0;
};

}  // namespace kve::platform

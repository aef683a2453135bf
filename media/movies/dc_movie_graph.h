// The movie graph: a movie file, or a slice of one, decoded on a movie session of the platform's
// movie module, its frames handed to a video renderer on the session's decoding thread at their
// time and its sound played on the engine's sound device. It runs, pauses, stops and seeks, sets
// its sound's volume, and queues its events (EC_COMPLETE at the end), announcing each with a
// window message. The screen movie and the movies played into bitmaps each own one. Used from
// one thread (the main thread).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "media/movies/dc_file_slice_stream.h"
#include "media/movies/dc_video_renderer.h"
#include "platform/movies/movie_session.h"
#include "platform/window/window.h"

namespace kve {

inline constexpr HResult kVfwNotFound = 0x80040216;
inline constexpr std::int32_t kEventComplete = 1;
inline constexpr std::int32_t kEventErrorAbort = 3;

enum class MovieGraphState { kStopped, kPaused, kRunning };

class MovieGraph {
 public:
  MovieGraph() = default;
  // The session ends (its threads with it) before the renderer goes.
  ~MovieGraph();
  MovieGraph(const MovieGraph&) = delete;
  MovieGraph& operator=(const MovieGraph&) = delete;

  // The clock of the sessions the graph makes from now on (the monotonic clock when not set).
  void SetTimeSource(platform::MovieTimeSource time) { time_ = std::move(time); }
  // The video renderer the movie's video goes to (added before the source).
  void AddRenderer(std::unique_ptr<DCVideoRenderer> renderer);
  DCVideoRenderer* GetRenderer() const { return renderer_.get(); }

  // The movie at the engine path: 0; kVfwNotFound for a missing or empty path; kHrFail when it
  // cannot be played or its video not connected to the renderer.
  HResult RenderFile(const std::u16string& path);
  // The movie the decoder reads: 0 or kHrFail.
  HResult RenderDecoder(std::unique_ptr<platform::MovieDecoder> decoder);
  bool IsRendered() const { return session_ != nullptr; }

  // Each kHrFail before a movie is rendered.
  HResult Run();
  HResult Pause();
  HResult Stop();
  MovieGraphState GetState() const { return state_; }
  HResult SetRate(double rate);
  // Positions in 100 ns; the stop position is the movie's duration.
  HResult GetCurrentPosition(std::int64_t* position);
  HResult GetStopPosition(std::int64_t* position) const;
  // Absolute, the stop position unchanged; kHrFail when the movie cannot seek.
  HResult SetCurrentPosition(std::int64_t position);

  // The sound's volume in hundredths of a decibel (-10000 silent to 0); only a movie whose sound
  // plays has one. kHrInvalidArgument outside the range.
  bool HasAudio() const;
  HResult PutVolume(std::int32_t volume);

  // Where each queued event is announced: the message with wparam 0 and the parameter.
  void SetNotifyWindow(platform::WindowId window, std::uint32_t message, std::int64_t parameter);
  // The oldest queued event; false when none is.
  bool GetEvent(std::int32_t* code);

 private:
  void OnSessionEvent(const platform::MovieSessionEvent& event);
  void QueueEvent(std::int32_t code);
  void OnFrame(const platform::MovieVideoFrame& frame);
  bool Connect(platform::MovieFrameKind kind, int width, int height, bool bottom_up);

  std::unique_ptr<DCVideoRenderer> renderer_;
  platform::MovieTimeSource time_;
  std::unique_ptr<platform::MovieSession> session_;
  platform::MovieStreamInfo info_;
  MovieGraphState state_ = MovieGraphState::kStopped;
  std::int64_t average_frame_time_ = 0;
  // The type connected last (the decoding thread's).
  platform::MovieFrameKind connected_kind_ = platform::MovieFrameKind::kRgb32;
  bool connected_bottom_up_ = false;
  int connected_width_ = 0;
  int connected_height_ = 0;
  bool connected_ = false;

  std::mutex events_lock_;
  std::deque<std::int32_t> events_;
  platform::WindowId window_ = 0;
  std::uint32_t message_ = 0;
  std::int64_t parameter_ = 0;
};

// The graph's source from a slice of the file: a DCFileSliceStream on the slice, read by the
// demuxers of MPEG-1 program streams, MPEG-1 video, AVI and ASF in that order until one opens it
// with audio or video. 0 with the stream handed out; kHrFail, with nothing left in the graph.
HResult BuildSliceSourceGraph(std::shared_ptr<DCFileSliceStream>* stream, MovieGraph* graph,
                              const std::u16string& path, std::int64_t length, std::int64_t offset);

}  // namespace kve

/*
 * Joins a movie decoder, a paced playback session and a video renderer into one object that can be
 * run, paused, stopped and seeked. RenderFile and BuildSliceSourceGraph both end in RenderDecoder,
 * which connects the video type and creates the session; playback calls fail before that. Frames
 * go through OnFrame to the renderer on the decoding thread, while the owner controls the session
 * from its own thread. Events pass between threads through a queue under events_lock_, and a
 * window message tells the owner to fetch them.
 */
#include "media/movies/dc_movie_graph.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <utility>

#include "media/wavelib/src/ds_speaker_model.h"
#include "platform/system/text.h"

namespace kve {
namespace {

// An unlisted kind becomes kOther, which the renderer's CheckMediaType refuses, so the connection
// fails instead of misreading pixels.
MediaSubtype SubtypeOf(platform::MovieFrameKind kind) {
  switch (kind) {
    case platform::MovieFrameKind::kRgb32:
      return MediaSubtype::kRgb32;
    case platform::MovieFrameKind::kRgb24:
      return MediaSubtype::kRgb24;
    case platform::MovieFrameKind::kRgb555:
      return MediaSubtype::kRgb555;
    case platform::MovieFrameKind::kRgb565:
      return MediaSubtype::kRgb565;
  }
  return MediaSubtype::kOther;
}

// Each function holds its own share of the slice, so the slice lives as long as the decoder can
// still read from it.
platform::MovieByteSource SliceSource(std::shared_ptr<DCFileSliceStream> slice) {
  platform::MovieByteSource source;
  source.read = [slice](std::uint8_t* buffer, std::int64_t bytes) -> std::int64_t {
    std::uint32_t read = 0;
    // The request is capped before it is narrowed to 32 bits; a larger one would otherwise lose
    // its high bits. The decoder then gets a short read.
    const auto count = static_cast<std::uint32_t>(std::min<std::int64_t>(bytes, 0x7FFFFFFF));
    slice->Read(buffer, count, false, &read);
    return read;
  };
  source.seek = [slice](std::int64_t position) -> std::int64_t {
    return slice->SetPointer(position) == 0 ? position : -1;
  };
  source.size = [slice]() -> std::int64_t {
    std::int64_t available = 0;
    return slice->Size(&available);
  };
  return source;
}

}  // namespace

// The session's callbacks use this object, so it is closed here while all members still exist.
// Left to member destruction, events_lock_ would go before session_, as it is declared later.
MovieGraph::~MovieGraph() {
  if (session_) session_->Close();
  session_.reset();
  renderer_.reset();
}

void MovieGraph::AddRenderer(std::unique_ptr<DCVideoRenderer> renderer) {
  renderer_ = std::move(renderer);
}

HResult MovieGraph::RenderFile(const std::u16string& path) {
  if (path.empty()) return kVfwNotFound;
  platform::MovieOpenStatus status = platform::MovieOpenStatus::kUnsupported;
  std::unique_ptr<platform::MovieDecoder> decoder = platform::MovieDecoder::OpenFile(
      platform::FromUtf16Lossy(platform::CodePage::kUtf8, path), {}, status);
  if (status == platform::MovieOpenStatus::kNotFound) return kVfwNotFound;
  if (!decoder) return kHrFail;
  return RenderDecoder(std::move(decoder));
}

HResult MovieGraph::RenderDecoder(std::unique_ptr<platform::MovieDecoder> decoder) {
  // A graph takes one movie in its lifetime. A failed attempt leaves session_ empty, so another
  // decoder can be tried.
  if (session_ || !decoder) return kHrFail;
  decoder->SetRgbPassThrough(true);
  const platform::MovieStreamInfo info = decoder->Info();
  // The time of one frame in 100 ns units, rounded: a rate of 30000/1001 gives 333,667. An unknown
  // rate gives 0.
  average_frame_time_ =
      info.frame_rate_numerator != 0
          ? static_cast<std::int64_t>(
                10000000.0 * info.frame_rate_denominator / info.frame_rate_numerator + 0.5)
          : 0;
  // Connecting before the session exists makes an unsupported picture format fail here, not at the
  // first frame. Rows are taken as top-down; OnFrame reconnects if a frame says otherwise.
  if (info.has_video &&
      (!renderer_ || !Connect(decoder->GetStreamFrameKind(), info.width, info.height, false))) {
    return kHrFail;
  }
  platform::AudioDevice* device =
      info.has_audio ? wavelib::CDSSpeakerModel::GetAudioDevice() : nullptr;
  session_ = platform::MovieSession::CreatePaced(
      std::move(decoder), [this](const platform::MovieVideoFrame& frame) { OnFrame(frame); },
      device, [this](const platform::MovieSessionEvent& event) { OnSessionEvent(event); }, time_);
  if (!session_) return kHrFail;
  info_ = info;
  state_ = MovieGraphState::kStopped;
  return kHrOk;
}

bool MovieGraph::Connect(platform::MovieFrameKind kind, int width, int height, bool bottom_up) {
  VideoMediaType type;
  type.subtype = SubtypeOf(kind);
  type.width = width;
  // The sign of the height carries the row order: 480 rows stored top-down are passed as -480, and
  // bottom-up as 480.
  type.height = bottom_up ? height : -height;
  type.average_frame_time = average_frame_time_;
  // CheckMediaType must come first, because it records the pixel kind from which SetMediaType
  // works out the source pitch. After a refusal connected_ is false, so the next frame tries
  // again.
  connected_ = renderer_->CheckMediaType(&type) == kHrOk && !Failed(renderer_->SetMediaType(type));
  connected_kind_ = kind;
  connected_bottom_up_ = bottom_up;
  connected_width_ = width;
  connected_height_ = height;
  return connected_;
}

void MovieGraph::OnFrame(const platform::MovieVideoFrame& frame) {
  const bool bottom_up = frame.pitch < 0;
  // A frame of another kind, size or row order connects its type first.
  if ((!connected_ || frame.kind != connected_kind_ || bottom_up != connected_bottom_up_ ||
       frame.width != connected_width_ || frame.height != connected_height_) &&
      !Connect(frame.kind, frame.width, frame.height, bottom_up)) {
    return;
  }
  // The sample carries just the pixel address; size, pitch and row order come from the connected
  // type, which is why a change must reconnect first.
  const VideoSample sample{frame.pixels.data()};
  renderer_->DoRenderSample(&sample);
}

void MovieGraph::OnSessionEvent(const platform::MovieSessionEvent& event) {
  if (event.type == platform::kMovieEventEnded) {
    QueueEvent(kEventComplete);
  } else if (event.type == platform::kMovieEventError) {
    QueueEvent(kEventErrorAbort);
  }
}

// The code is queued before the message is posted, so whoever handles the message finds it.
// Posting happens outside the lock, from a copy of the target. With no window set the code simply
// waits in the queue.
void MovieGraph::QueueEvent(std::int32_t code) {
  platform::WindowId window = 0;
  std::uint32_t message = 0;
  std::int64_t parameter = 0;
  {
    std::lock_guard guard(events_lock_);
    events_.push_back(code);
    window = window_;
    message = message_;
    parameter = parameter_;
  }
  if (window != 0) platform::PostWindowMessage(window, message, 0, parameter);
}

HResult MovieGraph::Run() {
  if (!session_) return kHrFail;
  // state_ holds what was last asked for and stays kRunning when the movie ends, so Run alone does
  // not replay an ended movie; SetCurrentPosition does.
  if (state_ != MovieGraphState::kRunning) session_->Start(platform::kMovieCurrentPosition);
  state_ = MovieGraphState::kRunning;
  return kHrOk;
}

HResult MovieGraph::Pause() {
  if (!session_) return kHrFail;
  if (state_ != MovieGraphState::kPaused) session_->Pause();
  state_ = MovieGraphState::kPaused;
  return kHrOk;
}

HResult MovieGraph::Stop() {
  if (!session_) return kHrFail;
  if (state_ != MovieGraphState::kStopped) session_->Stop();
  state_ = MovieGraphState::kStopped;
  return kHrOk;
}

HResult MovieGraph::SetRate(double rate) {
  if (!session_) return kHrFail;
  return rate > 0 && session_->SetRate(static_cast<float>(rate), false) ? kHrOk
                                                                        : kHrInvalidArgument;
}

HResult MovieGraph::GetStopPosition(std::int64_t* position) const {
  // An unknown duration becomes the largest value, so a position compared with it does not look
  // like the end.
  if (!session_) return kHrFail;
  *position = info_.duration >= 0 ? info_.duration : std::numeric_limits<std::int64_t>::max();
  return kHrOk;
}

// An ended session reports exactly the stop position, whatever its clock says, so callers can
// detect the end by comparing the two. Otherwise the time is held between 0 and stop.
HResult MovieGraph::GetCurrentPosition(std::int64_t* position) {
  std::int64_t stop = 0;
  if (Failed(GetStopPosition(&stop))) return kHrFail;
  *position = session_->HasEnded() ? stop : std::clamp<std::int64_t>(session_->GetTime(), 0, stop);
  return kHrOk;
}

HResult MovieGraph::SetCurrentPosition(std::int64_t position) {
  if (!session_ || !info_.can_seek) return kHrFail;
  // A running graph starts its session there, which also runs a session that has ended.
  if (state_ == MovieGraphState::kRunning) {
    session_->Start(position);
  } else {
    session_->Seek(position);
  }
  return kHrOk;
}

bool MovieGraph::HasAudio() const { return session_ && session_->GetChannelCount() != 0; }

HResult MovieGraph::PutVolume(std::int32_t volume) {
  if (!HasAudio()) return kHrNotImplemented;
  if (volume < -10000 || volume > 0) return kHrInvalidArgument;
  // Hundredths of a decibel become a linear factor: -2000 is 20 dB down and gives 0.1. The lowest
  // value is made fully silent.
  session_->SetGain(volume <= -10000 ? 0.0f : static_cast<float>(std::pow(10.0, volume / 2000.0)));
  return kHrOk;
}

void MovieGraph::SetNotifyWindow(platform::WindowId window, std::uint32_t message,
                                 std::int64_t parameter) {
  std::lock_guard guard(events_lock_);
  window_ = window;
  message_ = message;
  parameter_ = parameter;
}

bool MovieGraph::GetEvent(std::int32_t* code) {
  std::lock_guard guard(events_lock_);
  if (events_.empty()) return false;
  *code = events_.front();
  events_.pop_front();
  return true;
}

HResult BuildSliceSourceGraph(std::shared_ptr<DCFileSliceStream>* stream, MovieGraph* graph,
                              const std::u16string& path, std::int64_t length,
                              std::int64_t offset) {
  auto slice = std::make_shared<DCFileSliceStream>();
  if (slice->Open(path, length, offset) != 0) return kHrFail;
  static const std::string kDemuxers[] = {"mpeg", "mpegvideo", "avi", "asf"};
  const std::string hint = platform::FromUtf16Lossy(platform::CodePage::kUtf8, path);
  for (const std::string& demuxer : kDemuxers) {
    // The demuxer tried before may have moved the pointer, so each attempt starts again at the
    // slice's beginning.
    if (slice->SetPointer(0) != 0) break;
    platform::MovieOpenStatus status = platform::MovieOpenStatus::kUnsupported;
    std::unique_ptr<platform::MovieDecoder> decoder = platform::MovieDecoder::OpenSource(
        SliceSource(slice), hint, std::span<const std::string>(&demuxer, 1), status);
    // A demuxer that finds neither audio nor video gives no decoder.
    if (decoder && graph->RenderDecoder(std::move(decoder)) == kHrOk) {
      *stream = std::move(slice);
      return kHrOk;
    }
  }
  return kHrFail;
}

}  // namespace kve

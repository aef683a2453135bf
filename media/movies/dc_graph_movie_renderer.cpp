/*
 * Plays a movie into a numbered bitmap by owning one MovieGraph and steering it from the main
 * thread. Open builds the graph around an image sender and Start runs it; the graph's decoding
 * thread then hands frames to the sender, which calls OnSample after each copy. The started,
 * paused and suspended flags together decide when Pause and Resume touch the graph. Events are
 * announced with the id given in Open, and ProcessEvents empties their queue.
 */
#include "media/movies/dc_graph_movie_renderer.h"

#include <utility>

#include "foundation/text/text_conversion.h"
#include "media/movies/bitmap_movies.h"

namespace kve {
namespace {

// Each successful Open takes the next.
std::atomic<std::int64_t> next_event_id{0};

}  // namespace

// The order matters: a movie with video cannot be rendered before the sender is in the graph, and
// volume can be applied only once a session exists. Every failure goes through Fail, which drops
// the half-built graph. Nothing plays until Start.
std::uint32_t DCGraphMovieRenderer::Open(DCGraphicMngr* manager, std::uint32_t bitmap,
                                         const MovieFrameCallback& callback,
                                         const std::string& path, std::uint64_t offset,
                                         std::uint64_t length, bool loop, std::uint32_t volume) {
  if (open_) Close();
  graph_ = std::make_unique<MovieGraph>();
  auto sender =
      std::make_unique<DCVideoImageSender>(manager, bitmap, MovieFrameCallback{OnSample, this});
  DCVideoImageSender* image_sender = sender.get();
  sender_ = image_sender;
  graph_->AddRenderer(std::move(sender));

  const std::u16string wide = ToWideString(path.c_str()).value_or(std::u16string());
  if (length != 0) {
    if (BuildSliceSourceGraph(&slice_, graph_.get(), wide, static_cast<std::int64_t>(length),
                              static_cast<std::int64_t>(offset)) != kHrOk) {
      return Fail(kFailed);
    }
  } else if (graph_->RenderFile(wide) != kHrOk) {
    return Fail(kNotRendered);
  }
  // The bitmap is made here on the main thread, before the registry links it to this movie.
  if (sender_->GetVideoWidth() != 0 && image_sender->CreateTargetBitmap() != kHrOk) {
    return Fail(kFailed);
  }
  if (graph_->SetRate(1.0) != kHrOk) return Fail(kFailed);
  if (SetVolume(volume) != 0) return Fail(kVolumeRefused);
  platform::WindowId window = 0;
  std::uint32_t message = 0;
  GetBitmapMovieNotifyTarget(&window, &message);
  // The id is read here but taken at the end, so an Open that fails uses up none.
  const std::int64_t id = next_event_id.load();
  graph_->SetNotifyWindow(window, message, id);

  manager_ = manager;
  bitmap_ = bitmap;
  user_callback_ = callback;
  path_ = path;
  offset_ = offset;
  length_ = length;
  loop_ = loop;
  volume_ = volume;
  delivered_.store(0);
  event_id_ = next_event_id.fetch_add(1);
  open_ = true;
  return 0;
}

// The graph goes first because its threads call OnSample with this object and use the sender and
// the slice.
void DCGraphMovieRenderer::Close() {
  started_ = false;
  // The graph's threads end with it, and the image sender with them.
  graph_.reset();
  sender_ = nullptr;
  slice_.reset();
  open_ = false;
}

std::uint32_t DCGraphMovieRenderer::Start(std::uint32_t* remaining_ms) {
  if (!graph_) return kFailed;
  // While suspended, the start is just noted in started_, and Resume runs the graph.
  if (!suspended_ && graph_->Run() != kHrOk) return kFailed;
  if (remaining_ms != nullptr) {
    std::int64_t current = 0;
    std::int64_t stop = 0;
    // Positions are in 100 ns units, so 30,000,000 left to play becomes 3000 ms.
    if (graph_->GetCurrentPosition(&current) == kHrOk && graph_->GetStopPosition(&stop) == kHrOk) {
      *remaining_ms = static_cast<std::uint32_t>((stop - current) / 10000);
    }
  }
  started_ = true;
  return 0;
}

std::uint32_t DCGraphMovieRenderer::Stop() {
  if (!graph_ || graph_->Stop() != kHrOk) return kFailed;
  return 0;
}

bool DCGraphMovieRenderer::IsPlaying() {
  if (!started_ || !graph_) return false;
  std::int64_t current = 0;
  std::int64_t stop = 0;
  if (graph_->GetCurrentPosition(&current) != kHrOk || graph_->GetStopPosition(&stop) != kHrOk) {
    return false;
  }
  // A looping movie at its end still counts as playing, since RewindIfLooping can start it again.
  if (loop_) return true;
  return current < stop && graph_->GetState() != MovieGraphState::kStopped;
}

std::uint32_t DCGraphMovieRenderer::Pause(std::uint32_t flag) {
  if (!graph_) return kFailed;
  if (!started_) return kNotStarted;
  // Asking for the current state succeeds and does nothing. While suspended only the flag changes.
  if (!paused_) {
    if (flag == 0) return 0;
    if (!suspended_ && graph_->Pause() != kHrOk) return kGraphRefused;
    paused_ = true;
  } else {
    if (flag != 0) return 0;
    if (!suspended_ && graph_->Run() != kHrOk) return kGraphRefused;
    paused_ = false;
  }
  return 0;
}

std::uint32_t DCGraphMovieRenderer::SuspendGraph() {
  if (!open_ || !graph_) return kFailed;
  if (suspended_) return kAlreadySuspended;
  // A movie not started or paused by the script needs no pause here; Resume tests the same flags,
  // so it does not undo the script's pause.
  if (started_ && !paused_ && graph_->Pause() != kHrOk) return kFailed;
  suspended_ = true;
  return 0;
}

void DCGraphMovieRenderer::Resume() {
  if (!open_ || !graph_ || !suspended_) return;
  // A graph that does not run again stays suspended.
  if (started_ && !paused_ && graph_->Run() != kHrOk) return;
  suspended_ = false;
}

std::uint32_t DCGraphMovieRenderer::Seek(std::uint32_t milliseconds) {
  if (!graph_) return kFailed;
  std::int64_t target = 0;
  // 0xFFFFFFFF reads as -1 and goes to the end, while 1500 becomes 15,000,000.
  if (static_cast<std::int32_t>(milliseconds) < 0) {
    if (graph_->GetStopPosition(&target) != kHrOk) return kFailed;
  } else {
    target = static_cast<std::int64_t>(milliseconds) * 10000;
  }
  return graph_->SetCurrentPosition(target) == kHrOk ? 0 : kSeekRefused;
}

std::uint32_t DCGraphMovieRenderer::SetVolume(std::uint32_t volume) {
  if (volume > 128) return kVolumeRefused;
  // Volume 128 gives 0 and 64 gives -2400, which is 24 dB down. For 0 the formula would stop at
  // -4800, so silence is set directly.
  const std::int32_t attenuation =
      volume == 0 ? -10000 : -static_cast<std::int32_t>((12800.0 - 100.0 * volume) / 2.6666666666);
  volume_ = volume;
  if (!graph_ || !graph_->HasAudio()) return 0;
  const HResult result = graph_->PutVolume(attenuation);
  if (result == kHrOk || result == kHrNotImplemented) return 0;
  return result == kHrInvalidArgument ? kVolumeRefused : kFailed;
}

std::uint32_t DCGraphMovieRenderer::GetPosition(std::uint32_t* milliseconds) {
  std::int64_t current = 0;
  if (!graph_ || graph_->GetCurrentPosition(&current) != kHrOk) return kFailed;
  *milliseconds = static_cast<std::uint32_t>(current / 10000);
  return 0;
}

bool DCGraphMovieRenderer::GetCurrentFrame(std::uint32_t* frame) {
  std::int64_t current = 0;
  if (!graph_ || sender_ == nullptr || graph_->GetCurrentPosition(&current) != kHrOk) {
    return false;
  }
  // With 333,667 units to a frame, position 10,000,000 is in frame 29. The test for less than 1
  // also avoids dividing by zero.
  const std::int64_t frame_time = sender_->GetAverageFrameTime();
  *frame = frame_time < 1 ? 0 : static_cast<std::uint32_t>(current / frame_time);
  return true;
}

std::int64_t DCGraphMovieRenderer::ProcessEvents() {
  if (!graph_) return 0;
  std::int32_t code = 0;
  while (graph_->GetEvent(&code)) {
    // Clearing started_ makes IsPlaying false; a looping movie keeps it set across its end.
    if (code == kEventComplete && !loop_) started_ = false;
  }
  return 1;
}

void DCGraphMovieRenderer::RewindIfLooping() {
  if (!loop_ || !graph_) return;
  std::int64_t current = 0;
  std::int64_t stop = 0;
  if (graph_->GetCurrentPosition(&current) != kHrOk || graph_->GetStopPosition(&stop) != kHrOk ||
      current < stop) {
    return;
  }
  // If the graph's state is still running, the seek itself restarts the session and Run changes
  // nothing; otherwise Run starts it.
  if (graph_->SetCurrentPosition(0) == kHrOk) graph_->Run();
}

// Runs on the decoding thread, hence the atomic count, which rises before the user's callback so
// that the callback sees this frame included.
std::uint32_t DCGraphMovieRenderer::OnSample(void* renderer) {
  auto* self = static_cast<DCGraphMovieRenderer*>(renderer);
  self->delivered_.fetch_add(1);
  return CallSampleCallback(self->user_callback_);
}

void InstallGraphMovieRenderer() {
  SetMovieRendererFactory([] { return std::make_unique<DCGraphMovieRenderer>(); });
}

}  // namespace kve

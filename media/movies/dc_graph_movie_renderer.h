// The movie renderer on the movie graph: a movie file, or a slice of an archive file, played into
// a numbered bitmap through the image sender. It starts, pauses (the script's pause kept apart
// from the pause while the main window is inactive), seeks, sets its volume, loops, counts the
// frames it delivered, and drains its graph's events when the notify message with its event id
// arrives. Used on the main thread; the frame count and the frame callback run on the graph's
// decoding thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "media/movies/dc_movie_graph.h"
#include "media/movies/dc_movie_renderer.h"

namespace kve {

class DCGraphMovieRenderer final : public DCMovieRenderer {
 public:
  // Codes of the operations besides those of the renderer interface.
  static constexpr std::uint32_t kFailed = 0x80000001;
  static constexpr std::uint32_t kNotRendered = 0x80000002;
  static constexpr std::uint32_t kVolumeRefused = 0x80000003;
  static constexpr std::uint32_t kNotStarted = 0x80000004;
  static constexpr std::uint32_t kAlreadySuspended = 0x80000005;
  static constexpr std::uint32_t kSeekRefused = 0x80000007;
  static constexpr std::uint32_t kGraphRefused = 0xFFFFFFFF;

  DCGraphMovieRenderer() = default;
  ~DCGraphMovieRenderer() override { Close(); }

  // 0; kFailed the graph cannot be built or configured (a slice no demuxer reads among them),
  // kNotRendered a plain file that cannot be played, kVolumeRefused.
  std::uint32_t Open(DCGraphicMngr* manager, std::uint32_t bitmap,
                     const MovieFrameCallback& callback, const std::string& path,
                     std::uint64_t offset, std::uint64_t length, bool loop,
                     std::uint32_t volume) override;
  // Releases the graph; the renderer can be opened again.
  void Close();
  std::uint32_t Start(std::uint32_t* remaining_ms) override;
  std::uint32_t Stop() override;
  bool IsPlaying() override;
  std::uint32_t Pause(std::uint32_t flag) override;
  // Milliseconds as a signed value: a negative one goes to the end.
  std::uint32_t Seek(std::uint32_t milliseconds) override;
  // The attenuation -10000 for 0, else -(12800 - 100 v) / 2.6666666666 truncated.
  std::uint32_t SetVolume(std::uint32_t volume) override;
  std::uint32_t GetPosition(std::uint32_t* milliseconds) override;
  bool GetCurrentFrame(std::uint32_t* frame) override;
  std::uint32_t GetDeliveredFrames() override { return delivered_.load(); }
  std::int64_t GetEventId() override { return event_id_; }
  std::int64_t ProcessEvents() override;
  void Suspend() override { (void)SuspendGraph(); }
  void Resume() override;
  void RewindIfLooping() override;
  // Suspend's code: 0; kFailed not open or the graph refuses; kAlreadySuspended.
  std::uint32_t SuspendGraph();

  bool IsStarted() const { return started_; }
  bool IsPaused() const { return paused_; }
  bool IsSuspended() const { return suspended_; }
  MovieGraph* GetGraph() const { return graph_.get(); }

  // The image sender's callback: one more frame delivered, then the user's callback.
  static std::uint32_t OnSample(void* renderer);

 private:
  std::uint32_t Fail(std::uint32_t code) {
    Close();
    return code;
  }

  bool open_ = false;
  bool suspended_ = false;
  bool started_ = false;
  bool paused_ = false;
  std::unique_ptr<MovieGraph> graph_;
  DCVideoRenderer* sender_ = nullptr;  // owned by the graph
  std::shared_ptr<DCFileSliceStream> slice_;
  MovieFrameCallback user_callback_;
  DCGraphicMngr* manager_ = nullptr;
  std::uint32_t bitmap_ = 0;
  std::string path_;
  std::uint64_t offset_ = 0;
  std::uint64_t length_ = 0;
  bool loop_ = false;
  std::uint32_t volume_ = 0;
  std::atomic<std::uint32_t> delivered_{0};
  std::int64_t event_id_ = -1;
};

// Installs the renderer's factory for the bitmap-movie registry.
void InstallGraphMovieRenderer();

}  // namespace kve

// DCMovieRenderer: what the bitmap-movie registry asks of a movie that plays into a bitmap (its
// graph decodes the movie and copies each frame into the bitmap, then calls the frame callback
// from its streaming thread). The movie graph provides the renderer through the factory; until
// one is installed no renderer can be made.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kve {

class DCGraphicMngr;

// Called after every frame the renderer has copied into its bitmap; returns 1.
struct MovieFrameCallback {
  std::uint32_t (*function)(void* context) = nullptr;
  void* context = nullptr;
};

// Results are 0 for success; a failing Open answers 0x80000002 or 0x80000003 when the movie
// cannot be found or sliced, anything else for other failures.
class DCMovieRenderer {
 public:
  virtual ~DCMovieRenderer() = default;

  // Builds the graph for the UTF-8 path (offset and length 0: a plain file; else the slice of an
  // archive file) that plays into the bitmap, looping when asked, at the volume (0..128).
  virtual std::uint32_t Open(DCGraphicMngr* manager, std::uint32_t bitmap,
                             const MovieFrameCallback& callback, const std::string& path,
                             std::uint64_t offset, std::uint64_t length, bool loop,
                             std::uint32_t volume) = 0;
  // Runs the graph; the remaining time in milliseconds when asked.
  virtual std::uint32_t Start(std::uint32_t* remaining_ms) = 0;
  virtual std::uint32_t Stop() = 0;
  virtual bool IsPlaying() = 0;
  // 1 pauses, 0 continues (the script's own pause).
  virtual std::uint32_t Pause(std::uint32_t flag) = 0;
  virtual std::uint32_t Seek(std::uint32_t milliseconds) = 0;
  // Fails for a volume above 128.
  virtual std::uint32_t SetVolume(std::uint32_t volume) = 0;
  virtual std::uint32_t GetPosition(std::uint32_t* milliseconds) = 0;
  // The number of the frame shown; false when it cannot be told.
  virtual bool GetCurrentFrame(std::uint32_t* frame) = 0;
  virtual std::uint32_t GetDeliveredFrames() = 0;
  // The id with which the graph's events are posted to the notify window.
  virtual std::int64_t GetEventId() = 0;
  // Drains the graph's events.
  virtual std::int64_t ProcessEvents() = 0;
  // The pause while the main window is inactive, kept apart from the script's own.
  virtual void Suspend() = 0;
  virtual void Resume() = 0;
  // A looping movie that has reached its end starts again.
  virtual void RewindIfLooping() = 0;
};

// Makes a renderer; null when none can be made.
using MovieRendererFactory = std::function<std::unique_ptr<DCMovieRenderer>()>;
// Installed by the movie graph (null removes it).
void SetMovieRendererFactory(MovieRendererFactory factory);
std::unique_ptr<DCMovieRenderer> MakeMovieRenderer();

}  // namespace kve

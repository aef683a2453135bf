// YCMFPresentEngine: shows the presenter's video samples in the video window. It makes the
// samples (opaque black BGRX frames of the video's size), copies a presented sample into the
// presenter's movie texture and asks the main thread to present it letterboxed to the video's
// proportions inside the destination rectangle, black around it.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "media/movies/yc_mf_results.h"
#include "media/movies/yc_mf_scheduler.h"
#include "media/movies/yc_mf_video_sample.h"
#include "platform/movies/movie_session.h"
#include "platform/presentation/presenter.h"
#include "platform/window/window.h"

namespace kve {

inline constexpr std::uint32_t kVideoSampleCount = 3;

// What the device can do: usable, re-created after a loss, removed.
inline constexpr std::uint32_t kDeviceOk = 0;
inline constexpr std::uint32_t kDeviceReset = 1;
inline constexpr std::uint32_t kDeviceRemovedState = 2;

class YCMFPresentEngine : public YCMFSchedulerCallback {
 public:
  // *result: kHrOk (the engine needs nothing that can fail at creation).
  explicit YCMFPresentEngine(HResult* result);
  ~YCMFPresentEngine() override;

  // Presents the sample, or without one the last presented sample again. Failures skip the
  // frame and report kHrOk.
  HResult PresentSample(YCMFVideoSample* sample, std::int64_t target_time) override;
  // kHrOk for the pixel kinds the presenter takes (BGRX).
  HResult CheckFormat(std::uint32_t format);
  // Fills the destination rectangle of the window with black.
  void PaintFrameWithGDI();

  // kVideoSampleCount samples of the type's size: kMfInvalidRequest without a window,
  // kMfUnexpected without a type.
  HResult CreateVideoSamples(const platform::MovieVideoType* type,
                             std::vector<YCMFVideoSample*>& samples);
  // Forgets the last presented sample.
  void ReleaseResources();

  // Stores it (when it differs) with right and bottom clipped to the window's client area.
  void SetDestinationRect(const platform::PixelBox& rect);
  platform::PixelBox GetDestinationRect();
  void SetVideoWindow(platform::WindowId window);
  platform::WindowId GetVideoWindow();
  // The display's refresh rate in Hz, 0 when unknown.
  std::uint32_t RefreshRate();
  // kDeviceOk; kDeviceReset after re-creating lost textures (with the result of that);
  // kDeviceRemovedState with kDeviceRemoved without a presenter.
  HResult GetDeviceState(std::uint32_t& state);

  // The picture of w x h inside a W x H rectangle at the video's proportions, centred.
  static platform::PixelBox Letterbox(int outer_width, int outer_height, int width, int height);

 private:
  void ClipDestination();

  std::recursive_mutex lock_;
  platform::WindowId window_ = 0;
  platform::PixelBox destination_;
  int video_width_ = 0;
  int video_height_ = 0;
  // The size of the last presented frame, which the movie texture holds; 0 for none.
  int last_width_ = 0;
  int last_height_ = 0;
};

}  // namespace kve

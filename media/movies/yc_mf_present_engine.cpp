/*
 * Copies a video sample's pixels into the movie texture and requests a present that fits the
 * texture into the destination rectangle. The size of the last copied frame ties the methods
 * together: it tells a present without a sample whether there is a picture to repeat, and making
 * new samples resets it. A window has to be set before samples can be made or shown. The mutex is
 * recursive because sample creation calls ReleaseResources while already holding it.
 */
#include "media/movies/yc_mf_present_engine.h"

#include <algorithm>
#include <cstring>

#include "platform/window/display_mode.h"

namespace kve {

YCMFPresentEngine::YCMFPresentEngine(HResult* result) { *result = kHrOk; }

YCMFPresentEngine::~YCMFPresentEngine() { ReleaseResources(); }

// Compares the two aspect ratios by cross-multiplying in 64 bits, which avoids both rounding and
// int overflow. A 640x480 video in 1920x1080 gives 691200 < 921600, so the height is filled, the
// width becomes 1440 and the box is {240, 0, 1680, 1080}. A 1280x544 video fills the width
// instead, 816 high from top 132. Without a video size the whole outer area is returned.
platform::PixelBox YCMFPresentEngine::Letterbox(int outer_width, int outer_height, int width,
                                                int height) {
  if (width <= 0 || height <= 0) return {0, 0, outer_width, outer_height};
  const std::int64_t w = width, h = height, W = outer_width, H = outer_height;
  std::int64_t shown_width = W;
  std::int64_t shown_height = H;
  if (w * H < h * W) {
    shown_width = w * H / h;
  } else {
    shown_height = h * W / w;
  }
  const int left = static_cast<int>((W - shown_width) >> 1);
  const int top = static_cast<int>((H - shown_height) >> 1);
  return {left, top, left + static_cast<int>(shown_width), top + static_cast<int>(shown_height)};
}

HResult YCMFPresentEngine::PresentSample(YCMFVideoSample* sample, std::int64_t) {
  std::lock_guard guard(lock_);
  if (window_ == 0) return kHrOk;
  if (sample != nullptr) {
    // The movie texture keeps the frame: it is the last surface that a present without a
    // sample shows again.
    platform::StagingSurface texture;
    // Leaving here keeps the last frame's size unchanged, since it is stored only after a
    // completed copy.
    if (!platform::CreateMovieTexture(sample->Width(), sample->Height()) ||
        !platform::LockMovieTexture(texture)) {
      return kHrOk;  // the frame is skipped
    }
    // Goes row by row because texture and sample each have their own pitch; a single block copy
    // would skew the picture wherever they differ.
    for (int y = 0; y < sample->Height(); ++y) {
      std::memcpy(texture.pixels + static_cast<std::ptrdiff_t>(y) * texture.pitch,
                  sample->Pixels() + static_cast<std::ptrdiff_t>(y) * sample->Pitch(),
                  static_cast<std::size_t>(sample->Pitch()));
    }
    platform::UnlockMovieTexture();
    last_width_ = sample->Width();
    last_height_ = sample->Height();
  }
  // Nothing has been copied since the last ReleaseResources, so there is no picture to repeat.
  if (last_width_ == 0) return kHrOk;
  const platform::PixelBox d = destination_;
  const platform::PixelBox box =
      Letterbox(d.right - d.left, d.bottom - d.top, last_width_, last_height_);
  platform::VideoPresentRequest request;
  request.texture = platform::VideoPresentSource::kMovieTexture;
  request.source = {0, 0, last_width_, last_height_};
  // The letterbox is relative to the destination's corner, so that corner is added back:
  // destination left 100 and box left 240 put the picture at 340.
  request.area = {static_cast<float>(d.left + box.left), static_cast<float>(d.top + box.top),
                  static_cast<float>(box.right - box.left),
                  static_cast<float>(box.bottom - box.top)};
  request.filter = platform::TextureFilter::kLinear;
  platform::RequestVideoPresent(request);
  return kHrOk;
}

HResult YCMFPresentEngine::CheckFormat(std::uint32_t format) {
  return format == platform::kMoviePixelBgrx ? kHrOk : kFormatNotAvailable;
}

void YCMFPresentEngine::PaintFrameWithGDI() { platform::RequestVideoPresent({}); }

HResult YCMFPresentEngine::CreateVideoSamples(const platform::MovieVideoType* type,
                                              std::vector<YCMFVideoSample*>& samples) {
  if (window_ == 0) return kMfInvalidRequest;
  if (type == nullptr) return kMfUnexpected;
  std::lock_guard guard(lock_);
  // Runs before the size check, so even a rejected type makes the engine forget its last frame.
  ReleaseResources();
  if (type->width <= 0 || type->height <= 0) return kMfInvalidMediaType;
  video_width_ = type->width;
  video_height_ = type->height;
  for (std::uint32_t i = 0; i < kVideoSampleCount; ++i) {
    samples.push_back(YCMFVideoSample::Create(type->width, type->height));
  }
  // The movie texture is made now rather than by the first present, which then only copies.
  platform::CreateMovieTexture(type->width, type->height);
  return kHrOk;
}

void YCMFPresentEngine::ReleaseResources() {
  std::lock_guard guard(lock_);
  last_width_ = last_height_ = 0;
}

// Callers hold the lock. Only right and bottom are limited, and they only ever shrink: a larger
// window takes effect once a new rectangle is set.
void YCMFPresentEngine::ClipDestination() {
  if (window_ == 0) return;
  int width = 0;
  int height = 0;
  platform::GetClientSize(window_, width, height);
  destination_.right = std::min(destination_.right, width);
  destination_.bottom = std::min(destination_.bottom, height);
}

void YCMFPresentEngine::SetDestinationRect(const platform::PixelBox& rect) {
  std::lock_guard guard(lock_);
  const platform::PixelBox& d = destination_;
  if (d.left == rect.left && d.top == rect.top && d.right == rect.right &&
      d.bottom == rect.bottom) {
    return;
  }
  destination_ = rect;
  ClipDestination();
}

platform::PixelBox YCMFPresentEngine::GetDestinationRect() {
  std::lock_guard guard(lock_);
  return destination_;
}

void YCMFPresentEngine::SetVideoWindow(platform::WindowId window) {
  std::lock_guard guard(lock_);
  window_ = window;
  // A rectangle stored before there was a window has not been clipped yet.
  ClipDestination();
}

platform::WindowId YCMFPresentEngine::GetVideoWindow() {
  std::lock_guard guard(lock_);
  return window_;
}

std::uint32_t YCMFPresentEngine::RefreshRate() {
  platform::DisplayMode mode;
  if (!platform::GetDesktopDisplayMode(GetVideoWindow(), mode) || mode.refresh_rate <= 0) return 0;
  return static_cast<std::uint32_t>(mode.refresh_rate);
}

HResult YCMFPresentEngine::GetDeviceState(std::uint32_t& state) {
  std::lock_guard guard(lock_);
  switch (platform::GetPresenterState()) {
    case platform::PresenterState::kUsable:
      state = kDeviceOk;
      return kHrOk;
    case platform::PresenterState::kLost:
    case platform::PresenterState::kNeedsReset:
      // The state reads kDeviceReset even if re-creating the textures fails, so callers must check
      // the result too.
      state = kDeviceReset;
      return platform::ResetPresenterTextures() == platform::PresenterResult::kOk ? kHrOk : kHrFail;
    case platform::PresenterState::kNoPresenter:
      break;
  }
  state = kDeviceRemovedState;
  return kDeviceRemoved;
}

}  // namespace kve

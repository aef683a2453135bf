/*
 * Checks and stores the type of a movie's video and copies its frames either to the screen's video
 * texture or into a numbered bitmap. CheckMediaType and then SetMediaType must accept a type
 * before CopySample copies anything; the two DoRenderSample versions prepare a destination, lock
 * it and leave the copying to CopySample. A size mode shared by all renderers chooses whether the
 * proposed or the accepted size is reported. Frames arrive on the decoding thread, so the locks
 * here guard against the main thread.
 */
#include "media/movies/dc_video_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "graphics/graphic_mngr.h"
#include "platform/presentation/presenter.h"
#include "shell/display_device.h"
#include "shell/screen_size_table.h"

namespace kve {
namespace {

// Atomic because it can be set while a decoding thread reads it for a frame.
std::atomic<std::uint32_t> video_size_mode{0};

// Holds a bitmap slot's lock (taken by LockBitmap) until it goes.
class SlotHold {
 public:
  SlotHold(DCGraphicMngr* manager, std::uint32_t bitmap) : manager_(manager), bitmap_(bitmap) {}
  ~SlotHold() { manager_->UnlockBitmap(static_cast<std::int32_t>(bitmap_)); }
  SlotHold(const SlotHold&) = delete;
  SlotHold& operator=(const SlotHold&) = delete;

 private:
  DCGraphicMngr* manager_;
  std::uint32_t bitmap_;
};

class DeviceHold {
 public:
  DeviceHold() { LockDevice(); }
  ~DeviceHold() { UnlockDevice(); }
  DeviceHold(const DeviceHold&) = delete;
  DeviceHold& operator=(const DeviceHold&) = delete;
};

}  // namespace

std::uint32_t DCVideoRenderer::SetVideoSizeMode(std::uint32_t mode) {
  if (mode > 1) return 0;
  video_size_mode.store(mode);
  return 1;
}

std::uint32_t DCVideoRenderer::GetVideoSizeMode() { return video_size_mode.load(); }

std::uint32_t CallSampleCallback(const MovieFrameCallback& callback) {
  // With no function set the answer is 1, because 0 counts as a failure in DoRenderSample.
  return callback.function != nullptr ? callback.function(callback.context) : 1;
}

// Finds the smallest area of the screen's proportions that holds the video unscaled, and centres
// the video in it. On a 1024x768 screen a 640x360 video gives an area of 640x480, with the video
// starting at row 60. Sizes of zero or less return the video's own size, which avoids dividing by
// zero.
VideoFit FitVideoToScreen(int screen_width, int screen_height, int width, int height) {
  VideoFit fit{width, height, 0, 0};
  if (screen_width <= 0 || screen_height <= 0 || width <= 0 || height <= 0) return fit;
  const double screen = static_cast<double>(screen_width) / screen_height;
  const double video = static_cast<double>(width) / height;
  if (screen >= video) {
    fit.width = static_cast<int>(std::floor(width * screen / video + 0.5));
  } else {
    fit.height = static_cast<int>(std::floor(height * video / screen + 0.5));
  }
  fit.column = (fit.width - width) / 2;
  fit.row = (fit.height - height) / 2;
  return fit;
}

HResult DCVideoRenderer::CheckMediaType(const VideoMediaType* type) {
  if (type == nullptr) return kHrPointer;
  if (type->major != MediaMajorType::kVideo) return kVfwInvalidMediaType;
  VideoPixelKind kind = VideoPixelKind::kRgb32;
  switch (type->subtype) {
    case MediaSubtype::kRgb32:
      kind = VideoPixelKind::kRgb32;
      break;
    case MediaSubtype::kRgb24:
      kind = VideoPixelKind::kRgb24;
      break;
    case MediaSubtype::kRgb555:
      kind = VideoPixelKind::kRgb555;
      break;
    case MediaSubtype::kRgb565:
      kind = VideoPixelKind::kRgb565;
      break;
    case MediaSubtype::kOther:
      return kVfwInvalidSubtype;
  }
  if (type->format != MediaFormatType::kVideoInfo) return kVfwInvalidFormatType;
  // Reached only by an accepted type, so a refused one leaves the earlier values alone. The height
  // keeps its sign here, which is why users of GetVideoHeight take its absolute value.
  proposed_width_ = type->width;
  proposed_height_ = type->height;
  kind_ = kind;
  return kHrOk;
}

HResult DCVideoRenderer::SetMediaType(const VideoMediaType& type) {
  width_ = type.width;
  height_ = std::abs(type.height);
  // Uses the kind stored by CheckMediaType, so the same type must have been checked just before.
  source_pitch_ = VideoSourcePitch(kind_, width_);
  bottom_up_ = type.height >= 0;
  // Atomic because the main thread reads it to work out the current frame number while the
  // decoding thread may reconnect.
  average_frame_time_.store(type.average_frame_time);
  has_type_ = true;
  return kHrOk;
}

int DCVideoRenderer::GetVideoWidth() const {
  return video_size_mode.load() == 1 ? proposed_width_ : width_;
}

int DCVideoRenderer::GetVideoHeight() const {
  return video_size_mode.load() == 1 ? proposed_height_ : height_;
}

std::uint32_t DCVideoRenderer::CopySample(const ImageDescriptor& descriptor,
                                          const VideoSample& sample) const {
  if (descriptor.format != kVideoBitmapFormat) return 0x80000001;
  if (!has_type_ || sample.buffer == nullptr || descriptor.pixels == nullptr) return 0;
  // The proposed size of mode 1 never takes the copy past the frame.
  const int columns =
      std::min({static_cast<int>(descriptor.width), std::abs(GetVideoWidth()), width_});
  const int rows =
      std::min({static_cast<int>(descriptor.height), std::abs(GetVideoHeight()), height_});
  if (columns <= 0 || rows <= 0) return 0;
  CopyVideoPixels(kind_, sample.buffer, source_pitch_, descriptor.pixels, descriptor.pitch, columns,
                  rows);
  return 0;
}

HResult DCTraditionalVR::SetMediaType(const VideoMediaType& type) {
  DCVideoRenderer::SetMediaType(type);
  platform::StagingSurface texture;
  if (!platform::LockVideoTexture(texture)) return kHrFail;
  ImageDescriptor area;
  area.pixels = texture.pixels;
  area.pitch = texture.pitch;
  area.width = static_cast<std::uint32_t>(std::min(GetScreenWidth(), texture.width));
  area.height = static_cast<std::uint32_t>(std::min(GetScreenHeight(), texture.height));
  area.format = kVideoBitmapFormat;
  area.bytes_per_pixel = 4;
  // DoRenderSample writes just the video's rectangle, so older pixels in the borders around it
  // would stay visible without this. The area is limited to the texture's size.
  ClearRect(area, nullptr);
  platform::UnlockVideoTexture();
  return kHrOk;
}

HResult DCTraditionalVR::DoRenderSample(const VideoSample* sample) {
  if (sample == nullptr) return kHrPointer;
  const int screen_width = GetScreenWidth();
  const int screen_height = GetScreenHeight();
  const int width = std::abs(GetVideoWidth());
  const int height = std::abs(GetVideoHeight());
  if (width > screen_width || height > screen_height || width == 0 || height == 0) return kHrFail;
  // The device lock keeps the main thread's presentation out until the request is made; it is
  // released on every path.
  DeviceHold device;
  platform::StagingSurface texture;
  if (!platform::LockVideoTexture(texture)) return kHrFail;
  const VideoFit fit = FitVideoToScreen(screen_width, screen_height, width, height);
  // The fitted area can be larger than the video, so it is checked against the texture before any
  // pixel is written.
  if (fit.width > texture.width || fit.height > texture.height) {
    platform::UnlockVideoTexture();
    return kHrFail;
  }
  ImageDescriptor area;
  area.pitch = texture.pitch;
  area.width = static_cast<std::uint32_t>(width);
  area.height = static_cast<std::uint32_t>(height);
  area.format = kVideoBitmapFormat;
  area.bytes_per_pixel = 4;
  int first_row = fit.row;
  // Bottom-up frames start at the video's last row and step upwards with a negative pitch. In the
  // 640x480 area with 360 rows from row 60, that is row 480 - 60 - 1 = 419, and the last row
  // written is 60.
  if (IsBottomUp()) {
    first_row = fit.height - fit.row - 1;
    area.pitch = -texture.pitch;
  }
  area.pixels = texture.pixels + static_cast<std::ptrdiff_t>(first_row) * texture.pitch +
                static_cast<std::ptrdiff_t>(fit.column) * 4;
  // An exception must not skip the unlock below.
  try {
    CopySample(area, *sample);
  } catch (...) {
    // The frame is shown all the same.
  }
  platform::UnlockVideoTexture();
  platform::VideoPresentRequest request;
  request.texture = platform::VideoPresentSource::kVideoTexture;
  // The whole fitted area is shown, borders included. It has the screen's proportions, so filling
  // the target does not distort the video.
  request.source = {0, 0, fit.width, fit.height};
  request.fill_target = true;
  platform::RequestVideoPresent(request);
  return kHrOk;
}

// The size comes from the accepted type, so the movie must be rendered first.
HResult DCVideoImageSender::CreateTargetBitmap() {
  const int width = std::abs(GetVideoWidth());
  const int height = std::abs(GetVideoHeight());
  if (manager_->CreateBitmap(static_cast<std::int32_t>(bitmap_), width, height,
                             kVideoBitmapFormat) == 0) {
    return kHrFail;
  }
  return kHrOk;
}

HResult DCVideoImageSender::DoRenderSample(const VideoSample* sample) {
  if (sample == nullptr) return kHrPointer;
  if (manager_->GetState() != 0) return kHrFail;
  const auto number = static_cast<std::int32_t>(bitmap_);
  if (manager_->LockBitmap(number) == 0) return kHrFail;
  // Made only after LockBitmap succeeds, so each unlock has its lock, and every return below
  // releases the slot.
  SlotHold hold(manager_, bitmap_);
  try {
    ImageDescriptor descriptor;
    if (manager_->GetBitmapDescriptor(&descriptor, number) == 0) return kHrFail;
    // Starting at the last row with a negative pitch turns a bottom-up frame upright: with 480
    // rows the copy begins at row 479. The height test keeps the unsigned subtraction from
    // wrapping.
    if (IsBottomUp() && descriptor.height > 0) {
      descriptor.pixels = descriptor.Row(descriptor.height - 1);
      descriptor.pitch = -descriptor.pitch;
    }
    if (CopySample(descriptor, *sample) != 0) return kHrFail;
    // The callback runs on the decoding thread with the slot still locked, so the bitmap cannot be
    // relocked by another thread until it returns.
    return CallSampleCallback(callback_) != 0 ? kHrOk : kHrFail;
  } catch (...) {
    return kHrFail;
  }
}

}  // namespace kve

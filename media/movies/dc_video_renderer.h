// The movie graph's video renderers. They accept uncompressed RGB video (RGB32, RGB24, RGB555,
// RGB565) and copy every frame as 32-bit pixels: DCTraditionalVR into the presenter's video
// texture, shown at once letterboxed to the screen's proportions (the screen movie);
// DCVideoImageSender into a numbered bitmap (movies played into bitmaps). DoRenderSample runs on
// the movie's decoding thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "graphics/image_descriptor.h"
#include "media/movies/dc_movie_renderer.h"
#include "media/movies/video_pixel_copy.h"
#include "media/movies/yc_mf_results.h"

namespace kve {

class DCGraphicMngr;

inline constexpr HResult kVfwInvalidMediaType = 0x80040200;
inline constexpr HResult kVfwInvalidSubtype = 0x80040201;
inline constexpr HResult kVfwInvalidFormatType = 0x80040206;

enum class MediaMajorType { kVideo, kAudio, kStream };
enum class MediaSubtype { kRgb32, kRgb24, kRgb555, kRgb565, kOther };
enum class MediaFormatType { kVideoInfo, kOther };

// A video media type: the major type, subtype and format type, and the bitmap header's width and
// height (a negative height: top row first) with the average frame time in 100 ns.
struct VideoMediaType {
  MediaMajorType major = MediaMajorType::kVideo;
  MediaSubtype subtype = MediaSubtype::kRgb32;
  MediaFormatType format = MediaFormatType::kVideoInfo;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int64_t average_frame_time = 0;
};

// A frame as the graph hands it over: its rows in memory order (bottom row first for a bottom-up
// type), each the renderer's source pitch apart.
struct VideoSample {
  const std::uint8_t* buffer = nullptr;
};

// The 32-bit format of bitmaps that frames are copied into.
inline constexpr std::uint32_t kVideoBitmapFormat = 1;

// 1 without a callback function, else the function's result.
std::uint32_t CallSampleCallback(const MovieFrameCallback& callback);

// The region of the screen's proportions that holds a w x h video, and where the video lies in
// it: W x H with the video at column (W - w) / 2 and row (H - h) / 2.
struct VideoFit {
  int width = 0;
  int height = 0;
  int column = 0;
  int row = 0;
};
VideoFit FitVideoToScreen(int screen_width, int screen_height, int width, int height);

class DCVideoRenderer {
 public:
  DCVideoRenderer() = default;
  virtual ~DCVideoRenderer() = default;
  DCVideoRenderer(const DCVideoRenderer&) = delete;
  DCVideoRenderer& operator=(const DCVideoRenderer&) = delete;

  // Which size the renderers report: 0 the connected type's, 1 the proposed type's. 1 and the
  // mode stored for 0 or 1; else 0 and nothing changes.
  static std::uint32_t SetVideoSizeMode(std::uint32_t mode);
  static std::uint32_t GetVideoSizeMode();

  // 0 when the type is RGB video of one of the four kinds (its size and kind become the proposed
  // ones); kHrPointer without a type, kVfwInvalidMediaType, kVfwInvalidSubtype,
  // kVfwInvalidFormatType.
  HResult CheckMediaType(const VideoMediaType* type);
  // Connects the type (after CheckMediaType accepted it).
  virtual HResult SetMediaType(const VideoMediaType& type);
  virtual HResult DoRenderSample(const VideoSample* sample) = 0;

  // By the video size mode: the proposed or the connected size.
  int GetVideoWidth() const;
  int GetVideoHeight() const;
  bool IsBottomUp() const { return bottom_up_; }
  std::int64_t GetAverageFrameTime() const { return average_frame_time_.load(); }
  VideoPixelKind GetPixelKind() const { return kind_; }
  std::ptrdiff_t GetSourcePitch() const { return source_pitch_; }

  // Copies the sample into the descriptor's pixels, rows going by its pitch (negative: upwards),
  // the smaller of both sizes: 0, or 0x80000001 for a descriptor whose format is not 1.
  std::uint32_t CopySample(const ImageDescriptor& descriptor, const VideoSample& sample) const;

 private:
  std::int32_t proposed_width_ = 0;
  std::int32_t proposed_height_ = 0;
  VideoPixelKind kind_ = VideoPixelKind::kRgb32;
  bool has_type_ = false;
  int width_ = 0;
  int height_ = 0;
  std::ptrdiff_t source_pitch_ = 0;
  bool bottom_up_ = false;
  std::atomic<std::int64_t> average_frame_time_{0};
};

// Frames into the presenter's video texture, each shown at once over the whole window through the
// video present request, letterboxed to the screen's proportions.
class DCTraditionalVR final : public DCVideoRenderer {
 public:
  // Also clears a screen-sized area of the video texture; kHrFail without one.
  HResult SetMediaType(const VideoMediaType& type) override;
  // kHrPointer without a sample; kHrFail for a video larger than the screen or without a video
  // texture.
  HResult DoRenderSample(const VideoSample* sample) override;
};

// Frames into a numbered bitmap of format 1, made beforehand at the video's size, under the
// slot's lock; the callback follows each frame.
class DCVideoImageSender final : public DCVideoRenderer {
 public:
  DCVideoImageSender(DCGraphicMngr* manager, std::uint32_t bitmap, MovieFrameCallback callback)
      : manager_(manager), bitmap_(bitmap), callback_(callback) {}

  // Makes the bitmap at the connected size, cleared: 0 or kHrFail. Called once, on the main
  // thread, before the bitmap is linked to its movie.
  HResult CreateTargetBitmap();
  // kHrPointer without a sample; kHrFail while the manager is being destroyed, for an emptied
  // slot, a failed copy or a callback giving 0.
  HResult DoRenderSample(const VideoSample* sample) override;

 private:
  DCGraphicMngr* manager_;
  std::uint32_t bitmap_;
  MovieFrameCallback callback_;
};

}  // namespace kve

// The movie encoder of our tools, tests and benchmarks: writes a movie file with a video stream
// of BGRA pictures and a sound stream of interleaved signed 16-bit samples, through FFmpeg's
// muxers and encoders chosen by name (the container's defaults when not named).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace kve::platform {

struct MovieEncoderSettings {
  std::string path;         // a Linux path; its extension picks the container
  std::string video_codec;  // empty: the container's default
  std::string audio_codec;
  std::string pixel_format;  // an FFmpeg pixel format name; empty: the codec's choice
  int width = 0;             // 0: no video
  int height = 0;
  std::uint32_t frame_rate = 30;
  std::uint32_t sample_rate = 0;  // 0: no sound
  std::uint32_t channels = 0;
  bool interlaced = false;  // marks the pictures as interlaced, top field first
};

class MovieEncoder {
 public:
  virtual ~MovieEncoder() = default;

  // Null with the reason in error when the container, a codec or the file cannot be used.
  static std::unique_ptr<MovieEncoder> Create(const MovieEncoderSettings& settings,
                                              std::string& error);

  // One picture of width x height BGRA pixels (rows of pitch bytes).
  virtual bool AddFrame(const std::uint8_t* pixels, int pitch, std::string& error) = 0;
  // Sound frames, channels samples each.
  virtual bool AddAudio(std::span<const std::int16_t> samples, std::string& error) = 0;
  // Flushes the encoders and completes the file.
  virtual bool Finish(std::string& error) = 0;
  // "container video-codec audio-codec" of what is written ("-" for a missing stream).
  virtual std::string Describe() const = 0;
};

}  // namespace kve::platform

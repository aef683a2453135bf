// The movie decoder: opens a movie from a file or from a byte source (an archive slice), picks
// its best video and audio streams and decodes them in file order, a unit at a time. Video
// frames come out progressive (interlaced pictures are deinterlaced) as 32-bit BGRX rows, or with
// RGB pass-through the frames of the four uncompressed RGB kinds as they are stored; sound
// comes out as interleaved signed 16-bit samples at the stream's own rate and channels (up to 8;
// more are folded to 2). Times are in 100 ns units from the movie's start. One thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kve::platform {

// Bytes the demuxer reads: read gives the bytes read (0 at the end, negative on failure); seek
// moves to an absolute offset and gives it (negative on failure), null when the source cannot
// seek; size is the source's length (negative when unknown).
struct MovieByteSource {
  std::function<std::int64_t(std::uint8_t* buffer, std::int64_t bytes)> read;
  std::function<std::int64_t(std::int64_t offset)> seek;
  std::function<std::int64_t()> size;
};

enum class MovieOpenStatus {
  kOk,
  kNotFound,        // no such file
  kUnsupported,     // no demuxer or decoder takes it
  kNoAudioOrVideo,  // it opened but holds neither
};

inline constexpr std::int64_t kMovieTimeUnknown = -1;

struct MovieStreamInfo {
  bool has_video = false;
  int width = 0;
  int height = 0;
  std::uint32_t frame_rate_numerator = 0;  // 0/0 when unknown
  std::uint32_t frame_rate_denominator = 0;
  bool has_audio = false;
  std::uint32_t sample_rate = 0;
  std::uint32_t channels = 0;                 // of the decoded sound
  bool audio_unchanged = false;               // the stream is 16-bit already and passes as it is
  std::int64_t duration = kMovieTimeUnknown;  // 100 ns
  bool can_seek = false;
};

// The pixel kinds of a frame: 32-bit B, G, R, X; 24-bit B, G, R; 16-bit X-5-5-5 and 5-6-5, each
// little-endian.
enum class MovieFrameKind : std::int32_t { kRgb32 = 0, kRgb24 = 1, kRgb555 = 2, kRgb565 = 3 };

struct MovieVideoFrame {
  // The rows as stored. pitch is the step from the top row to the one below it: negative for a
  // picture stored bottom row first, whose top row is then the last in pixels.
  std::vector<std::uint8_t> pixels;
  int pitch = 0;
  MovieFrameKind kind = MovieFrameKind::kRgb32;
  int width = 0;
  int height = 0;
  std::int64_t time = 0;
  std::int64_t duration = 0;
  bool key_frame = false;
};

struct MovieAudioChunk {
  std::vector<std::int16_t> samples;  // interleaved
  std::int64_t time = 0;
};

enum class MovieUnit { kVideo, kAudio, kEnd };

class MovieDecoder {
 public:
  virtual ~MovieDecoder() = default;

  // Opens the file at the engine path (OpenPosixFile: a Linux path), or the source with the name as
  // the probe's hint. With demuxer names, they are tried in order and the first that opens it is
  // used; without, the contents decide. Null with the reason in status when it cannot be played.
  static std::unique_ptr<MovieDecoder> OpenFile(const std::string& path,
                                                std::span<const std::string> demuxers,
                                                MovieOpenStatus& status);
  static std::unique_ptr<MovieDecoder> OpenPosixFile(const std::string& path,
                                                     std::span<const std::string> demuxers,
                                                     MovieOpenStatus& status);
  static std::unique_ptr<MovieDecoder> OpenSource(MovieByteSource source, std::string_view hint,
                                                  std::span<const std::string> demuxers,
                                                  MovieOpenStatus& status);

  virtual const MovieStreamInfo& Info() const = 0;
  // The next decoded unit in file order: a frame, a chunk of sound, or the end (also after a
  // damaged stream that cannot be read on).
  virtual MovieUnit Next(MovieVideoFrame& frame, MovieAudioChunk& chunk) = 0;
  // Goes to the time: what decodes next is the first frame and sound that end after it. false
  // when the input cannot seek.
  virtual bool Seek(std::int64_t time) = 0;
  // Decodes only key frames of the video while on (thinned playback).
  virtual void SetKeyFramesOnly(bool on) = 0;
  // While on, frames of the four RGB kinds pass unchanged and others are converted to RGB32
  // (off: every frame is converted). The kind the first frames will have, from the stream.
  virtual void SetRgbPassThrough(bool on) = 0;
  virtual MovieFrameKind GetStreamFrameKind() const = 0;
};

}  // namespace kve::platform

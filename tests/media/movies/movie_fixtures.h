// Small movies made by our own encoder for the movie tests: solid-colour frames (one colour a
// frame) with optional sound, and a stand-in for the session's side of the presenter's seam.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/movies/movie_session.h"

namespace kve::movie_test {

struct MovieSpec {
  int width = 16;
  int height = 8;
  std::uint32_t rate = 10;
  std::vector<std::uint32_t> colours;  // 0xRRGGBB, one frame each
  std::uint32_t sample_rate = 0;
  std::uint32_t channels = 0;
  std::vector<std::int16_t> sound;
  std::string video_codec = "rawvideo";
  std::string audio_codec = "pcm_s16le";
  std::string pixel_format;  // FFmpeg's name; empty: the encoder's choice
  bool interlaced = false;
};

// Writes the movie at the Linux path; fails the test when it cannot.
void WriteMovie(const std::string& path, const MovieSpec& spec);

// Writes frames whose rows are alternately white and black (the colours are not used).
void WriteStripedMovie(const std::string& path, const MovieSpec& spec);

// The colour of a BGRX pixel.
inline std::uint32_t PixelColour(const std::uint8_t* p) {
  return std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}

// The session's services with frames a test queues and a clock it sets.
class FakeServices : public platform::MovieVideoServices {
 public:
  // The clock the presenter reads (none at first); any thread.
  void SetClock(std::optional<std::int64_t> time) {
    std::lock_guard guard(lock_);
    clock_ = time;
  }
  platform::MovieVideoType type{16, 8, 10, 1, true, platform::kMoviePixelBgrx};

  void QueueFrame(std::uint32_t colour, std::int64_t time, std::int64_t duration);
  std::vector<std::uint32_t> Notifications();
  // The first parameter of each notification with the code.
  std::vector<std::int64_t> NotificationValues(std::uint32_t code);

  std::optional<std::int64_t> GetClockTime() override {
    std::lock_guard guard(lock_);
    return clock_;
  }
  bool IsFrameReady() override;
  platform::MovieMixResult TakeFrame(bool repaint, std::uint8_t* pixels, int pitch,
                                     std::int64_t& time, std::int64_t& duration) override;
  bool GetAvailableType(std::uint32_t index, platform::MovieVideoType& out) override;
  bool SetType(const platform::MovieVideoType* set, bool test_only) override;
  void Notify(std::uint32_t code, std::int64_t first, std::int64_t second) override;

 private:
  struct Frame {
    std::uint32_t colour;
    std::int64_t time;
    std::int64_t duration;
  };
  std::mutex lock_;
  std::optional<std::int64_t> clock_;
  std::deque<Frame> frames_;
  std::optional<Frame> last_;
  std::vector<std::uint32_t> notifications_;
  std::vector<std::int64_t> values_;
};

}  // namespace kve::movie_test

/*
 * Turns a MovieSpec into a movie file through the platform's encoder, and plays the session's part
 * for a presenter under test. Both movie writers share one routine and differ only in the function
 * that paints a frame. In the fake, queued frames leave in the order they came, and the last one
 * taken is kept for repaints. One lock guards the queue, that frame and the recorded
 * notifications; the public type is read without regard to it, so a test sets it before other
 * threads use the fake.
 */
#include "tests/media/movies/movie_fixtures.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/movies/movie_encoder.h"

namespace kve::movie_test {

namespace {

// Bytes go blue, green, red, then 0xFF: 0x123456 becomes 56 34 12 FF, which PixelColour turns
// back.
std::vector<std::uint8_t> SolidFrame(const MovieSpec& spec, std::uint32_t colour) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(spec.width) * spec.height * 4);
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = colour & 0xFF;
    pixels[i + 1] = (colour >> 8) & 0xFF;
    pixels[i + 2] = (colour >> 16) & 0xFF;
    pixels[i + 3] = 0xFF;
  }
  return pixels;
}

// Starts all white and blackens the odd rows, so one field is white and the other black. The
// unnamed colour is there only to fit the function pointer Write takes.
std::vector<std::uint8_t> StripedFrame(const MovieSpec& spec, std::uint32_t) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(spec.width) * spec.height * 4, 0xFF);
  for (int y = 1; y < spec.height; y += 2) {
    for (int x = 0; x < spec.width; ++x) {
      std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * spec.width + x) * 4];
      p[0] = p[1] = p[2] = 0;
    }
  }
  return pixels;
}

// A failed ASSERT returns from this function only; the calling test is marked as failed but runs
// on.
void Write(const std::string& path, const MovieSpec& spec,
           std::vector<std::uint8_t> (*frame)(const MovieSpec&, std::uint32_t)) {
  platform::MovieEncoderSettings settings;
  settings.path = path;
  settings.video_codec = spec.video_codec;
  settings.audio_codec = spec.audio_codec;
  // Without colours there are no frames, and the size keeps the settings' defaults, as for a movie
  // of sound alone.
  if (!spec.colours.empty()) {
    settings.width = spec.width;
    settings.height = spec.height;
  }
  settings.frame_rate = spec.rate;
  settings.sample_rate = spec.sample_rate;
  settings.channels = spec.channels;
  settings.interlaced = spec.interlaced;
  settings.pixel_format = spec.pixel_format;
  std::string error;
  std::unique_ptr<platform::MovieEncoder> encoder = platform::MovieEncoder::Create(settings, error);
  ASSERT_TRUE(encoder) << error;
  // Spreads the sound evenly over the frames, counted in interleaved values. The division rounds
  // down: 10 values over 3 frames give 3 each, and the last one is written after the loop.
  const std::size_t per_frame =
      spec.colours.empty() ? spec.sound.size() : spec.sound.size() / spec.colours.size();
  std::size_t at = 0;
  for (std::uint32_t colour : spec.colours) {
    const std::vector<std::uint8_t> pixels = frame(spec, colour);
    ASSERT_TRUE(encoder->AddFrame(pixels.data(), spec.width * 4, error)) << error;
    if (per_frame > 0) {
      ASSERT_TRUE(encoder->AddAudio(std::span(spec.sound).subspan(at, per_frame), error));
      at += per_frame;
    }
  }
  // Takes the remainder of the division, or all the sound when there are no frames or fewer values
  // than frames.
  if (at < spec.sound.size()) {
    ASSERT_TRUE(encoder->AddAudio(std::span(spec.sound).subspan(at), error)) << error;
  }
  ASSERT_TRUE(encoder->Finish(error)) << error;
}

}  // namespace

void WriteMovie(const std::string& path, const MovieSpec& spec) { Write(path, spec, SolidFrame); }

void WriteStripedMovie(const std::string& path, const MovieSpec& spec) {
  Write(path, spec, StripedFrame);
}

void FakeServices::QueueFrame(std::uint32_t colour, std::int64_t time, std::int64_t duration) {
  std::lock_guard guard(lock_);
  frames_.push_back({colour, time, duration});
}

std::vector<std::uint32_t> FakeServices::Notifications() {
  std::lock_guard guard(lock_);
  return notifications_;
}

bool FakeServices::IsFrameReady() {
  std::lock_guard guard(lock_);
  return !frames_.empty();
}

// A repaint draws the last taken frame again, leaving the queue, time and duration as they are.
// The buffer must hold type.height rows of pitch bytes.
platform::MovieMixResult FakeServices::TakeFrame(bool repaint, std::uint8_t* pixels, int pitch,
                                                 std::int64_t& time, std::int64_t& duration) {
  std::lock_guard guard(lock_);
  if (!repaint) {
    if (frames_.empty()) return platform::MovieMixResult::kNeedMoreInput;
    last_ = frames_.front();
    frames_.pop_front();
    time = last_->time;
    duration = last_->duration;
  }
  // Reached with nothing to draw only by a repaint before the first frame was taken.
  if (!last_) return platform::MovieMixResult::kNeedMoreInput;
  for (int y = 0; y < type.height; ++y) {
    for (int x = 0; x < type.width; ++x) {
      std::uint8_t* p = pixels + y * pitch + x * 4;
      p[0] = last_->colour & 0xFF;
      p[1] = (last_->colour >> 8) & 0xFF;
      p[2] = (last_->colour >> 16) & 0xFF;
      p[3] = 0xFF;
    }
  }
  return platform::MovieMixResult::kOk;
}

bool FakeServices::GetAvailableType(std::uint32_t index, platform::MovieVideoType& out) {
  if (index > 0) return false;
  out = type;
  return true;
}

// Accepts any type without storing it, so frames keep the size in the type member.
bool FakeServices::SetType(const platform::MovieVideoType*, bool) { return true; }

// Both lists grow under one lock, so an index means the same notification in each. The second
// parameter is not kept.
void FakeServices::Notify(std::uint32_t code, std::int64_t first, std::int64_t) {
  std::lock_guard guard(lock_);
  notifications_.push_back(code);
  values_.push_back(first);
}

std::vector<std::int64_t> FakeServices::NotificationValues(std::uint32_t code) {
  std::lock_guard guard(lock_);
  std::vector<std::int64_t> out;
  for (std::size_t i = 0; i < notifications_.size(); ++i) {
    if (notifications_[i] == code) out.push_back(values_[i]);
  }
  return out;
}

}  // namespace kve::movie_test

// Speakers under test: SDL's dummy driver, the shared device kept open and its output paused,
// so that a test pulls the mixer itself (AudioDevice::Render) and waits for the notification
// thread after each 100 ms chunk instead of for time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "media/wavelib/src/ds_static_speaker.h"
#include "media/wavelib/src/ds_stream_speaker.h"
#include "tests/support/scoped_environment.h"

namespace kve::wavelib::testing {

// Frames of one 100 ms chunk of a 44100 Hz stream: it plays at the device rate.
inline constexpr std::uint32_t kChunkFrames = 4410;

class PausedOutput {
 public:
  // The driver, e.g. "dummy"; any other that opens works the same way.
  explicit PausedOutput(const char* driver = "dummy");
  ~PausedOutput();
  PausedOutput(const PausedOutput&) = delete;
  PausedOutput& operator=(const PausedOutput&) = delete;

  // Mixes frames device frames: interleaved stereo.
  std::vector<float> Render(std::uint32_t frames);
  // Starts a freshly opened stream as the sound manager does (pause 0) and waits until its
  // thread has filled the fifth chunk.
  void Start(CDSStreamSpeaker& speaker);
  // Renders chunks of 100 ms, waiting after each one that played for the chunk it freed to be
  // filled.
  std::vector<float> RenderChunks(CDSStreamSpeaker& speaker, std::uint32_t chunks);
  // Waits until the thread has filled count chunks in all.
  bool WaitForFills(CDSStreamSpeaker& speaker, std::uint32_t count);

 private:
  kve::testing::ScopedEnvironment environment_;
  // Keeps the shared device open between the tests' own speakers.
  std::unique_ptr<CDSStaticSpeaker> holder_;
};

// The stereo frames that interleaved samples of 1 or 2 channels make on the device.
std::vector<float> DeviceFrames(const std::vector<std::int32_t>& samples, std::uint32_t channels,
                                std::uint32_t bits_per_sample);
// The index of the first float where the two differ, or -1; for failure messages.
std::ptrdiff_t FirstDifference(const std::vector<float>& a, const std::vector<float>& b);

}  // namespace kve::wavelib::testing

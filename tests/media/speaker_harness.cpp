/*
 * Lets a test pull mixed audio by hand and step stream speakers chunk by chunk. A held speaker
 * keeps the shared device open, and rendering alternates with waits on a speaker's fill counter,
 * so that the notification thread catches up before more is mixed. Two free functions build the
 * expected floats and find the first mismatch.
 */
#include "tests/media/speaker_harness.h"

#include <gtest/gtest.h>

#include "platform/system/time.h"

namespace kve::wavelib::testing {
namespace {

// Polls for at least 30 s, 30000 sleeps of 1 ms, and checks once more for a condition met during
// the last sleep.
template <typename Predicate>
bool Await(Predicate done) {
  for (int i = 0; i < 30000; ++i) {
    if (done()) return true;
    platform::SleepMilliseconds(1);
  }
  return done();
}

}  // namespace

PausedOutput::PausedOutput(const char* driver) {
  // SDL picks its driver when audio is initialised, so the name has to be set before the speaker
  // is built.
  environment_.Set("SDL_AUDIODRIVER", driver);
  holder_ = std::make_unique<CDSStaticSpeaker>();
  if (platform::AudioDevice* device = CDSSpeakerModel::GetAudioDevice()) {
    device->PauseOutput(true);
  } else {
    ADD_FAILURE() << "no audio device on the " << driver << " driver";
  }
}

PausedOutput::~PausedOutput() = default;

std::vector<float> PausedOutput::Render(std::uint32_t frames) {
  std::vector<float> out(2 * static_cast<std::size_t>(frames));
  platform::AudioDevice* device = CDSSpeakerModel::GetAudioDevice();
  EXPECT_TRUE(device && device->Render(out.data(), frames));
  return out;
}

bool PausedOutput::WaitForFills(CDSStreamSpeaker& speaker, std::uint32_t count) {
  const bool reached = Await([&] { return speaker.GetFilledChunks() >= count; });
  EXPECT_EQ(speaker.GetFilledChunks(), count);
  return reached;
}

void PausedOutput::Start(CDSStreamSpeaker& speaker) {
  const std::uint32_t before = speaker.GetFilledChunks();
  EXPECT_EQ(speaker.Pause(0), 0u);
  WaitForFills(speaker, before + 1);
}

std::vector<float> PausedOutput::RenderChunks(CDSStreamSpeaker& speaker, std::uint32_t chunks) {
  std::vector<float> out;
  for (std::uint32_t i = 0; i < chunks; ++i) {
    // Read before rendering, since the render itself may end playback; a chunk rendered while
    // stopped frees nothing to wait for.
    const bool playing = speaker.IsPlaying() != 0;
    const std::uint32_t before = speaker.GetFilledChunks();
    const std::vector<float> chunk = Render(kChunkFrames);
    out.insert(out.end(), chunk.begin(), chunk.end());
    if (playing && !WaitForFills(speaker, before + 1)) break;
  }
  return out;
}

std::vector<float> DeviceFrames(const std::vector<std::int32_t>& samples, std::uint32_t channels,
                                std::uint32_t bits_per_sample) {
  const float scale = bits_per_sample == 24 ? 1.0f / 8388608.0f : 1.0f / 32768.0f;
  std::vector<float> out;
  for (std::size_t i = 0; i < samples.size(); i += channels) {
    out.push_back(static_cast<float>(samples[i]) * scale);
    // For mono this is the same sample again, for stereo the right one.
    out.push_back(static_cast<float>(samples[i + channels - 1]) * scale);
  }
  return out;
}

std::ptrdiff_t FirstDifference(const std::vector<float>& a, const std::vector<float>& b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (a[i] != b[i]) return static_cast<std::ptrdiff_t>(i);
  }
  // When one is a prefix of the other, they differ where the shorter one ends.
  return a.size() == b.size() ? -1 : static_cast<std::ptrdiff_t>(common);
}

}  // namespace kve::wavelib::testing

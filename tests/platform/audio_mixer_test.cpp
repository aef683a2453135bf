// The mixer's keeping of reached events: a thread woken by one event must find every event reached
// before it already set, also when more are reached in one block than the mixer keeps. The AVX2
// kernel of 24-bit stereo against the plain one.
#include "platform/audio/audio_mixer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace kve::platform {
namespace {

TEST(AudioMixerTest, ReachedEventsAreSetInTheirOrderAlsoPastTheKeptNumber) {
  AudioMixer mixer;
  std::vector<std::unique_ptr<Event>> events;
  for (std::size_t i = 0; i < 2 * AudioMixer::kMaxReached + 1; ++i) {
    events.push_back(std::make_unique<Event>(Event::Mode::kManualReset));
  }
  auto set_count = [&] {
    std::size_t count = 0;
    while (count < events.size() && events[count]->Wait(0)) ++count;
    for (std::size_t i = count; i < events.size(); ++i) EXPECT_FALSE(events[i]->Wait(0)) << i;
    return count;
  };
  std::lock_guard pull(mixer.pull_lock);
  {
    std::lock_guard lock(mixer.lock);
    for (std::size_t i = 0; i < AudioMixer::kMaxReached; ++i) mixer.Reach(events[i].get());
    EXPECT_EQ(set_count(), 0u);
    // One more sets the kept ones first, then waits itself.
    mixer.Reach(events[AudioMixer::kMaxReached].get());
    EXPECT_EQ(set_count(), AudioMixer::kMaxReached);
    for (std::size_t i = AudioMixer::kMaxReached + 1; i < events.size(); ++i) {
      mixer.Reach(events[i].get());
    }
    EXPECT_EQ(set_count(), 2 * AudioMixer::kMaxReached);
  }
  mixer.SetReachedEvents();
  EXPECT_EQ(set_count(), events.size());
}

// Random samples (extremes included), gains and sums; runs that start anywhere, end inside a step
// of four frames, and reach the buffer's last frame, where the wide loads must not go.
TEST(AudioMixerTest, TheAvx2KernelOf24BitStereoSumsAsThePlainOneDoes) {
  if (!AudioAvx2Usable()) GTEST_SKIP() << "the processor does not run AVX2";
  constexpr std::uint32_t kFrames = 1000;
  std::unique_ptr<AudioBufferState> buffer =
      MakeAudioBufferState({kAudioDeviceRate, 24, 2, 0}, kFrames * 6);
  ASSERT_TRUE(buffer);
  std::mt19937 random(7);
  for (std::uint32_t i = 0; i < kFrames * 6; ++i) {
    buffer->data[i] = static_cast<std::uint8_t>(random());
  }
  const std::uint8_t extremes[] = {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80};
  std::memcpy(buffer->data.get() + 6 * 3, extremes, sizeof extremes);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  struct Run {
    std::uint32_t first;
    std::uint32_t count;
    float gain_left;
    float gain_right;
  };
  const Run runs[] = {{0, 1000, 1.0f, 1.0f}, {3, 5, 0.5f, 0.25f},    {1, 7, 0.7071f, 0.3f},
                      {990, 10, 1.0f, 0.0f}, {995, 5, 0.123f, 0.9f}, {996, 4, 1.0f, 1.0f},
                      {17, 400, 0.0f, 0.33f}};
  for (const Run& run : runs) {
    buffer->cursor = static_cast<std::uint64_t>(run.first) << 32;
    buffer->gain_left = run.gain_left;
    buffer->gain_right = run.gain_right;
    std::vector<float> plain(2 * run.count);
    for (float& sum : plain) sum = unit(random);
    std::vector<float> wide = plain;
    MixDirect24Stereo(*buffer, plain.data(), run.count);
    MixDirect24StereoAvx2(*buffer, wide.data(), run.count);
    EXPECT_EQ(std::memcmp(plain.data(), wide.data(), plain.size() * sizeof(float)), 0)
        << run.first << " + " << run.count;
  }
}

}  // namespace
}  // namespace kve::platform

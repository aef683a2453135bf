// The mixer behind platform/audio/audio.h: the playing state of every sound buffer and the mixing
// of all of them into one block of float stereo at the device rate. One lock guards the states; the
// output holds it for a whole block, the buffer calls only for a few field updates, so the output
// never waits long. Nothing here allocates while the lock is held.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/audio.h"

namespace kve::platform {

struct AudioNotificationPoint {
  std::uint32_t frame = 0;
  Event* event = nullptr;
};

// How the channels of a buffer reach the two sides.
enum class AudioLayout : std::uint8_t { kMono, kStereo, kMixed };

struct AudioBufferState;
// Mixes count device frames of a playing buffer from its cursor into acc (adding), without
// moving the cursor or crossing the buffer's end.
using AudioMixKernel = void (*)(const AudioBufferState& buffer, float* acc, std::uint32_t count);

struct AudioBufferState {
  // Fixed at creation.
  AudioBufferFormat format;
  std::uint32_t bytes_per_sample = 0;
  std::uint32_t block_align = 0;
  std::uint32_t frames = 0;
  std::unique_ptr<std::uint8_t[]> data;
  AudioLayout layout = AudioLayout::kStereo;
  std::array<float, kAudioMaxChannels> to_left{};
  std::array<float, kAudioMaxChannels> to_right{};
  std::uint64_t step = 0;  // buffer frames per device frame, 32.32 fixed point
  AudioMixKernel kernel = nullptr;

  // Under the mixer lock.
  bool playing = false;
  bool looping = false;
  std::uint64_t cursor = 0;  // the play position in frames, 32.32 fixed point
  std::int32_t volume = 0;
  std::int32_t pan = 0;
  float linear_gain = 1.0f;  // a plain factor on top of volume and pan
  float gain_left = 1.0f;
  float gain_right = 1.0f;
  std::vector<AudioNotificationPoint> points;  // sorted by frame
  std::vector<Event*> stop_events;
  AudioBufferState* previous = nullptr;  // the mixer's list
  AudioBufferState* next = nullptr;
};

// The kernels of 24-bit stereo buffers at the device rate: the plain one, and one for processors
// that run AVX2, which gives the same sums. MakeAudioBufferState chooses the second where
// AudioAvx2Usable.
void MixDirect24Stereo(const AudioBufferState& buffer, float* acc, std::uint32_t count);
void MixDirect24StereoAvx2(const AudioBufferState& buffer, float* acc, std::uint32_t count);
bool AudioAvx2Usable();

// Makes the state of a new buffer (zeroed, stopped at 0): null when the format or size is
// refused or memory runs out.
std::unique_ptr<AudioBufferState> MakeAudioBufferState(const AudioBufferFormat& format,
                                                       std::uint32_t bytes);

class AudioMixer {
 public:
  // Held by Mix's callers for a whole block, and by the buffer calls for their field updates.
  std::mutex lock;
  // Held around a whole pull: the mix under the lock above, then the setting of the events that
  // it reached, once that lock is left, so that the threads they wake find the buffers free.
  // Taken before the lock above by whatever drops notifications or buffers, so that no event is
  // set after its notification has gone.
  std::mutex pull_lock;

  // Under the lock.
  void Add(AudioBufferState* buffer);
  void Remove(AudioBufferState* buffer);
  // Mixes frames device frames of every playing buffer into stereo_out (overwritten), moving
  // their cursors and keeping the events of the notifications they reach for SetReachedEvents.
  // Does nothing but silence while paused.
  void Mix(float* stereo_out, std::uint32_t frames);
  // Under the lock: keeps an event for SetReachedEvents. When kMaxReached already wait, those are
  // set at once first, so that events are always set in the order they were reached.
  void Reach(Event* event);
  // Under pull_lock, after the lock is left: sets the events that Mix reached.
  void SetReachedEvents();
  // Pulls one block as the output does: Mix, then SetReachedEvents.
  void Pull(float* stereo_out, std::uint32_t frames);
  bool paused = false;
  // Under the lock: when the last block that was not paused was mixed (monotonic nanoseconds),
  // and its frames.
  std::uint64_t last_pull_ns = 0;
  std::uint32_t last_pull_frames = 0;

  std::atomic<std::uint64_t> rendered_frames{0};

  static constexpr std::size_t kMaxReached = 64;

 private:
  AudioBufferState* first_ = nullptr;
  // Under the lock, then under pull_lock.
  std::array<Event*, kMaxReached> reached_{};
  std::size_t reached_count_ = 0;
};

// Under the mixer lock: starts and stops a buffer with its notifications, and sets its gains.
void StartAudioBuffer(AudioBufferState& buffer, bool looping);
void StopAudioBuffer(AudioBufferState& buffer);
void UpdateAudioGains(AudioBufferState& buffer);

}  // namespace kve::platform

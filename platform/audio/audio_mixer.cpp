/*
 * Mixes the playing buffers into blocks of float stereo. Creation picks a kernel for the sample
 * size, channel layout and rate; Pull runs Mix, where MixBuffer plays a buffer in runs, the kernel
 * adding the samples and MixBuffer moving the 32.32 fixed-point cursor. Events reached on the way
 * are collected and normally set once the mixer's lock is left, still under pull_lock. The
 * functions that change a buffer's state or the list take no lock themselves and rely on the
 * caller's.
 */
#include "platform/audio/audio_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/system/processor.h"
#include "platform/system/time.h"

namespace kve::platform {
namespace {

// Back and side channels, and centre channels on each side, are heard at -3 dB.
constexpr float kShared = 0.70710678f;

// The positions of the usual layouts, by channel count.
constexpr std::array<std::uint32_t, kAudioMaxChannels + 1> kDefaultMasks = {
    0, 0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x13F, 0x63F};

struct SideWeights {
  std::uint32_t position;
  float left;
  float right;
};

// The rows must stay in ascending bit order, since SetSideWeights hands out channels in row order.
// The low-frequency row weighs nothing but is needed: it uses up its channel, so the later ones
// keep their place.
constexpr std::array<SideWeights, 11> kPositionWeights = {{
    {kSpeakerFrontLeft, 1.0f, 0.0f},
    {kSpeakerFrontRight, 0.0f, 1.0f},
    {kSpeakerFrontCenter, kShared, kShared},
    {kSpeakerLowFrequency, 0.0f, 0.0f},
    {kSpeakerBackLeft, kShared, 0.0f},
    {kSpeakerBackRight, 0.0f, kShared},
    {kSpeakerFrontLeftOfCenter, 1.0f, 0.0f},
    {kSpeakerFrontRightOfCenter, 0.0f, 1.0f},
    {kSpeakerBackCenter, kShared, kShared},
    {kSpeakerSideLeft, kShared, 0.0f},
    {kSpeakerSideRight, 0.0f, kShared},
}};

constexpr float kScale16 = 1.0f / 32768.0f;
constexpr float kScale24 = 1.0f / 8388608.0f;
constexpr float kFractionScale = 1.0f / 4294967296.0f;

template <int kBits>
inline float LoadSample(const std::uint8_t* p) {
  if constexpr (kBits == 16) {
    std::int16_t value;
    std::memcpy(&value, p, sizeof value);
    return static_cast<float>(value) * kScale16;
  } else {
    // One four-byte load (the data has a spare byte past its end); the fourth byte is shifted
    // out. Little-endian, as the samples are.
    std::uint32_t raw;
    std::memcpy(&raw, p, sizeof raw);
    // The left shift brings the sample's sign to bit 31 and the arithmetic right shift spreads it:
    // bytes FF FF FF become -1, thus -1 / 8388608.
    return static_cast<float>(static_cast<std::int32_t>(raw << 8) >> 8) * kScale24;
  }
}

// The two sides of one frame.
template <int kBits, AudioLayout kLayout>
inline void LoadFrame(const AudioBufferState& buffer, std::uint32_t frame, float& left,
                      float& right) {
  const std::uint8_t* p = buffer.data.get() + static_cast<std::size_t>(frame) * buffer.block_align;
  if constexpr (kLayout == AudioLayout::kMono) {
    left = right = LoadSample<kBits>(p);
  } else if constexpr (kLayout == AudioLayout::kStereo) {
    left = LoadSample<kBits>(p);
    right = LoadSample<kBits>(p + kBits / 8);
  } else {
    // Folded sums are not limited here: with six channels of the usual layout a side can reach 1 +
    // 0.707 + 0.707, about 2.41. Mix clamps the total.
    left = right = 0.0f;
    for (std::uint32_t c = 0; c < buffer.format.channels; ++c) {
      float sample = LoadSample<kBits>(p + c * (kBits / 8));
      left += sample * buffer.to_left[c];
      right += sample * buffer.to_right[c];
    }
  }
}

template <int kBits, AudioLayout kLayout>
void MixDirect(const AudioBufferState& buffer, float* acc, std::uint32_t count) {
  // This kernel needs a step of exactly one frame. It has no end check of its own: MixBuffer cuts
  // a run at the buffer's end at the latest.
  const auto first = static_cast<std::uint32_t>(buffer.cursor >> 32);
  const float gain_left = buffer.gain_left;
  const float gain_right = buffer.gain_right;
  for (std::uint32_t i = 0; i < count; ++i) {
    float left;
    float right;
    LoadFrame<kBits, kLayout>(buffer, first + i, left, right);
    acc[2 * i] += left * gain_left;
    acc[2 * i + 1] += right * gain_right;
  }
}

// Linear interpolation between the frame at the cursor and the next one: the buffer's first
// frame after its last when it loops, silence when it plays once.
template <int kBits, AudioLayout kLayout>
void MixResampled(const AudioBufferState& buffer, float* acc, std::uint32_t count) {
  const float gain_left = buffer.gain_left;
  const float gain_right = buffer.gain_right;
  std::uint64_t position = buffer.cursor;
  for (std::uint32_t i = 0; i < count; ++i, position += buffer.step) {
    const auto frame = static_cast<std::uint32_t>(position >> 32);
    const float t = static_cast<float>(static_cast<std::uint32_t>(position)) * kFractionScale;
    float left;
    float right;
    LoadFrame<kBits, kLayout>(buffer, frame, left, right);
    float next_left = 0.0f;
    float next_right = 0.0f;
    if (frame + 1 < buffer.frames) {
      LoadFrame<kBits, kLayout>(buffer, frame + 1, next_left, next_right);
    } else if (buffer.looping) {
      LoadFrame<kBits, kLayout>(buffer, 0, next_left, next_right);
    }
    acc[2 * i] += (left + (next_left - left) * t) * gain_left;
    acc[2 * i + 1] += (right + (next_right - right) * t) * gain_right;
  }
}

template <int kBits>
AudioMixKernel ChooseKernel(AudioLayout layout, bool resampled) {
  if constexpr (kBits == 24) {
    if (layout == AudioLayout::kStereo && !resampled && AudioAvx2Usable()) {
      return MixDirect24StereoAvx2;
    }
  }
  switch (layout) {
    case AudioLayout::kMono:
      return resampled ? MixResampled<kBits, AudioLayout::kMono>
                       : MixDirect<kBits, AudioLayout::kMono>;
    case AudioLayout::kStereo:
      return resampled ? MixResampled<kBits, AudioLayout::kStereo>
                       : MixDirect<kBits, AudioLayout::kStereo>;
    case AudioLayout::kMixed:
      break;
  }
  return resampled ? MixResampled<kBits, AudioLayout::kMixed>
                   : MixDirect<kBits, AudioLayout::kMixed>;
}

void SetSideWeights(AudioBufferState& buffer) {
  const std::uint32_t channels = buffer.format.channels;
  if (channels == 1) {
    buffer.layout = AudioLayout::kMono;
    return;
  }
  // With 4 channels and no mask, 0x33 gives front left, front right, back left, back right, so
  // channel 2 goes to the left side at 0.707. When the mask names more positions than there are
  // channels, the lowest bits win.
  std::uint32_t mask =
      buffer.format.channel_mask != 0 ? buffer.format.channel_mask : kDefaultMasks[channels];
  std::uint32_t channel = 0;
  for (const SideWeights& weights : kPositionWeights) {
    if (channel == channels) break;
    if ((mask & weights.position) == 0) continue;
    buffer.to_left[channel] = weights.left;
    buffer.to_right[channel] = weights.right;
    ++channel;
  }
  const bool plain_stereo = channels == 2 && buffer.to_left[0] == 1.0f &&
                            buffer.to_right[0] == 0.0f && buffer.to_left[1] == 0.0f &&
                            buffer.to_right[1] == 1.0f;
  buffer.layout = plain_stereo ? AudioLayout::kStereo : AudioLayout::kMixed;
}

void FireEvents(std::span<Event* const> events) {
  for (Event* event : events) event->Set();
}

// Fires the points whose frames lie in (after, up_to].
void FirePoints(AudioMixer& mixer, const AudioBufferState& buffer, std::int64_t after,
                std::int64_t up_to) {
  for (const AudioNotificationPoint& point : buffer.points) {
    // The bounds are signed so that -1 can stand before frame 0 after a loop. Reach collects the
    // event for later, as the mixer's lock is held here.
    if (point.frame > after && point.frame <= up_to) mixer.Reach(point.event);
  }
}

// Mixes count device frames of one playing buffer, moving its cursor. Each run ends at the next
// notification point or at the buffer's end, so that they fire as the cursor reaches them.
void MixBuffer(AudioMixer& mixer, AudioBufferState& buffer, float* acc, std::uint32_t count) {
  const std::uint64_t end = static_cast<std::uint64_t>(buffer.frames) << 32;
  std::uint32_t done = 0;
  while (done < count && buffer.playing) {
    const auto current = static_cast<std::uint32_t>(buffer.cursor >> 32);
    std::uint32_t boundary = buffer.frames;
    // The search looks strictly past the current frame: a point on the frame itself fires on
    // arrival or in StartAudioBuffer, and as a boundary it would leave no distance to run.
    auto next_point =
        std::upper_bound(buffer.points.begin(), buffer.points.end(), current,
                         [](std::uint32_t frame, const AudioNotificationPoint& point) {
                           return frame < point.frame;
                         });
    if (next_point != buffer.points.end()) boundary = next_point->frame;
    const std::uint64_t distance = (static_cast<std::uint64_t>(boundary) << 32) - buffer.cursor;
    // Rounded up, so that the run reaches or passes the boundary: at 48000 Hz the step is about
    // 1.088 frames, and a point 10 frames away takes 10 steps, to about 10.88. The distance is
    // above zero, so a run has at least one step and the loop moves on.
    const std::uint64_t steps = (distance + buffer.step - 1) / buffer.step;
    const auto run = static_cast<std::uint32_t>(std::min<std::uint64_t>(steps, count - done));
    buffer.kernel(buffer, acc + 2 * static_cast<std::size_t>(done), run);
    buffer.cursor += static_cast<std::uint64_t>(run) * buffer.step;
    done += run;
    if (buffer.cursor < end) {
      // A step can be longer than a frame, so one run may pass several points; the whole range is
      // tested, not just next_point.
      FirePoints(mixer, buffer, current, static_cast<std::int64_t>(buffer.cursor >> 32));
      continue;
    }
    FirePoints(mixer, buffer, current, buffer.frames);
    if (buffer.looping) {
      // The remainder keeps the overshoot, so the loop has no jump in time. A buffer shorter than
      // a step needs the modulo: 3 frames at 176400 Hz step by 4, from 2 to 6, and 6 % 3 is 0,
      // where one subtraction would leave 3, past the last frame.
      buffer.cursor %= end;
      FirePoints(mixer, buffer, -1, static_cast<std::int64_t>(buffer.cursor >> 32));
    } else {
      buffer.cursor = 0;
      buffer.playing = false;
      for (Event* event : buffer.stop_events) mixer.Reach(event);
    }
  }
}

}  // namespace

void MixDirect24Stereo(const AudioBufferState& buffer, float* acc, std::uint32_t count) {
  MixDirect<24, AudioLayout::kStereo>(buffer, acc, count);
}

bool AudioAvx2Usable() {
  // Leaf 7's AVX2 bit, and the system saving the 128- and 256-bit vector registers.
  static const bool usable = [] {
    CpuidRegisters basic;
    CpuidRegisters extended;
    if (!ReadCpuid(0, 0, basic) || basic.eax < 7) return false;
    ReadCpuid(7, 0, extended);
    return (extended.ebx & (1u << 5)) != 0 && (ReadSavedStateMask() & 0x6) == 0x6;
  }();
  return usable;
}

std::unique_ptr<AudioBufferState> MakeAudioBufferState(const AudioBufferFormat& format,
                                                       std::uint32_t bytes) {
  if (format.sample_rate < kAudioMinRate || format.sample_rate > kAudioMaxRate) return nullptr;
  if (format.bits_per_sample != 16 && format.bits_per_sample != 24) return nullptr;
  if (format.channels < 1 || format.channels > kAudioMaxChannels) return nullptr;
  auto buffer = std::make_unique<AudioBufferState>();
  buffer->format = format;
  buffer->bytes_per_sample = format.bits_per_sample / 8;
  buffer->block_align = buffer->bytes_per_sample * format.channels;
  if (bytes == 0 || bytes % buffer->block_align != 0) return nullptr;
  buffer->frames = bytes / buffer->block_align;
  // One spare byte, so that the mixer may read the last 24-bit sample with a four-byte load.
  buffer->data.reset(new (std::nothrow) std::uint8_t[std::size_t{bytes} + 1]());
  if (!buffer->data) return nullptr;
  // This sets the layout that ChooseKernel reads, so it must come first.
  SetSideWeights(*buffer);
  // The step is 32.32 fixed point too: 44100 Hz gives exactly 2^32, so the direct kernels' cursor
  // keeps a zero fraction, and 22050 Hz gives 2^31.
  buffer->step = (static_cast<std::uint64_t>(format.sample_rate) << 32) / kAudioDeviceRate;
  const bool resampled = format.sample_rate != kAudioDeviceRate;
  buffer->kernel = format.bits_per_sample == 16 ? ChooseKernel<16>(buffer->layout, resampled)
                                                : ChooseKernel<24>(buffer->layout, resampled);
  return buffer;
}

void AudioMixer::Add(AudioBufferState* buffer) {
  buffer->previous = nullptr;
  buffer->next = first_;
  if (first_) first_->previous = buffer;
  first_ = buffer;
}

void AudioMixer::Remove(AudioBufferState* buffer) {
  if (buffer->previous) {
    buffer->previous->next = buffer->next;
  } else {
    first_ = buffer->next;
  }
  if (buffer->next) buffer->next->previous = buffer->previous;
  buffer->previous = buffer->next = nullptr;
}

void AudioMixer::Mix(float* stereo_out, std::uint32_t frames) {
  std::fill(stereo_out, stereo_out + 2 * static_cast<std::size_t>(frames), 0.0f);
  // A paused pull leaves the time stamp alone as well, so GetPlayPosition counts the last mixed
  // block down to nothing unheard.
  if (paused) return;
  last_pull_ns = GetMonotonicNanoseconds();
  last_pull_frames = frames;
  for (AudioBufferState* buffer = first_; buffer; buffer = buffer->next) {
    if (buffer->playing) MixBuffer(*this, *buffer, stereo_out, frames);
  }
  // Limited after the last buffer, so that sounds may cancel first: 0.8 + 0.7 - 0.6 passes as 0.9.
  for (std::size_t i = 0; i < 2 * static_cast<std::size_t>(frames); ++i) {
    stereo_out[i] = std::clamp(stereo_out[i], -1.0f, 1.0f);
  }
  rendered_frames.fetch_add(frames, std::memory_order_relaxed);
}

void AudioMixer::Reach(Event* event) {
  // A full list is set early, still under the mixer's lock, so that no event is lost and nothing
  // is allocated.
  if (reached_count_ == kMaxReached) SetReachedEvents();
  reached_[reached_count_++] = event;
}

void AudioMixer::SetReachedEvents() {
  for (std::size_t i = 0; i < reached_count_; ++i) reached_[i]->Set();
  reached_count_ = 0;
}

void AudioMixer::Pull(float* stereo_out, std::uint32_t frames) {
  // Held until the events are set: a buffer's destructor and SetNotifications wait on it, so an
  // event's owner can tell when the event is no longer in use here.
  std::lock_guard pull(pull_lock);
  {
    std::lock_guard hold(lock);
    Mix(stereo_out, frames);
  }
  SetReachedEvents();
}

void StartAudioBuffer(AudioBufferState& buffer, bool looping) {
  buffer.looping = looping;
  if (buffer.playing) return;
  buffer.playing = true;
  // A fraction means that the cursor is past the frame's start, so its points are behind. On a
  // whole frame they must fire here, as MixBuffer looks strictly ahead. They are set directly,
  // since the collected list belongs to pull_lock, which Play does not hold.
  if (static_cast<std::uint32_t>(buffer.cursor) != 0) return;
  const auto frame = static_cast<std::uint32_t>(buffer.cursor >> 32);
  for (const AudioNotificationPoint& point : buffer.points) {
    if (point.frame == frame) point.event->Set();
  }
}

void StopAudioBuffer(AudioBufferState& buffer) {
  // A buffer that ended by itself has fired its stop events, so a later Stop must not fire them
  // again.
  if (!buffer.playing) return;
  buffer.playing = false;
  FireEvents(buffer.stop_events);
}

void UpdateAudioGains(AudioBufferState& buffer) {
  // A volume of -600 gives 10^-0.3, about 0.501; with a pan of 600 as well, the left side gets
  // 0.501 * 0.501, about 0.251. The lowest value is made a true 0, where the formula would leave
  // 0.00001.
  auto gain = [](std::int32_t hundredths_db) {
    if (hundredths_db <= kAudioVolumeSilent) return 0.0f;
    return static_cast<float>(std::pow(10.0, hundredths_db / 2000.0));
  };
  const float base = gain(buffer.volume) * buffer.linear_gain;
  buffer.gain_left = base * (buffer.pan > 0 ? gain(-buffer.pan) : 1.0f);
  buffer.gain_right = base * (buffer.pan < 0 ? gain(buffer.pan) : 1.0f);
}

}  // namespace kve::platform

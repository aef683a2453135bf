// Sound output: one output device and the sound buffers that play on it, mixed by our own mixer.
// The device takes 32-bit float stereo at 44100 Hz (SDL converts that to the hardware). Each
// buffer holds 16-bit or 24-bit PCM of 1 to 8 channels at its own rate; the mixer converts it to
// float, folds the channels down to stereo by their speaker positions, resamples it to the device
// rate with linear interpolation when the rates differ, applies its volume and pan, sums all
// playing buffers and limits the sum to +-1.0. A 16-bit sample s of a buffer at the device rate,
// at volume 0 and pan 0, reaches the device as exactly s / 32768 (24-bit: s / 8388608); a mono
// buffer plays it on both sides.
//
// Buffers are written through two-region locks that wrap at the buffer's end, also while they
// play; they play once or looping, report and take a play position, and set events when the play
// position reaches given offsets or the buffer stops. The mixer runs in the output callback, where
// it never waits on anything but the short field updates of the calls below, and never allocates
// or logs.
//
// The device can be absent: OpenAudioDevice reports it, and the caller either carries on without
// sound or opens the silent device. If the device is lost while it runs, or on the silent device
// from the start, a thread of the module pulls the mixer in real time instead, so that play
// positions, notifications and buffer ends go on as they would be heard.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/system/sync.h"

namespace kve::platform {

inline constexpr std::uint32_t kAudioDeviceRate = 44100;
inline constexpr std::uint32_t kAudioMinRate = 1000;
inline constexpr std::uint32_t kAudioMaxRate = 384000;
inline constexpr std::uint32_t kAudioMaxChannels = 8;

// Speaker positions of the channel mask, one bit per position, in the order of the channels.
inline constexpr std::uint32_t kSpeakerFrontLeft = 0x1;
inline constexpr std::uint32_t kSpeakerFrontRight = 0x2;
inline constexpr std::uint32_t kSpeakerFrontCenter = 0x4;
inline constexpr std::uint32_t kSpeakerLowFrequency = 0x8;
inline constexpr std::uint32_t kSpeakerBackLeft = 0x10;
inline constexpr std::uint32_t kSpeakerBackRight = 0x20;
inline constexpr std::uint32_t kSpeakerFrontLeftOfCenter = 0x40;
inline constexpr std::uint32_t kSpeakerFrontRightOfCenter = 0x80;
inline constexpr std::uint32_t kSpeakerBackCenter = 0x100;
inline constexpr std::uint32_t kSpeakerSideLeft = 0x200;
inline constexpr std::uint32_t kSpeakerSideRight = 0x400;

// Volumes are in hundredths of a decibel, 0 (full) down to kAudioVolumeSilent; pans run from
// -kAudioPanFull (right side silent) to kAudioPanFull (left side silent).
inline constexpr std::int32_t kAudioVolumeSilent = -10000;
inline constexpr std::int32_t kAudioPanFull = 10000;

struct AudioBufferFormat {
  std::uint32_t sample_rate = kAudioDeviceRate;  // kAudioMinRate..kAudioMaxRate
  std::uint32_t bits_per_sample = 16;            // 16 or 24, little-endian signed
  std::uint32_t channels = 2;                    // 1..kAudioMaxChannels
  // The positions of the channels in order. A mono buffer always plays on both sides; with 2
  // or more channels a mask of 0 means front left, front right, then the usual order. Channels
  // beyond the mask's positions are not heard.
  std::uint32_t channel_mask = 0;
};

// The offset of a notification that fires when the buffer stops.
inline constexpr std::uint32_t kAudioNotifyAtStop = 0xFFFFFFFF;

struct AudioNotification {
  std::uint32_t offset = 0;  // a byte offset in the buffer, or kAudioNotifyAtStop
  Event* event = nullptr;    // set when it fires; must outlive the notifications
};

// The two regions of a lock: the first from the locked offset towards the buffer's end, the
// second from the buffer's start when the lock wraps (else null and 0).
struct AudioLockRegions {
  std::uint8_t* first = nullptr;
  std::uint32_t first_bytes = 0;
  std::uint8_t* second = nullptr;
  std::uint32_t second_bytes = 0;
};

struct AudioPlayPosition {
  std::uint32_t offset = 0;  // GetPosition's
  std::uint32_t unheard_frames = 0;
};

class AudioMixer;
struct AudioBufferState;

// A sound buffer of the device, zeroed at creation and stopped at position 0. Any thread may
// call it; it must go before its device.
class AudioBuffer {
 public:
  ~AudioBuffer();
  AudioBuffer(const AudioBuffer&) = delete;
  AudioBuffer& operator=(const AudioBuffer&) = delete;

  std::uint32_t GetSize() const;
  const AudioBufferFormat& GetFormat() const;
  std::uint32_t GetBlockAlign() const;

  // Gives bytes bytes from the offset, wrapping to the start at the end: false when the offset
  // is not inside the buffer or bytes is 0 or larger than the buffer. The bytes may be written
  // while the buffer plays; Unlock makes them the mixer's.
  bool Lock(std::uint32_t offset, std::uint32_t bytes, AudioLockRegions* regions);
  void Unlock(const AudioLockRegions& regions);

  // Plays from the play position, once to the end or looping. A notification at that position
  // fires as the play starts. Playing again only changes looping.
  void Play(bool looping);
  // Stops where it is (the position is kept) and fires the stop notifications when it played.
  // A buffer played once stops by itself at its end, goes back to position 0 and fires them too.
  void Stop();
  bool IsPlaying() const;
  // The byte offset of the frame that plays next.
  std::uint32_t GetPosition() const;
  // The play position and, read with it, how many of the buffer's frames before it are still to
  // be heard: the output hears a block from the instant it pulls it, at the device rate, so the
  // rest of the last block counts at the buffer's rate (also where the buffer played only part
  // of that block).
  AudioPlayPosition GetPlayPosition() const;
  // Moves the play position to the frame that holds the offset: false when the offset is not
  // inside the buffer.
  bool SetPosition(std::uint32_t offset);

  // Clamped to kAudioVolumeSilent..0; the gain is 10^(volume / 2000), and silence at
  // kAudioVolumeSilent.
  void SetVolume(std::int32_t volume);
  // A plain factor 0..1 (clamped) on the buffer's samples on top of volume and pan, 1 at
  // creation: at volume 0 and pan 0 a sample s reaches the device as s * gain / 32768.
  void SetLinearGain(float gain);
  // Clamped to +-kAudioPanFull; lowers the left side by pan / 100 dB for a positive pan, the
  // right side for a negative one (the side is silent at the full pan).
  void SetPan(std::int32_t pan);

  // Replaces the notifications: false, with none kept, when an offset is neither inside the
  // buffer nor kAudioNotifyAtStop or an event is null.
  bool SetNotifications(std::span<const AudioNotification> notifications);

 private:
  friend class AudioDevice;
  AudioBuffer(std::shared_ptr<AudioMixer> mixer, std::unique_ptr<AudioBufferState> state);

  std::shared_ptr<AudioMixer> mixer_;
  std::unique_ptr<AudioBufferState> state_;
};

class AudioDevice {
 public:
  ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  // A buffer of bytes bytes (a whole number of frames): null when the format is outside the
  // ranges above, bytes is not a positive multiple of the frame size, or memory runs out.
  std::unique_ptr<AudioBuffer> CreateBuffer(const AudioBufferFormat& format, std::uint32_t bytes);

  // Stops the output from pulling the mixer (true) or lets it go on (false). Paused, nothing
  // moves unless Render pulls it.
  void PauseOutput(bool paused);
  // Runs the output callback's mixing for frames frames into stereo_out (2 * frames floats),
  // for tests and measurements: false, and nothing done, unless the output is paused.
  bool Render(float* stereo_out, std::uint32_t frames);
  // Frames mixed since the device opened, by the output, the stand-in thread or Render.
  std::uint64_t GetRenderedFrames() const;
  // True once the stand-in thread pulls the mixer: the device was lost, or this is the silent one.
  bool IsSilent() const;

 private:
  friend std::unique_ptr<AudioDevice> OpenAudioDevice();
  friend std::unique_ptr<AudioDevice> OpenSilentAudioDevice();
  struct Output;
  AudioDevice();

  std::shared_ptr<AudioMixer> mixer_;
  std::unique_ptr<Output> output_;
};

// Opens the system's default output (SDL's driver, as SDL_AUDIODRIVER chooses) and starts it:
// null when no device can be opened. One device at a time per process.
std::unique_ptr<AudioDevice> OpenAudioDevice();
// A device that no hardware hears: the mixer is pulled in real time by a thread, as for a lost
// device. Null only when the thread cannot start.
std::unique_ptr<AudioDevice> OpenSilentAudioDevice();

}  // namespace kve::platform

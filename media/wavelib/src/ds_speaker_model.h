// CDSSpeakerModel: plays the PCM frames of one source (a wave box) through a sound buffer of the
// platform's audio device. The device is shared by every speaker: the first speaker built opens
// it and the last one destroyed releases it. Without a device the speakers are still built, and
// every operation answers kSpeakerNotReady. The speaker reads its source but does not own it;
// whoever made the source deletes it after the speaker has closed.
//
// Diagnostics go to a CDebugMsgOut made with the device, at the warning level; it prints nothing
// until a sink is attached (SetDiagnosticsSink).
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/engine/debug_msg_out.h"
#include "media/wavelib/src/wave_device.h"
#include "platform/audio/audio.h"

namespace kve::wavelib {

inline constexpr std::uint32_t kSpeakerOk = 0;
inline constexpr std::uint32_t kSpeakerNotReady = 2;
inline constexpr std::uint32_t kSpeakerSourceNotReady = 3;
inline constexpr std::uint32_t kSpeakerBufferFailed = 16;
inline constexpr std::uint32_t kSpeakerLockFailed = 17;
inline constexpr std::uint32_t kSpeakerThreadFailed = 257;
inline constexpr std::uint32_t kSpeakerNotificationFailed = 258;

// Attenuations run from 0 (full volume) to 128; pans from -128 (left) to 128 (right).
inline constexpr std::int32_t kSpeakerPanLimit = 128;

// The positions of the channels of a speaker's buffer, by channel count (0 for other counts).
std::uint32_t SpeakerChannelMask(std::uint32_t channels);
// The buffer volume of an attenuation: -100 per unit, down to silence.
std::int32_t SpeakerVolume(std::int32_t attenuation);
// The buffer pan of a speaker pan: the cube of the clamped pan, scaled to the full pan.
std::int32_t SpeakerPan(std::int32_t pan);

class CDSSpeakerModel {
 public:
  CDSSpeakerModel();
  // Closes the speaker; the last speaker releases the device.
  virtual ~CDSSpeakerModel();
  CDSSpeakerModel(const CDSSpeakerModel&) = delete;
  CDSSpeakerModel& operator=(const CDSSpeakerModel&) = delete;

  // Closes, takes the source and its format, creates the buffer and fills it:
  // kSpeakerNotReady without a device, kSpeakerSourceNotReady when the source is not ready,
  // kSpeakerBufferFailed, the fill's code, or 0 with the speaker ready.
  virtual std::uint32_t Open(CWaveDevice* source);
  // Sets the volume of the attenuation and plays from the buffer's position.
  virtual std::uint32_t Play(std::int32_t attenuation);
  // A nonzero flag stops a playing buffer where it is; 0 plays a stopped one on.
  virtual std::uint32_t Pause(std::uint32_t flag);
  // Stops the buffer, moves it to its start and has the source rewind.
  virtual std::uint32_t Stop();
  virtual std::uint32_t SetPan(std::int32_t pan);
  virtual std::uint32_t SetVolume(std::int32_t attenuation);
  // Stops and releases the buffer: the source, which the speaker no longer reads (or null).
  virtual CWaveDevice* Close();
  // 1 while the buffer plays, else 0.
  virtual std::uint32_t IsPlaying();
  // Sets the speed of the next open: the speed it replaces.
  virtual double SetSpeed(double speed);
  std::uint32_t GetSourceLength();

  // The shared device's state; the device is null, and the 24-bit flag 0, without one.
  static bool IsDeviceInitialised();
  static const std::uint32_t* Get24BitFlag();
  static platform::AudioDevice* GetAudioDevice();
  // Whether a device opened while no sound device opens is the platform's silent one, which plays
  // in real time unheard, instead of none (the default).
  static void SetSilentOutputWhenAbsent(bool silent);
  // Where the diagnostics of this and later devices go (null: nowhere).
  static void SetDiagnosticsSink(CMsgSink* sink);

 protected:
  // Describes the buffer for the source's format (buffer_format_, buffer_bytes_,
  // buffer_frames_): false when the buffer cannot be made.
  virtual bool BuildFormat() = 0;
  // Fills the new buffer: 0 or kSpeakerLockFailed.
  virtual std::uint32_t Fill();
  virtual bool PlaysLooping() = 0;

  // Reads the source into the two regions of a lock: the frames read.
  std::uint32_t ReadSource(const platform::AudioLockRegions& regions);
  // Prints "called while not ready" and answers kSpeakerNotReady.
  std::uint32_t ReportNotReady(const char* source_file, int line);
  static void Report(std::uint32_t level, const char* source_file, int line, const char* text);

  WaveFormat format_;
  std::uint32_t bytes_per_sample_ = 0;
  platform::AudioBufferFormat buffer_format_;
  std::uint32_t buffer_bytes_ = 0;
  std::unique_ptr<platform::AudioBuffer> buffer_;
  std::uint32_t buffer_frames_ = 0;
  std::uint32_t ready_ = 0;
  CWaveDevice* source_ = nullptr;
  std::int32_t volume_ = 0;
  std::int32_t pan_ = 0;
  double speed_ = 1.0;
};

}  // namespace kve::wavelib

/*
 * Plays the PCM frames of a source through one platform sound buffer, with the audio device and
 * diagnostics output held in a single struct that counts the live speakers. Open copies the
 * source's format, has the subclass size the buffer, creates and fills it, and only then sets
 * ready_. Play, Pause, Stop, SetPan and SetVolume answer kSpeakerNotReady until that has happened.
 * Close releases the buffer and hands the source back, so a speaker can be opened again.
 */
#include "media/wavelib/src/ds_speaker_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace kve::wavelib {
namespace {

constexpr const char* kSourceName = "dsspeakermodel";

// The device state that all speakers share, made by the first and released by the last.
struct SharedDevice {
  std::mutex lock;
  std::uint32_t live_speakers = 0;
  std::unique_ptr<platform::AudioDevice> device;
  std::uint32_t initialised = 0;
  std::uint32_t use_24_bit = 0;
  bool silent_when_absent = false;
  std::unique_ptr<CDebugMsgOut> diagnostics;
  CMsgSink* sink = nullptr;
};

SharedDevice& Shared() {
  static SharedDevice shared;
  return shared;
}

// Indexed by channel count: 2 channels give 0x3 and 6 give 0x3F. Entry 0 keeps the index equal to
// the count.
constexpr std::array<std::uint32_t, 9> kChannelMasks = {0,    0x4,  0x3,   0x7,  0x33,
                                                        0x37, 0x3F, 0x13F, 0x63F};

}  // namespace

std::uint32_t SpeakerChannelMask(std::uint32_t channels) {
  return channels < kChannelMasks.size() ? kChannelMasks[channels] : 0;
}

std::int32_t SpeakerVolume(std::int32_t attenuation) {
  // The product is taken in 64 bits because -100 times a large attenuation overflows 32. An
  // attenuation of 5 gives -500; a negative one would give a positive volume and is clamped to 0.
  const std::int64_t volume = -100 * static_cast<std::int64_t>(attenuation);
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(volume, platform::kAudioVolumeSilent, 0));
}

std::int32_t SpeakerPan(std::int32_t pan) {
  const double q = std::clamp(pan, -kSpeakerPanLimit, kSpeakerPanLimit);
  const double full = kSpeakerPanLimit;
  // The cube keeps the sign and flattens the middle: a pan of 64 is half the limit but gives one
  // eighth of the full pan.
  return static_cast<std::int32_t>(q * q * q / (full * full * full) * platform::kAudioPanFull);
}

CDSSpeakerModel::CDSSpeakerModel() {
  SharedDevice& shared = Shared();
  std::lock_guard lock(shared.lock);
  // The count rises even when no device opens, so later speakers do not try again until the last
  // one has gone and a new first one is built.
  if (shared.live_speakers++ > 0) return;
  // Made before the device, so that a failure to open it can be reported.
  shared.diagnostics = std::make_unique<CDebugMsgOut>();
  shared.diagnostics->SetLevel(kMsgLevelWarning);
  shared.diagnostics->Attach(shared.sink);
  shared.device = platform::OpenAudioDevice();
  if (!shared.device && shared.silent_when_absent)
    shared.device = platform::OpenSilentAudioDevice();
  if (!shared.device) {
    shared.diagnostics->Print(kMsgLevelFatal, kSourceName, __LINE__, "%s",
                              "DirectSoundの初期化に失敗しました。");
    return;
  }
  shared.initialised = 1;
  // Our mixer takes 24-bit buffers.
  shared.use_24_bit = 1;
}

CDSSpeakerModel::~CDSSpeakerModel() {
  // Named with its class because the derived part is already destroyed here. It runs before the
  // count drops, so the buffer goes before the device.
  CDSSpeakerModel::Close();
  SharedDevice& shared = Shared();
  std::lock_guard lock(shared.lock);
  if (--shared.live_speakers > 0) return;
  shared.device.reset();
  shared.initialised = 0;
  shared.use_24_bit = 0;
  shared.diagnostics.reset();
}

bool CDSSpeakerModel::IsDeviceInitialised() {
  SharedDevice& shared = Shared();
  std::lock_guard lock(shared.lock);
  return shared.initialised != 0;
}

const std::uint32_t* CDSSpeakerModel::Get24BitFlag() { return &Shared().use_24_bit; }

// The pointer is borrowed: it is valid only while some speaker lives.
platform::AudioDevice* CDSSpeakerModel::GetAudioDevice() {
  SharedDevice& shared = Shared();
  std::lock_guard lock(shared.lock);
  return shared.device.get();
}

void CDSSpeakerModel::SetSilentOutputWhenAbsent(bool silent) {
  SharedDevice& shared = Shared();
  std::lock_guard lock(shared.lock);
  shared.silent_when_absent = silent;
}

void CDSSpeakerModel::SetDiagnosticsSink(CMsgSink* sink) {
  SharedDevice& shared = Shared();
  std::lock_guard lock(shared.lock);
  shared.sink = sink;
  // The sink is also kept in the shared state, from which the next first speaker attaches it.
  if (shared.diagnostics) shared.diagnostics->Attach(sink);
}

void CDSSpeakerModel::Report(std::uint32_t level, const char* source_file, int line,
                             const char* text) {
  // The output lives as long as any speaker does.
  if (CDebugMsgOut* diagnostics = Shared().diagnostics.get()) {
    // The text goes through "%s" so that a percent sign in it is not read as a format.
    diagnostics->Print(level, source_file, line, "%s", text);
  }
}

std::uint32_t CDSSpeakerModel::ReportNotReady(const char* source_file, int line) {
  Report(kMsgLevelWarning, source_file, line, "未初期化状態でコールされました\n");
  return kSpeakerNotReady;
}

std::uint32_t CDSSpeakerModel::Open(CWaveDevice* source) {
  platform::AudioDevice* device = GetAudioDevice();
  if (!device) return ReportNotReady(kSourceName, __LINE__);
  if (!source || source->IsReady() == 0) {
    Report(kMsgLevelWarning, kSourceName, __LINE__, "WaveDeviceの準備が完了していません\n");
    return kSpeakerSourceNotReady;
  }
  // Closing waits until the device and the new source have passed their checks, so a refused Open
  // leaves the current sound as it was. The call is virtual, so a subclass's own Close runs.
  Close();
  source_ = source;
  format_ = source->GetFormat();
  bytes_per_sample_ = format_.bits_per_sample / 8;
  // BuildFormat reads format_ and bytes_per_sample_, so both are set before it.
  if (!BuildFormat() || !(buffer_ = device->CreateBuffer(buffer_format_, buffer_bytes_))) {
    Report(kMsgLevelFatal, kSourceName, __LINE__, "メインバッファの生成に失敗しました。");
    return kSpeakerBufferFailed;
  }
  if (std::uint32_t code = Fill(); code != 0) {
    buffer_.reset();
    return code;
  }
  ready_ = 1;
  return 0;
}

std::uint32_t CDSSpeakerModel::Play(std::int32_t attenuation) {
  if (ready_ == 0) return ReportNotReady(kSourceName, __LINE__);
  SetVolume(attenuation);
  buffer_->Play(PlaysLooping());
  return 0;
}

std::uint32_t CDSSpeakerModel::Pause(std::uint32_t flag) {
  if (ready_ == 0) return ReportNotReady(kSourceName, __LINE__);
  // Only a change of state acts: pausing a stopped buffer or resuming a playing one does nothing
  // and still answers 0.
  const bool playing = buffer_->IsPlaying();
  if (playing && flag != 0) {
    buffer_->Stop();
  } else if (!playing && flag == 0) {
    buffer_->Play(PlaysLooping());
  }
  return 0;
}

std::uint32_t CDSSpeakerModel::Stop() {
  if (ready_ == 0) return ReportNotReady(kSourceName, __LINE__);
  buffer_->Stop();
  buffer_->SetPosition(0);
  source_->Notify(kWaveNotifyRewind);
  return 0;
}

std::uint32_t CDSSpeakerModel::SetPan(std::int32_t pan) {
  if (ready_ == 0) return ReportNotReady(kSourceName, __LINE__);
  // Keeps the caller's pan unclamped; only the buffer gets the converted value.
  pan_ = pan;
  buffer_->SetPan(SpeakerPan(pan));
  return 0;
}

std::uint32_t CDSSpeakerModel::SetVolume(std::int32_t attenuation) {
  if (ready_ == 0) return ReportNotReady(kSourceName, __LINE__);
  volume_ = attenuation;
  buffer_->SetVolume(SpeakerVolume(attenuation));
  return 0;
}

// Can be called repeatedly: with nothing open it changes nothing and returns null.
CWaveDevice* CDSSpeakerModel::Close() {
  if (buffer_) {
    buffer_->Stop();
    buffer_.reset();
  }
  CWaveDevice* source = source_;
  source_ = nullptr;
  ready_ = 0;
  return source;
}

std::uint32_t CDSSpeakerModel::IsPlaying() { return buffer_ && buffer_->IsPlaying() ? 1 : 0; }

double CDSSpeakerModel::SetSpeed(double speed) {
  const double old = speed_;
  speed_ = speed;
  return old;
}

std::uint32_t CDSSpeakerModel::GetSourceLength() { return source_ ? source_->GetLength() : 0; }

// Reads whole frames only: 4000 bytes at a block_align of 4 ask for 1000. The division needs a
// nonzero block_align, which the BuildFormat overrides ensure by refusing a buffer of 0 bytes.
std::uint32_t CDSSpeakerModel::ReadSource(const platform::AudioLockRegions& regions) {
  const std::uint32_t block_align = format_.block_align;
  const std::uint32_t first = regions.first_bytes / block_align;
  std::uint32_t frames = source_->Read(regions.first, first);
  // A short first read means the source has run out, so the second region is read only after a
  // full one.
  if (frames == first && regions.second) {
    frames += source_->Read(regions.second, regions.second_bytes / block_align);
  }
  return frames;
}

std::uint32_t CDSSpeakerModel::Fill() {
  platform::AudioLockRegions regions;
  if (!buffer_->Lock(0, buffer_->GetSize(), &regions)) return kSpeakerLockFailed;
  ReadSource(regions);
  buffer_->Unlock(regions);
  return 0;
}

}  // namespace kve::wavelib

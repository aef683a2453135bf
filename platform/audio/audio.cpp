/*
 * Plays sound buffers through SDL: the device's callback pulls a mixer that the buffers share, and
 * buffer calls that touch playing state do so under that mixer's lock. Calls that must also wait
 * for a pull's event setting take pull_lock first and lock second, the order the pull uses. When
 * SDL reports the device removed, an event watch raises the silent flag and starts a thread that
 * pulls the mixer by the clock instead. The silent device begins in that state.
 */
#include "platform/audio/audio.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/audio/audio_mixer.h"
#include "platform/system/thread.h"
#include "platform/system/time.h"

namespace kve::platform {
namespace {

constexpr std::uint16_t kOutputBlockFrames = 1024;

// ALSA prints its own lines on standard error when it finds no card; while the output opens,
// its error handler is one that prints nothing, and the absence is ours to report.
using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler);

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// ALSA's error handler is one setting for the whole process, so it is replaced just for this
// object's lifetime.
class QuietAlsa {
 public:
  QuietAlsa() : library_(dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL)) {
    if (library_)
      set_ = reinterpret_cast<SetAlsaErrorHandler>(dlsym(library_, "snd_lib_error_set_handler"));
    if (set_) set_(IgnoreAlsaError);
  }
  ~QuietAlsa() {
    // Null puts ALSA's default handler back. This must come before dlclose, which may unmap the
    // function.
    if (set_) set_(nullptr);
    if (library_) dlclose(library_);
  }
  QuietAlsa(const QuietAlsa&) = delete;
  QuietAlsa& operator=(const QuietAlsa&) = delete;

 private:
  void* library_;
  SetAlsaErrorHandler set_ = nullptr;
};

}  // namespace

AudioBuffer::AudioBuffer(std::shared_ptr<AudioMixer> mixer, std::unique_ptr<AudioBufferState> state)
    : mixer_(std::move(mixer)), state_(std::move(state)) {
  std::lock_guard lock(mixer_->lock);
  mixer_->Add(state_.get());
}

// Waiting for pull_lock lets a running pull finish setting the events it collected from this
// buffer, so their owner may free them once this returns. The state is freed after the body, when
// it is off the mixer's list.
AudioBuffer::~AudioBuffer() {
  std::lock_guard pull(mixer_->pull_lock);
  std::lock_guard lock(mixer_->lock);
  mixer_->Remove(state_.get());
}

std::uint32_t AudioBuffer::GetSize() const { return state_->frames * state_->block_align; }

const AudioBufferFormat& AudioBuffer::GetFormat() const { return state_->format; }

std::uint32_t AudioBuffer::GetBlockAlign() const { return state_->block_align; }

bool AudioBuffer::Lock(std::uint32_t offset, std::uint32_t bytes, AudioLockRegions* regions) {
  const std::uint32_t size = GetSize();
  if (!regions || offset >= size || bytes == 0 || bytes > size) return false;
  // In a 1000-byte buffer, 300 bytes from offset 900 give 100 bytes in the first region and 200 in
  // the second. As bytes is at most the size, the two cannot overlap.
  const std::uint32_t first = std::min(bytes, size - offset);
  *regions = {state_->data.get() + offset, first, nullptr, 0};
  if (first < bytes) {
    regions->second = state_->data.get();
    regions->second_bytes = bytes - first;
  }
  return true;
}

void AudioBuffer::Unlock(const AudioLockRegions&) {
  // Taking the mixer's lock orders the writes before the mixer's next reads of them.
  std::lock_guard lock(mixer_->lock);
}

void AudioBuffer::Play(bool looping) {
  std::lock_guard lock(mixer_->lock);
  StartAudioBuffer(*state_, looping);
}

void AudioBuffer::Stop() {
  std::lock_guard lock(mixer_->lock);
  StopAudioBuffer(*state_);
}

bool AudioBuffer::IsPlaying() const {
  std::lock_guard lock(mixer_->lock);
  return state_->playing;
}

std::uint32_t AudioBuffer::GetPosition() const {
  std::lock_guard lock(mixer_->lock);
  // The cursor is 32.32 fixed point: whole frames in the high half, the fraction, dropped here, in
  // the low half.
  return static_cast<std::uint32_t>(state_->cursor >> 32) * state_->block_align;
}

AudioPlayPosition AudioBuffer::GetPlayPosition() const {
  const std::uint64_t now = GetMonotonicNanoseconds();
  std::lock_guard lock(mixer_->lock);
  AudioPlayPosition at;
  at.offset = static_cast<std::uint32_t>(state_->cursor >> 32) * state_->block_align;
  const std::uint64_t block = mixer_->last_pull_frames;
  // The clock was read before the lock was taken, so a pull may have stamped a later time; that
  // counts as 0 ns instead of wrapping to a huge value.
  const std::uint64_t since = now > mixer_->last_pull_ns ? now - mixer_->last_pull_ns : 0;
  if (since < block * 1'000'000'000ull / kAudioDeviceRate) {
    // 10 ms after a 1024-frame pull, 441 frames are heard and 583 are left; for a buffer at 22050
    // Hz, whose step is half a frame, that makes 291 of its own frames. The test above keeps since
    // under one block, so left cannot wrap.
    const std::uint64_t left = block - since * kAudioDeviceRate / 1'000'000'000ull;
    at.unheard_frames = static_cast<std::uint32_t>((left * state_->step) >> 32);
  }
  return at;
}

bool AudioBuffer::SetPosition(std::uint32_t offset) {
  if (offset >= GetSize()) return false;
  std::lock_guard lock(mixer_->lock);
  // Dividing first drops a partial frame: with 4-byte frames, offset 10 gives frame 2. The zero
  // fraction lets a following Play fire a notification at this very frame.
  state_->cursor = static_cast<std::uint64_t>(offset / state_->block_align) << 32;
  return true;
}

void AudioBuffer::SetVolume(std::int32_t volume) {
  std::lock_guard lock(mixer_->lock);
  state_->volume = std::clamp(volume, kAudioVolumeSilent, 0);
  UpdateAudioGains(*state_);
}

void AudioBuffer::SetLinearGain(float gain) {
  std::lock_guard lock(mixer_->lock);
  state_->linear_gain = std::clamp(gain, 0.0f, 1.0f);
  UpdateAudioGains(*state_);
}

void AudioBuffer::SetPan(std::int32_t pan) {
  std::lock_guard lock(mixer_->lock);
  state_->pan = std::clamp(pan, -kAudioPanFull, kAudioPanFull);
  UpdateAudioGains(*state_);
}

bool AudioBuffer::SetNotifications(std::span<const AudioNotification> notifications) {
  std::vector<AudioNotificationPoint> points;
  std::vector<Event*> stop_events;
  bool valid = true;
  for (const AudioNotification& notification : notifications) {
    if (!notification.event) {
      valid = false;
    } else if (notification.offset == kAudioNotifyAtStop) {
      stop_events.push_back(notification.event);
    } else if (notification.offset < GetSize()) {
      points.push_back({notification.offset / state_->block_align, notification.event});
    } else {
      valid = false;
    }
  }
  if (!valid) {
    points.clear();
    stop_events.clear();
  }
  // MixBuffer finds the next point by binary search, so the list must be in frame order; events on
  // the same frame keep the order given.
  std::stable_sort(points.begin(), points.end(),
                   [](const auto& a, const auto& b) { return a.frame < b.frame; });
  {
    // The old lists are freed after the locks are left.
    std::lock_guard pull(mixer_->pull_lock);
    std::lock_guard lock(mixer_->lock);
    state_->points.swap(points);
    state_->stop_events.swap(stop_events);
  }
  return valid;
}

// The SDL device and the stand-in thread that pulls the mixer once the device is lost, or from
// the start when none opened.
struct AudioDevice::Output {
  SDL_AudioDeviceID id = 0;
  std::shared_ptr<AudioMixer> mixer;
  std::atomic<bool> silent{false};
  Event stop{Event::Mode::kManualReset};
  Thread stand_in;

  static void SDLCALL Pull(void* user, Uint8* stream, int length) {
    auto* output = static_cast<Output*>(user);
    auto* samples = reinterpret_cast<float*>(stream);
    const auto frames = static_cast<std::uint32_t>(length) / (2 * sizeof(float));
    if (output->silent.load(std::memory_order_acquire)) {
      std::fill(samples, samples + 2 * static_cast<std::size_t>(frames), 0.0f);
      return;
    }
    output->mixer->Pull(samples, frames);
  }

  // Runs on whichever thread pushes the event; SDL keeps the watch alive until it returns.
  static int SDLCALL Watch(void* user, SDL_Event* event) {
    auto* output = static_cast<Output*>(user);
    if (event->type == SDL_AUDIODEVICEREMOVED && event->adevice.iscapture == 0 &&
        event->adevice.which == output->id && !output->silent.exchange(true)) {
      output->StartStandIn();
    }
    return 0;
  }

  bool StartStandIn() {
    return stand_in.Start([this] { PullInRealTime(); }, ThreadPriority::kTimeCritical);
  }

  void PullInRealTime() {
    std::vector<float> block(2 * kOutputBlockFrames);
    const std::uint64_t block_ns = 1'000'000'000ull * kOutputBlockFrames / kAudioDeviceRate;
    std::uint64_t due = GetMonotonicNanoseconds();
    while (true) {
      mixer->Pull(block.data(), kOutputBlockFrames);
      // The due time grows by whole block lengths, so the part of a millisecond cut off one wait
      // is made up later: 23.22 ms waits 23 and the rest stays in due. When late, the wait is 0
      // and the loop catches up.
      due += block_ns;
      const std::uint64_t now = GetMonotonicNanoseconds();
      const auto wait_ms = static_cast<std::uint32_t>(due > now ? (due - now) / 1'000'000 : 0);
      if (stop.Wait(wait_ms)) return;
    }
  }
};

AudioDevice::AudioDevice()
    : mixer_(std::make_shared<AudioMixer>()), output_(std::make_unique<Output>()) {
  output_->mixer = mixer_;
}

AudioDevice::~AudioDevice() {
  if (output_->id != 0) SDL_DelEventWatch(Output::Watch, output_.get());
  output_->stop.Set();
  output_->stand_in.Join();
  if (output_->id != 0) {
    SDL_CloseAudioDevice(output_->id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

std::unique_ptr<AudioDevice> OpenAudioDevice() {
  const QuietAlsa quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
  std::unique_ptr<AudioDevice> device(new AudioDevice());
  SDL_AudioSpec wanted{};
  wanted.freq = static_cast<int>(kAudioDeviceRate);
  wanted.format = AUDIO_F32SYS;
  wanted.channels = 2;
  wanted.samples = kOutputBlockFrames;
  wanted.callback = AudioDevice::Output::Pull;
  wanted.userdata = device->output_.get();
  SDL_AudioSpec obtained{};
  // No changes allowed: SDL converts our format to the hardware's itself.
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  // output_->id is still 0, so the device's destructor leaves SDL alone and the subsystem has to
  // be quit here.
  if (id == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  device->output_->id = id;
  // The id must be stored first, as the watch compares events with it. SDL opens a device paused,
  // so the callback starts last.
  SDL_AddEventWatch(AudioDevice::Output::Watch, device->output_.get());
  SDL_PauseAudioDevice(id, 0);
  return device;
}

std::unique_ptr<AudioDevice> OpenSilentAudioDevice() {
  std::unique_ptr<AudioDevice> device(new AudioDevice());
  device->output_->silent.store(true, std::memory_order_release);
  if (!device->output_->StartStandIn()) return nullptr;
  return device;
}

std::unique_ptr<AudioBuffer> AudioDevice::CreateBuffer(const AudioBufferFormat& format,
                                                       std::uint32_t bytes) {
  std::unique_ptr<AudioBufferState> state = MakeAudioBufferState(format, bytes);
  if (!state) return nullptr;
  return std::unique_ptr<AudioBuffer>(new AudioBuffer(mixer_, std::move(state)));
}

void AudioDevice::PauseOutput(bool paused) {
  std::lock_guard lock(mixer_->lock);
  mixer_->paused = paused;
}

bool AudioDevice::Render(float* stereo_out, std::uint32_t frames) {
  std::lock_guard pull(mixer_->pull_lock);
  {
    std::lock_guard lock(mixer_->lock);
    if (!mixer_->paused) return false;
    // Mix gives plain silence while paused is set, so it is lifted for this one call. Both locks
    // are held meanwhile, so no output pull can slip in.
    mixer_->paused = false;
    mixer_->Mix(stereo_out, frames);
    mixer_->paused = true;
  }
  mixer_->SetReachedEvents();
  return true;
}

std::uint64_t AudioDevice::GetRenderedFrames() const {
  return mixer_->rendered_frames.load(std::memory_order_relaxed);
}

bool AudioDevice::IsSilent() const { return output_->silent.load(std::memory_order_acquire); }

}  // namespace kve::platform

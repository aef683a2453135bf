/*
 * Reads a whole WAVE file from memory with SDL, converts the samples to signed 16-bit
 * little-endian at an unchanged rate and channel count, and returns them with their format. A
 * failed step gives nullopt.
 */
#include "platform/audio/wave_file.h"

#include <SDL.h>

#include <cstring>

namespace kve::platform {

std::optional<WaveSound> DecodeWaveFile(std::span<const std::uint8_t> bytes) {
  // SDL takes the size as an int.
  if (bytes.empty() || bytes.size() > 0x7FFFFFFF) return std::nullopt;
  SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (stream == nullptr) return std::nullopt;
  SDL_AudioSpec spec{};
  Uint8* samples = nullptr;
  Uint32 length = 0;
  // Frees the stream whatever happens.
  if (SDL_LoadWAV_RW(stream, 1, &spec, &samples, &length) == nullptr) return std::nullopt;
  std::optional<WaveSound> sound;
  const auto rate = static_cast<std::uint32_t>(spec.freq);
  if (spec.channels >= 1 && spec.channels <= kAudioMaxChannels && rate >= kAudioMinRate &&
      rate <= kAudioMaxRate) {
    SDL_AudioCVT cvt;
    // SDL converts in place and may need len_mult times the input length while it works, so that
    // product is kept within an int before the buffer is sized.
    if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_S16LSB, spec.channels,
                          spec.freq) >= 0 &&
        length <= 0x7FFFFFFFu / static_cast<Uint32>(cvt.len_mult)) {
      std::vector<std::uint8_t> work(static_cast<std::size_t>(length) * cvt.len_mult);
      std::memcpy(work.data(), samples, length);
      cvt.buf = work.data();
      cvt.len = static_cast<int>(length);
      if (cvt.needed == 0 || SDL_ConvertAudio(&cvt) == 0) {
        const std::size_t converted =
            cvt.needed == 0 ? length : static_cast<std::size_t>(cvt.len_cvt);
        const std::size_t frame = 2u * spec.channels;
        // Cuts an incomplete last frame: 10 bytes of stereo, at 4 bytes a frame, become 8.
        work.resize(converted - converted % frame);
        if (!work.empty()) {
          sound = WaveSound{{rate, 16, spec.channels, 0}, std::move(work)};
        }
      }
    }
  }
  SDL_FreeWAV(samples);
  return sound;
}

}  // namespace kve::platform

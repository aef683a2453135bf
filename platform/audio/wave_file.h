// RIFF WAVE files decoded into PCM for an audio buffer: whatever sample format the file holds
// (8-bit, 16-bit, 32-bit, float, the ADPCM variants SDL reads) becomes 16-bit little-endian
// samples at the file's rate and channel count.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/audio/audio.h"

namespace kve::platform {

struct WaveSound {
  AudioBufferFormat format;        // 16 bits; the file's rate and channels
  std::vector<std::uint8_t> data;  // whole frames
};

// Nullopt when the bytes are not a WAVE file SDL can read, hold no frames, or have a rate or
// channel count that an audio buffer does not take.
std::optional<WaveSound> DecodeWaveFile(std::span<const std::uint8_t> bytes);

}  // namespace kve::platform

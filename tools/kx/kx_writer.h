// Writing "kx  " sound files from 16-bit PCM: stored as PCM16 or encoded as Ogg Vorbis, with an
// optional loop start (which sets the loop flag).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "media/wavelib/src/kx_header.h"

namespace kve::tools {

struct KxSoundShape {
  std::uint32_t sample_rate = 44100;
  std::uint32_t channels = 2;
  std::optional<std::uint32_t> loop_start;
};

// The header of a sound of frames frames in the shape, for the codec (data size left 0).
wavelib::KxHeader MakeKxHeader(const KxSoundShape& shape, std::uint32_t frames,
                               std::uint32_t codec_id);
// The header (with its data size set) followed by the data.
std::vector<std::uint8_t> MakeKxFile(wavelib::KxHeader header, std::span<const std::uint8_t> data);

// Interleaved samples of whole frames.
std::vector<std::uint8_t> PackKxPcm16(std::span<const std::int16_t> samples,
                                      const KxSoundShape& shape);
// nullopt when the encoder refuses the shape or quality (-0.1 to 1.0).
std::optional<std::vector<std::uint8_t>> PackKxOgg(std::span<const std::int16_t> samples,
                                                   const KxSoundShape& shape, float quality);

}  // namespace kve::tools

// Encoding of PCM into an Ogg Vorbis stream, for our own tools, tests and benchmarks only: the
// engine never encodes, and this part is kept out of the platform library (link
// kve_platform_vorbis_encoder to use it).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kve::platform {

// Encodes interleaved 16-bit samples of the given channel count and rate at a variable bit rate
// of the quality (-0.1 to 1.0) into one logical stream whose decoded length is exactly the input's
// frame count. nullopt when the encoder refuses the parameters.
std::optional<std::vector<std::uint8_t>> EncodeOggVorbis(std::span<const std::int16_t> samples,
                                                         std::uint32_t channels,
                                                         std::uint32_t sample_rate, float quality,
                                                         std::uint32_t serial = 1);

}  // namespace kve::platform

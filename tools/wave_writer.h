// Writes RIFF WAVE files of PCM samples, for fixtures of the sound tools.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kve::tools {

// A file of interleaved samples: 8-bit ones unsigned (0..255), 16-bit ones signed.
std::vector<std::uint8_t> MakeWaveFile(std::uint16_t bits, std::uint16_t channels,
                                       std::uint32_t rate, std::span<const std::int32_t> samples);

}  // namespace kve::tools

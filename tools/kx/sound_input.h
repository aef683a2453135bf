// The sound files that the kx packer takes: RIFF WAVE files (any sample format the platform
// reads, as 16-bit samples at the file's rate and channel count), Ogg Vorbis files (whose stream
// is kept as it is) and raw 16-bit little-endian PCM, whose shape the command line gives.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kve::tools {

enum class SoundInputKind { kRaw, kWave, kOggVorbis };

SoundInputKind DetectSoundInput(std::span<const std::uint8_t> bytes);

struct DecodedWave {
  std::uint32_t sample_rate = 0;
  std::uint32_t channels = 0;
  std::vector<std::int16_t> samples;  // interleaved, whole frames
};
// nullopt when the platform cannot read the file.
std::optional<DecodedWave> ReadWave(std::span<const std::uint8_t> bytes);

struct OggVorbisShape {
  std::uint32_t sample_rate = 0;
  std::uint32_t channels = 0;
  std::uint64_t frames = 0;  // the last page's granule position
};
// The shape of a file that holds one whole Ogg Vorbis stream, page after page to its end; the
// problem is named when it does not.
std::optional<OggVorbisShape> ReadOggVorbisShape(std::span<const std::uint8_t> bytes,
                                                 std::string& problem);

}  // namespace kve::tools

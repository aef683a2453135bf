/*
 * Recognizes a sound file by its leading bytes and reads what a packer needs from it. WAVE input
 * is decoded into 16-bit samples, while an Ogg Vorbis stream is only walked page by page for its
 * rate, channels and length, without decoding any sound.
 */
#include "tools/kx/sound_input.h"

#include <algorithm>
#include <string_view>

#include "foundation/numeric/little_endian.h"
#include "platform/audio/wave_file.h"

namespace kve::tools {
namespace {

constexpr std::size_t kPageHeaderSize = 27;
constexpr std::uint8_t kFirstPage = 0x02;

bool StartsWith(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view text) {
  // The length test comes first, so a text that would reach past the end is simply no match.
  return bytes.size() >= at + text.size() &&
         std::equal(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

SoundInputKind DetectSoundInput(std::span<const std::uint8_t> bytes) {
  // Bytes 4 to 7 between the two tags hold the RIFF size and are not looked at.
  if (StartsWith(bytes, 0, "RIFF") && StartsWith(bytes, 8, "WAVE")) return SoundInputKind::kWave;
  if (StartsWith(bytes, 0, "OggS")) return SoundInputKind::kOggVorbis;
  return SoundInputKind::kRaw;
}

std::optional<DecodedWave> ReadWave(std::span<const std::uint8_t> bytes) {
  std::optional<platform::WaveSound> sound = platform::DecodeWaveFile(bytes);
  if (!sound || sound->format.bits_per_sample != 16) return std::nullopt;
  DecodedWave wave;
  wave.sample_rate = sound->format.sample_rate;
  wave.channels = sound->format.channels;
  // Two bytes make one sample, so an odd last byte is dropped.
  wave.samples.resize(sound->data.size() / 2);
  for (std::size_t i = 0; i < wave.samples.size(); ++i) {
    wave.samples[i] = static_cast<std::int16_t>(ReadU16Le(sound->data.data() + 2 * i));
  }
  return wave;
}

std::optional<OggVorbisShape> ReadOggVorbisShape(std::span<const std::uint8_t> bytes,
                                                 std::string& problem) {
  OggVorbisShape shape;
  std::size_t at = 0;
  std::uint32_t serial = 0;
  bool first = true;
  while (at < bytes.size()) {
    // Each round must start exactly on a page, so stray bytes between pages or after the last one
    // are refused.
    if (!StartsWith(bytes, at, "OggS") || bytes.size() - at < kPageHeaderSize) {
      problem = "has bytes that are no Ogg page at byte " + std::to_string(at);
      return std::nullopt;
    }
    const std::uint8_t* page = bytes.data() + at;
    const std::size_t segments = page[26];
    if (bytes.size() - at < kPageHeaderSize + segments) {
      problem = "ends inside an Ogg page";
      return std::nullopt;
    }
    std::size_t body = 0;
    // The body length is the sum of the segment table: two segments of 255 and 10 bytes give a
    // body of 265, starting 29 bytes into the page.
    for (std::size_t i = 0; i < segments; ++i) body += page[kPageHeaderSize + i];
    const std::size_t body_at = at + kPageHeaderSize + segments;
    if (bytes.size() - body_at < body) {
      problem = "ends inside an Ogg page";
      return std::nullopt;
    }
    if (first) {
      serial = ReadU32Le(page + 14);
      // The identification header: packet type 1, "vorbis", version 0, channels, rate.
      const std::uint8_t* id = bytes.data() + body_at;
      // The size test stands before the reads of id, which reach up to byte 15. The first-page
      // flag must be set too, so a file cut out of the middle of a stream is refused.
      if ((page[5] & kFirstPage) == 0 || body < 16 || id[0] != 1 ||
          !StartsWith(bytes, body_at + 1, "vorbis") || ReadU32Le(id + 7) != 0) {
        problem = "does not begin with a Vorbis stream";
        return std::nullopt;
      }
      shape.channels = id[11];
      shape.sample_rate = ReadU32Le(id + 12);
      first = false;
    } else if (ReadU32Le(page + 14) != serial) {
      problem = "holds more than one stream";
      return std::nullopt;
    }
    // Overwritten on each page, so the last page's position remains as the length.
    shape.frames = ReadU64Le(page + 6);
    at = body_at + body;
  }
  if (first) {
    problem = "is empty";
    return std::nullopt;
  }
  // All bits set means that no packet ends on the page. That is fine on earlier pages, so it is
  // tested only after the loop.
  if (shape.frames == ~std::uint64_t{0}) {
    problem = "does not say its length on its last page";
    return std::nullopt;
  }
  return shape;
}

}  // namespace kve::tools

/*
 * Builds a complete sound file in memory, a serialized header directly followed by the sound data.
 * Both packers first turn the interleaved samples into data bytes, then count the frames, and let
 * MakeKxFile join the two parts.
 */
#include "tools/kx/kx_writer.h"

#include <algorithm>

#include "foundation/numeric/little_endian.h"
#include "platform/audio/ogg_vorbis_encoder.h"

namespace kve::tools {

wavelib::KxHeader MakeKxHeader(const KxSoundShape& shape, std::uint32_t frames,
                               std::uint32_t codec_id) {
  wavelib::KxHeader header;
  header.frame_count = frames;
  header.sample_rate = shape.sample_rate;
  header.channels = shape.channels;
  // A loop from the very first frame also has loop_start 0, so only the flag tells it from a sound
  // without a loop.
  header.loop_flag = shape.loop_start ? 1 : 0;
  header.loop_start = shape.loop_start.value_or(0);
  header.codec_id = codec_id;
  return header;
}

std::vector<std::uint8_t> MakeKxFile(wavelib::KxHeader header, std::span<const std::uint8_t> data) {
  // The size has to be in the header before it is serialized, because the file gets a copy of
  // those bytes.
  header.data_size = static_cast<std::uint32_t>(data.size());
  const auto bytes = wavelib::SerializeKxHeader(header);
  std::vector<std::uint8_t> file(bytes.size() + data.size());
  std::copy(bytes.begin(), bytes.end(), file.begin());
  std::copy(data.begin(), data.end(), file.begin() + bytes.size());
  return file;
}

std::vector<std::uint8_t> PackKxPcm16(std::span<const std::int16_t> samples,
                                      const KxSoundShape& shape) {
  std::vector<std::uint8_t> data(samples.size() * 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // The cast keeps the bit pattern, so -2 becomes 0xFFFE and is stored as FE FF.
    WriteU16Le(data.data() + 2 * i, static_cast<std::uint16_t>(samples[i]));
  }
  // A frame is one sample per channel: 88200 stereo samples are 44100 frames.
  const auto frames = static_cast<std::uint32_t>(samples.size() / shape.channels);
  return MakeKxFile(MakeKxHeader(shape, frames, wavelib::kCodecPcm16), data);
}

std::optional<std::vector<std::uint8_t>> PackKxOgg(std::span<const std::int16_t> samples,
                                                   const KxSoundShape& shape, float quality) {
  std::optional<std::vector<std::uint8_t>> stream =
      platform::EncodeOggVorbis(samples, shape.channels, shape.sample_rate, quality);
  if (!stream) return std::nullopt;
  // Counted from the PCM input, since the encoded size says nothing about the length.
  const auto frames = static_cast<std::uint32_t>(samples.size() / shape.channels);
  return MakeKxFile(MakeKxHeader(shape, frames, wavelib::kCodecOggVorbis), *stream);
}

}  // namespace kve::tools

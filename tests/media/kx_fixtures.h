// Sounds for the audio library's tests, made here or by the kx writers: test tones, and ADPCM4
// and HFADPCM8 encoders whose reconstruction is what a straight decode of their file gives (so
// the loop-start states and bit positions in their headers come from that straight decode).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "foundation/storage/memory_storage.h"
#include "media/wavelib/src/adpcm_codecs.h"
#include "media/wavelib/src/kx_header.h"
#include "media/wavelib/src/wave_device.h"

namespace kve::wavelib::testing {

// Interleaved 16-bit samples of a tone per channel (channel c at its own frequency), never 0,
// so that a frame of silence cannot pass for one of the sound's.
std::vector<std::int16_t> TestTone(std::uint32_t frames, std::uint32_t channels,
                                   std::uint32_t sample_rate, double amplitude = 9000.0);

// A readable storage holding the bytes.
std::unique_ptr<CMemoryStorage> StorageOf(std::span<const std::uint8_t> bytes);

struct EncodedSound {
  std::vector<std::uint8_t> file;
  std::vector<std::int16_t> decoded;  // interleaved: what a straight decode gives
  KxHeader header;
};

EncodedSound MakeAdpcm4Sound(std::span<const std::int16_t> samples, std::uint32_t channels,
                             std::uint32_t sample_rate,
                             std::optional<std::uint32_t> loop_start = std::nullopt);

// The codes are Huffman-coded with a tree built from their counts (every code 0..255 gets a
// leaf).
EncodedSound MakeHfAdpcm8Sound(std::span<const std::int16_t> samples, std::uint32_t channels,
                               std::uint32_t sample_rate, std::uint32_t code_width,
                               std::optional<std::uint32_t> loop_start = std::nullopt);

// A "kx  " HFADPCM8 file with the given tree bytes and bit stream.
std::vector<std::uint8_t> MakeHfAdpcm8File(const KxHeader& header,
                                           std::span<const std::uint8_t, kHuffmanTreeBytes> tree,
                                           std::span<const std::uint8_t> bit_stream);

// Sample s of a 16-bit and 24-bit sound as the mixer gives it at full volume.
inline float DeviceValue16(std::int32_t sample) { return static_cast<float>(sample) / 32768.0f; }
inline float DeviceValue24(std::int32_t sample) { return static_cast<float>(sample) / 8388608.0f; }

// The frames of a looping sound as played: all frames, then the loop part again and again,
// until count frames (interleaved samples of channels).
template <typename Sample>
std::vector<Sample> LoopedFrames(std::span<const Sample> frames, std::uint32_t channels,
                                 std::uint32_t loop_start, std::size_t count) {
  std::vector<Sample> out;
  const std::size_t total = frames.size() / channels;
  std::size_t frame = 0;
  while (out.size() < count * channels) {
    out.insert(out.end(), frames.begin() + frame * channels,
               frames.begin() + (frame + 1) * channels);
    if (++frame == total) frame = loop_start;
  }
  return out;
}

// Reads up to frames frames from a box in one read: its interleaved samples (16 or 24 bits).
std::vector<std::int32_t> ReadSamples(CWaveDevice& box, std::uint32_t frames);
// 16-bit samples widened.
std::vector<std::int32_t> Widen(std::span<const std::int16_t> samples);

// The output position of each Vorbis channel, for 1 to 8 channels: front left, front right,
// centre, low frequency, back left, back right, side left, side right.
inline const std::vector<std::vector<std::uint8_t>> kOutputPositions = {{0},
                                                                        {0, 1},
                                                                        {0, 2, 1},
                                                                        {0, 1, 2, 3},
                                                                        {0, 2, 1, 3, 4},
                                                                        {0, 2, 1, 4, 5, 3},
                                                                        {0, 2, 1, 5, 6, 4, 3},
                                                                        {0, 2, 1, 4, 5, 6, 7, 3}};

// Decodes an Ogg Vorbis stream (a "kx  " file's data) with vorbisfile alone from a PCM frame to
// its end, as interleaved PCM of the bits scaled by the gain, in the output channel order: the
// expectation for the boxes.
std::vector<std::int32_t> DecodeVorbisAlone(std::span<const std::uint8_t> kx_file,
                                            std::uint32_t bits_per_sample,
                                            std::uint64_t from_frame = 0, double gain = 1.0);

}  // namespace kve::wavelib::testing

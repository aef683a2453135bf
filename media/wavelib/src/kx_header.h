// The "kx  " sound container's 64-byte header: the sound's shape (frames, rate, channels), its
// loop, the ADPCM decoder states at the loop start and the codec. The coded data follows it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace kve::wavelib {

inline constexpr std::uint32_t kKxHeaderSize = 64;
inline constexpr std::array<std::uint8_t, 4> kKxMagic = {'k', 'x', ' ', ' '};

inline constexpr std::uint32_t kCodecAdpcm4 = 0;
inline constexpr std::uint32_t kCodecPcm16 = 1;
inline constexpr std::uint32_t kCodecHfAdpcm8 = 2;
inline constexpr std::uint32_t kCodecOggVorbis = 3;

// The rates and the code-width parameter that the decoders take.
inline constexpr std::uint32_t kKxMinRate = 1000;
inline constexpr std::uint32_t kKxMaxRate = 384000;
inline constexpr std::uint32_t kKxMaxCodeWidth = 59;

// One channel of an ADPCM decoder.
struct AdpcmChannelState {
  std::int32_t predictor = 0;
  std::int32_t step = 127;
};

struct KxHeader {
  std::uint32_t header_size = kKxHeaderSize;
  std::array<std::uint8_t, 4> magic = kKxMagic;
  std::uint32_t data_size = 0;    // bytes of coded data
  std::uint32_t frame_count = 0;  // samples per channel
  std::uint32_t sample_rate = 0;
  std::uint32_t channels = 0;
  std::uint32_t loop_flag = 0;   // nonzero: a streamed sound repeats from the loop start
  std::uint32_t loop_start = 0;  // a frame index
  std::array<AdpcmChannelState, 2> loop_states{};
  std::uint32_t codec_id = 0;
  std::uint32_t reserved = 0;
  std::uint32_t loop_bit_position = 0;  // HFADPCM8: bits into the bit stream at the loop start
  std::uint32_t code_width = 0;         // HFADPCM8: the code-width parameter
};

KxHeader ParseKxHeader(std::span<const std::uint8_t, kKxHeaderSize> bytes);
std::array<std::uint8_t, kKxHeaderSize> SerializeKxHeader(const KxHeader& header);

// Whether a decoder can play the header's sound: a 64-byte header, a rate the decoders take, 1 to
// max_channels channels, a decoded size (at bits_per_sample) that fits in 32 bits, a loop start
// inside the sound when it loops, and for HFADPCM8 a code-width parameter the decoder is defined
// for. The codec id is the caller's to check.
bool IsPlayableKxHeader(const KxHeader& header, std::uint32_t max_channels,
                        std::uint32_t bits_per_sample);

// A sound decoded whole is at most this large, whatever its header claims.
inline constexpr std::uint64_t kKxLargestDecodedSound = 256u << 20;

// Whether data_bytes of coded data after the header can hold the header's frames: PCM16 two bytes
// a sample, ADPCM4 two samples a byte, HFADPCM8 at least one bit a sample. Ogg Vorbis data has
// no such bound and is taken as it decodes.
bool KxDataHoldsFrames(const KxHeader& header, std::uint64_t data_bytes);

}  // namespace kve::wavelib

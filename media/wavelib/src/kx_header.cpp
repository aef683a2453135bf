/*
 * Converts the 64-byte sound header between bytes and a struct, and judges whether its values can
 * be played. Parsing and serialising use the same little-endian offsets and cover all 64 bytes,
 * reserved word included, so a parsed header is written back unchanged. Parsing checks nothing;
 * the two predicates do that on the struct before its sizes are relied on.
 */
#include "media/wavelib/src/kx_header.h"

#include <algorithm>

#include "foundation/numeric/little_endian.h"

namespace kve::wavelib {

// The span's fixed extent guarantees 64 bytes, so the reads need no length test.
KxHeader ParseKxHeader(std::span<const std::uint8_t, kKxHeaderSize> bytes) {
  const std::uint8_t* p = bytes.data();
  auto i32 = [p](int offset) { return static_cast<std::int32_t>(ReadU32Le(p + offset)); };
  KxHeader header;
  header.header_size = ReadU32Le(p);
  std::copy_n(p + 4, 4, header.magic.begin());
  header.data_size = ReadU32Le(p + 8);
  header.frame_count = ReadU32Le(p + 12);
  header.sample_rate = ReadU32Le(p + 16);
  header.channels = ReadU32Le(p + 20);
  header.loop_flag = ReadU32Le(p + 24);
  header.loop_start = ReadU32Le(p + 28);
  header.loop_states[0] = {i32(32), i32(36)};
  header.loop_states[1] = {i32(40), i32(44)};
  header.codec_id = ReadU32Le(p + 48);
  header.reserved = ReadU32Le(p + 52);
  header.loop_bit_position = ReadU32Le(p + 56);
  header.code_width = ReadU32Le(p + 60);
  return header;
}

std::array<std::uint8_t, kKxHeaderSize> SerializeKxHeader(const KxHeader& header) {
  std::array<std::uint8_t, kKxHeaderSize> bytes{};
  std::uint8_t* p = bytes.data();
  WriteU32Le(p, header.header_size);
  std::copy(header.magic.begin(), header.magic.end(), p + 4);
  WriteU32Le(p + 8, header.data_size);
  WriteU32Le(p + 12, header.frame_count);
  WriteU32Le(p + 16, header.sample_rate);
  WriteU32Le(p + 20, header.channels);
  WriteU32Le(p + 24, header.loop_flag);
  WriteU32Le(p + 28, header.loop_start);
  // Both states are written whatever the channel count: c = 1 lands at offsets 40 and 44. The
  // casts keep the bits of negative values.
  for (int c = 0; c < 2; ++c) {
    WriteU32Le(p + 32 + 8 * c, static_cast<std::uint32_t>(header.loop_states[c].predictor));
    WriteU32Le(p + 36 + 8 * c, static_cast<std::uint32_t>(header.loop_states[c].step));
  }
  WriteU32Le(p + 48, header.codec_id);
  WriteU32Le(p + 52, header.reserved);
  WriteU32Le(p + 56, header.loop_bit_position);
  WriteU32Le(p + 60, header.code_width);
  return bytes;
}

// Does not look at the magic or data_size.
bool IsPlayableKxHeader(const KxHeader& header, std::uint32_t max_channels,
                        std::uint32_t bits_per_sample) {
  if (header.header_size != kKxHeaderSize) return false;
  if (header.sample_rate < kKxMinRate || header.sample_rate > kKxMaxRate) return false;
  if (header.channels == 0 || header.channels > max_channels) return false;
  // Multiplied in 64 bits, as the 32-bit product could wrap to a small size. For 16-bit stereo,
  // 2^30 frames make 2^32 bytes and are refused; one frame fewer passes.
  const std::uint64_t decoded_bytes =
      static_cast<std::uint64_t>(header.frame_count) * (bits_per_sample / 8) * header.channels;
  if (decoded_bytes > 0xFFFFFFFFu) return false;
  if (header.loop_flag != 0 && header.loop_start >= header.frame_count) return false;
  if (header.codec_id == kCodecHfAdpcm8 && header.code_width > kKxMaxCodeWidth) return false;
  return true;
}

// For ADPCM4, 5 samples fit in 3 bytes but not in 2. The HFADPCM8 bound is only a minimum, so
// passing it does not prove that the data is complete.
bool KxDataHoldsFrames(const KxHeader& header, std::uint64_t data_bytes) {
  const std::uint64_t samples = std::uint64_t{header.frame_count} * header.channels;
  switch (header.codec_id) {
    case kCodecPcm16:
      return samples * 2 <= data_bytes;
    case kCodecAdpcm4:
      return samples <= data_bytes * 2;
    case kCodecHfAdpcm8:
      return samples <= data_bytes * 8;
    default:
      return true;
  }
}

}  // namespace kve::wavelib

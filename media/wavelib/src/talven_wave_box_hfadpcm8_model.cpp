/*
 * Undoes two layers of coding: Huffman symbols from a bit buffer give one-byte ADPCM codes, and
 * each code then gives a 16-bit sample scaled by the gain. InitDecoder reads the tree once and
 * loads the first bits; FillCodes refills the buffer from the storage as Decode uses it up. The
 * storage position runs ahead of the decoder, whose real place is bit_position_ within the buffer,
 * so a reposition must seek, reload the buffer and set the channel states together.
 */
#include "media/wavelib/src/talven_wave_box_hfadpcm8_model.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/numeric/little_endian.h"
#include "media/wavelib/src/sample_scaling.h"

namespace kve::wavelib {
namespace {

constexpr std::uint32_t kCodeBufferBytes = CWaveBoxModel::kScratchBytes / 2;
// The bit buffer is refilled when fewer bits than this are left unread.
constexpr std::uint32_t kRefillBits = 256;
constexpr std::uint32_t kSkippedBytes = 8;

}  // namespace

bool CTalvenWaveBoxHFADPCM8Model::AcceptsHeader(const KxHeader& header,
                                                std::uint32_t bits_per_sample) {
  return header.codec_id == kCodecHfAdpcm8 &&
         IsPlayableKxHeader(header, kMaxChannels, bits_per_sample);
}

void CTalvenWaveBoxHFADPCM8Model::Close() {
  ReleaseDecoder();
  CTalvenWaveBoxModel::Close();
}

void CTalvenWaveBoxHFADPCM8Model::ReleaseDecoder() {
  codes_.reset();
  bits_.reset();
}

std::uint32_t CTalvenWaveBoxHFADPCM8Model::InitDecoder(double gain) {
  gain_ = gain;
  codes_.reset(new (std::nothrow) std::uint8_t[kCodeBufferBytes]);
  bits_.reset(new (std::nothrow) std::array<std::uint8_t, kBitBufferBytes>());
  if (!codes_ || !bits_) return kWaveOpenDecoderFailed;
  std::array<std::uint8_t, kSkippedBytes + kHuffmanTreeBytes> head{};
  // The storage is read in file order, first the skipped bytes and the tree, then the bit stream
  // in LoadBits, so no seek is needed between them.
  if (storage_->Read(head.data(), head.size()) != head.size()) return kWaveOpenTooShort;
  if (!ParseHuffmanTree(std::span(head).subspan<kSkippedBytes, kHuffmanTreeBytes>(), &tree_)) {
    return kWaveOpenRefused;
  }
  LoadBits();
  bit_position_ = 0;
  states_ = {};
  return 0;
}

void CTalvenWaveBoxHFADPCM8Model::LoadBits() {
  std::uint32_t got = storage_->Read(bits_->data(), kBitBufferBytes);
  // A failed read counts as zero bytes, so that the failure code is not taken for a length.
  valid_bytes_ = got == kStreamFailed ? 0 : got;
}

void CTalvenWaveBoxHFADPCM8Model::ResetDecoder() {
  states_ = {};
  // The tree read at the start is the one at this place of the file.
  storage_->Seek(kBitStreamOffset);
  LoadBits();
  bit_position_ = 0;
}

void CTalvenWaveBoxHFADPCM8Model::RepositionDecoderAtLoopStart() {
  states_ = header_.loop_states;
  // The loop position counts bits from the start of the bit stream: 21 means byte 2, bit 5. The
  // 64-bit sum is capped so that the cast cannot wrap.
  const std::uint64_t byte = kBitStreamOffset + header_.loop_bit_position / 8;
  storage_->Seek(static_cast<std::uint32_t>(std::min<std::uint64_t>(byte, 0xFFFFFFFFu)));
  LoadBits();
  bit_position_ = header_.loop_bit_position % 8;
}

std::uint32_t CTalvenWaveBoxHFADPCM8Model::FillCodes(std::uint8_t* destination,
                                                     std::uint32_t count) {
  bool read_short = false;
  std::uint8_t* bits = bits_->data();
  for (std::uint32_t i = 0; i < count; ++i) {
    // A refill moves the unread bytes to the front and reads behind them: with 40 valid bytes and
    // bit position 203, 117 bits are left, bytes 25 to 39 move and the position becomes 3. After a
    // short read this call tries no further refill and decodes what the buffer still holds.
    if (valid_bytes_ * 8 - bit_position_ < kRefillBits && !read_short) {
      const std::uint32_t first_unread = bit_position_ / 8;
      const std::uint32_t kept = valid_bytes_ - first_unread;
      std::memmove(bits, bits + first_unread, kept);
      std::uint32_t got = storage_->Read(bits + kept, kBitBufferBytes - kept);
      if (got == kStreamFailed) got = 0;
      read_short = got < kBitBufferBytes - kept;
      valid_bytes_ = kept + got;
      bit_position_ %= 8;
    }
    const std::int32_t code = DecodeHuffmanSymbol(std::span<const std::uint8_t>(bits, valid_bytes_),
                                                  bit_position_, tree_);
    if (code < 0) return i;
    destination[i] = static_cast<std::uint8_t>(code);
  }
  return count;
}

std::uint32_t CTalvenWaveBoxHFADPCM8Model::Decode(COutputStreamModel* output,
                                                  std::uint32_t frames) {
  if (!storage_ || !scratch_ || !codes_ || !bits_ || !output ||
      decoder_position_ >= header_.frame_count) {
    return 0;
  }
  const std::uint32_t channels = header_.channels;
  const std::uint32_t block_align = format_.block_align;
  const bool stereo = channels == 2;
  std::uint32_t remaining = std::min(frames, header_.frame_count - decoder_position_);
  const std::uint32_t chunk_limit = kCodeBufferBytes / channels;
  std::uint32_t produced = 0;
  while (remaining > 0) {
    const std::uint32_t count = std::min(remaining, chunk_limit);
    // The division drops an incomplete frame: 7 stereo codes give 3 frames.
    const std::uint32_t whole = FillCodes(codes_.get(), count * channels) / channels;
    for (std::uint32_t i = 0; i < whole * channels; ++i) {
      const std::int16_t sample =
          DecodeHfAdpcm8(codes_[i], states_[stereo ? (i & 1) : 0], header_.code_width);
      WriteU16Le(scratch_.get() + 2 * static_cast<std::size_t>(i),
                 static_cast<std::uint16_t>(ApplyGain16(sample, gain_)));
    }
    std::uint32_t taken = whole > 0 ? output->Write(scratch_.get(), whole * block_align) : 0;
    if (taken == kStreamFailed) taken = 0;
    // Only frames that the output took whole are counted, and they alone advance
    // decoder_position_.
    produced += taken / block_align;
    if (whole < count || taken < whole * block_align) break;
    remaining -= count;
  }
  decoder_position_ += produced;
  return produced;
}

}  // namespace kve::wavelib

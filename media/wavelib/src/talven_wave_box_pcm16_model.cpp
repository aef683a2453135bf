/*
 * Copies 16-bit frames from the storage through the scratch buffer to the output, applying the
 * gain in place. The codec keeps no state besides the storage's position, so a rewind or loop
 * restart is a seek to a frame's byte offset.
 */
#include "media/wavelib/src/talven_wave_box_pcm16_model.h"

#include <algorithm>

#include "foundation/numeric/little_endian.h"
#include "media/wavelib/src/sample_scaling.h"

namespace kve::wavelib {

bool CTalvenWaveBoxPCM16Model::AcceptsHeader(const KxHeader& header,
                                             std::uint32_t bits_per_sample) {
  return header.codec_id == kCodecPcm16 &&
         IsPlayableKxHeader(header, kMaxChannels, bits_per_sample);
}

std::uint32_t CTalvenWaveBoxPCM16Model::InitDecoder(double gain) {
  gain_ = gain;
  return 0;
}

void CTalvenWaveBoxPCM16Model::ResetDecoder() { storage_->Seek(header_.header_size); }

void CTalvenWaveBoxPCM16Model::RepositionDecoderAtLoopStart() {
  // With a 64-byte header and 4-byte stereo frames, loop start 1000 is at byte 64 + 4 * 1000 =
  // 4064.
  storage_->Seek(header_.header_size + format_.block_align * header_.loop_start);
}

std::uint32_t CTalvenWaveBoxPCM16Model::Decode(COutputStreamModel* output, std::uint32_t frames) {
  const std::uint32_t block_align = format_.block_align;
  if (!storage_ || !scratch_ || !output || decoder_position_ >= header_.frame_count) return 0;
  std::uint32_t bytes_left =
      std::min(frames, header_.frame_count - decoder_position_) * block_align;
  // Rounded down to whole frames, so no piece splits one: 12-byte frames give 1048572 bytes of the
  // 1048576.
  const std::uint32_t piece_limit = kScratchBytes / block_align * block_align;
  std::uint32_t produced = 0;
  while (bytes_left > 0) {
    const std::uint32_t piece = std::min(bytes_left, piece_limit);
    std::uint32_t got = storage_->Read(scratch_.get(), piece);
    if (got == kStreamFailed) got = 0;
    // Data may end inside a frame; the leftover bytes are dropped to keep the output aligned.
    const std::uint32_t whole = got - got % block_align;
    if (gain_ != 1.0) {
      for (std::uint32_t i = 0; i + 1 < whole; i += 2) {
        const auto sample = static_cast<std::int16_t>(ReadU16Le(scratch_.get() + i));
        WriteU16Le(scratch_.get() + i, static_cast<std::uint16_t>(ApplyGain16(sample, gain_)));
      }
    }
    std::uint32_t taken = whole > 0 ? output->Write(scratch_.get(), whole) : 0;
    if (taken == kStreamFailed) taken = 0;
    produced += taken / block_align;
    bytes_left -= piece;
    // A short read means the data ran out and a short write that the output is full; both end the
    // call.
    if (got < piece || taken < whole) break;
  }
  decoder_position_ += produced;
  return produced;
}

}  // namespace kve::wavelib

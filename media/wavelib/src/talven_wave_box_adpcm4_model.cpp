/*
 * Turns packed 4-bit codes into gain-scaled 16-bit samples, chunk by chunk: bytes go from the
 * storage into input_, DecodeCodes expands them into the scratch buffer, and Decode writes that to
 * the output. The next sample depends on the storage position, the channel states and the carried
 * sample together, so a reset or a jump to the loop start sets all three. The caller sets
 * decoder_position_ itself.
 */
#include "media/wavelib/src/talven_wave_box_adpcm4_model.h"

#include <algorithm>
#include <new>

#include "foundation/numeric/little_endian.h"
#include "media/wavelib/src/sample_scaling.h"

namespace kve::wavelib {
namespace {

// One input byte yields two 16-bit samples, four scratch bytes, so this holds the codes for a full
// scratch buffer.
constexpr std::uint32_t kInputBytes = (CWaveBoxModel::kScratchBytes + 2) / 4;

}  // namespace

bool CTalvenWaveBoxADPCM4Model::AcceptsHeader(const KxHeader& header,
                                              std::uint32_t bits_per_sample) {
  return header.codec_id == kCodecAdpcm4 &&
         IsPlayableKxHeader(header, kMaxChannels, bits_per_sample);
}

void CTalvenWaveBoxADPCM4Model::Close() {
  ReleaseDecoder();
  CTalvenWaveBoxModel::Close();
}

std::uint32_t CTalvenWaveBoxADPCM4Model::InitDecoder(double gain) {
  gain_ = gain;
  input_.reset(new (std::nothrow) std::uint8_t[kInputBytes]);
  if (!input_) return kWaveOpenDecoderFailed;
  // Nothing here seeks, so the storage must already stand at the first code.
  states_ = {};
  carried_ = 0;
  return 0;
}

void CTalvenWaveBoxADPCM4Model::ResetDecoder() {
  states_ = {};
  carried_ = 0;
  storage_->Seek(header_.header_size);
}

void CTalvenWaveBoxADPCM4Model::RepositionDecoderAtLoopStart() {
  states_ = header_.loop_states;
  carried_ = 0;
  const std::uint32_t loop_start = header_.loop_start;
  // Four output bytes match one code byte: mono loop start 5 gives 2 * 5 / 4 = 2, the byte that
  // holds samples 4 and 5.
  storage_->Seek(header_.header_size + format_.block_align * loop_start / 4);
  if (header_.channels == 1 && (loop_start & 1) != 0) {
    // The loop starts on the high nibble of a byte: its sample is handed out first.
    std::uint8_t byte = 0;
    if (storage_->Read(&byte, 1) == 1) {
      carried_sample_ = ApplyGain16(DecodeAdpcm4(byte >> 4, states_[0]), gain_);
      carried_ = 1;
    }
  }
}

void CTalvenWaveBoxADPCM4Model::DecodeCodes(std::uint32_t count) {
  const bool stereo = header_.channels == 2;
  std::uint8_t* out = scratch_.get();
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t byte = input_[i >> 1];
    const auto code = static_cast<std::uint8_t>((i & 1) ? byte >> 4 : byte & 0xF);
    // In stereo the nibble also picks the channel, low for the first and high for the second. The
    // gain is applied after decoding and does not enter the channel states.
    const std::int16_t sample = DecodeAdpcm4(code, states_[stereo ? (i & 1) : 0]);
    WriteU16Le(out + 2 * static_cast<std::size_t>(i),
               static_cast<std::uint16_t>(ApplyGain16(sample, gain_)));
  }
}

std::uint32_t CTalvenWaveBoxADPCM4Model::Decode(COutputStreamModel* output, std::uint32_t frames) {
  if (!storage_ || !scratch_ || !input_ || !output) return 0;
  const std::uint32_t channels = header_.channels;
  const std::uint32_t block_align = format_.block_align;
  const bool mono = channels == 1;
  std::uint32_t written = 0;
  if (carried_ != 0 && frames > 0) {
    std::uint8_t bytes[2];
    WriteU16Le(bytes, static_cast<std::uint16_t>(carried_sample_));
    if (output->Write(bytes, 2) != 2) return 0;
    carried_ = 0;
    written = 1;
    ++decoder_position_;
    --frames;
  }
  if (decoder_position_ >= header_.frame_count) return written;
  std::uint32_t remaining = std::min(frames, header_.frame_count - decoder_position_);
  // Rounding down to a multiple of 4 bytes makes a full mono chunk even, so only the last chunk
  // can be odd, and its extra sample still fits.
  const std::uint32_t chunk_limit = (kScratchBytes & ~3u) / block_align;
  while (remaining > 0) {
    std::uint32_t count = std::min(remaining, chunk_limit);
    // Whole bytes are decoded: a mono request of an odd count takes one more sample, kept.
    std::uint32_t extra = mono && (count & 1) ? 1 : 0;
    // A mono count of 5 becomes 6 codes in 2 * 6 / 4 = 3 bytes; a stereo frame takes one byte.
    const std::uint32_t bytes = block_align * (count + extra) / 4;
    std::uint32_t got = storage_->Read(input_.get(), bytes);
    if (got == kStreamFailed) got = 0;
    const bool short_read = got < bytes;
    if (short_read) {
      // Only the frames that were read whole are decoded.
      count = std::min(count, mono ? 2 * got : got);
      extra = 0;
    }
    DecodeCodes((count + extra) * channels);
    std::uint32_t taken = count > 0 ? output->Write(scratch_.get(), count * block_align) : 0;
    if (taken == kStreamFailed) taken = 0;
    const std::uint32_t frames_taken = taken / block_align;
    written += frames_taken;
    decoder_position_ += frames_taken;
    if (frames_taken < count || short_read) break;
    // At the end of the sound the extra sample lies past the frame count and is dropped.
    if (extra != 0 && decoder_position_ < header_.frame_count) {
      carried_sample_ = static_cast<std::int16_t>(ReadU16Le(scratch_.get() + 2 * count));
      carried_ = 1;
    }
    remaining -= count;
  }
  return written;
}

}  // namespace kve::wavelib

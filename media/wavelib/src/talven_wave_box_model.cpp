/*
 * Opens a "kx  " sound in a fixed order: the header is read and checked into a local copy first,
 * then TakeHeader closes the old sound and installs the new header, and after that the storage
 * goes in and the decoder starts. Open itself changes no member before TakeHeader, so a header
 * refused on the way does not cost the box the sound it had. The loop count and tick are separate
 * relaxed atomics, so a reader may see one updated before the other.
 */
#include "media/wavelib/src/talven_wave_box_model.h"

#include <array>

#include "media/wavelib/src/adpcm_codecs.h"
#include "platform/system/time.h"

namespace kve::wavelib {

void CTalvenWaveBoxModel::Close() {
  storage_.reset();
  open_ = 0;
  CWaveBoxModel::Close();
}

std::uint32_t CTalvenWaveBoxModel::ReadHeader(CStorageModel* storage, KxHeader* header) {
  std::array<std::uint8_t, kKxHeaderSize> bytes{};
  if (!storage || storage->GetReadable() < kKxHeaderSize ||
      storage->Read(bytes.data(), kKxHeaderSize) != kKxHeaderSize) {
    return kWaveOpenTooShort;
  }
  *header = ParseKxHeader(bytes);
  if (header->magic != kKxMagic) return kWaveOpenBadMagic;
  // A state from the file must not take the decoder's step out of its range.
  for (AdpcmChannelState& state : header->loop_states) state = LimitChannelState(state);
  return 0;
}

std::uint32_t CTalvenWaveBoxModel::BitsPerSample(const KxHeader& header,
                                                 const std::uint32_t* use_24_bit) {
  return header.codec_id == kCodecOggVorbis && use_24_bit && *use_24_bit != 0 ? 24 : 16;
}

void CTalvenWaveBoxModel::TakeHeader(const KxHeader& header, std::uint32_t bits_per_sample) {
  Close();
  header_ = header;
  // A 24-bit stereo sound gets 24 / 8 * 2 = 6 bytes a frame.
  format_ = {header.sample_rate, bits_per_sample, header.channels,
             bits_per_sample / 8 * header.channels};
  reader_position_ = 0;
  decoder_position_ = 0;
  ClearLoopCount();
}

std::uint32_t CTalvenWaveBoxModel::Open(std::unique_ptr<CStorageModel> storage, double gain,
                                        const std::uint32_t* use_24_bit) {
  KxHeader header;
  if (std::uint32_t code = ReadHeader(storage.get(), &header); code != 0) return code;
  const std::uint32_t bits = BitsPerSample(header, use_24_bit);
  if (!AcceptsHeader(header, bits)) return kWaveOpenRefused;
  // A frame count the data cannot hold is a damaged sound, refused before anything is sized by it.
  if (!KxDataHoldsFrames(header, storage->GetReadable())) return kWaveOpenRefused;
  // Must come before the storage is taken: TakeHeader calls Close, which deletes whatever storage_
  // holds.
  TakeHeader(header, bits);
  storage_ = std::move(storage);
  return FinishOpen([&] { return InitDecoder(gain); });
}

// The stored states and bit position describe the decoder at the file's own loop start, so they
// are cleared together with it; frame 0 starts from zeroed ones.
void CTalvenWaveBoxModel::SetLoop(std::uint32_t flag) {
  header_.loop_flag = flag;
  header_.loop_start = 0;
  header_.loop_states = {};
  header_.loop_bit_position = 0;
}

std::int32_t CTalvenWaveBoxModel::FadeIn(std::uint32_t) {
  return open_ ? kFadeInNotSupported : kFadeInNotOpen;
}

void CTalvenWaveBoxModel::CountLoopRestart() {
  loop_count_.fetch_add(1, std::memory_order_relaxed);
  // The tick lies ahead of the call: a restart decoded at 10000 ms is stored as 14000.
  loop_tick_.store(platform::GetTickMilliseconds() + kLoopRestartLeadMs, std::memory_order_relaxed);
}

void CTalvenWaveBoxModel::ClearLoopCount() {
  loop_count_.store(0, std::memory_order_relaxed);
  loop_tick_.store(0, std::memory_order_relaxed);
}

}  // namespace kve::wavelib

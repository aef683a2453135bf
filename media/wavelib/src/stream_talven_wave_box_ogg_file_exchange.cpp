/*
 * Plays two Ogg Vorbis streams through a model made for one, by pointing its vorbis_ and header_
 * at the current part. OpenPair checks and takes both parts, opens both decoders and only then
 * starts the feeder, whose call to OnLoopRestart at a part's end makes the switch. Reader and
 * decoder positions count from the start of a part, not of the pair, so they return to 0 when the
 * part changes.
 */
#include "media/wavelib/src/stream_talven_wave_box_ogg_file_exchange.h"

#include <algorithm>
#include <limits>

namespace kve::wavelib {

CStreamTalvenWaveBoxOGGFileExchange::~CStreamTalvenWaveBoxOGGFileExchange() { Close(); }

std::uint32_t CStreamTalvenWaveBoxOGGFileExchange::Open(std::unique_ptr<CStorageModel>, double,
                                                        const std::uint32_t*) {
  return kWaveOpenDecoderFailed;
}

std::uint32_t CStreamTalvenWaveBoxOGGFileExchange::InitDecoder(double) {
  return kWaveOpenDecoderFailed;
}

std::uint32_t CStreamTalvenWaveBoxOGGFileExchange::OpenPair(
    std::unique_ptr<CStorageModel> introduction, std::unique_ptr<CStorageModel> loop, double gain,
    const std::uint32_t* use_24_bit) {
  std::array<KxHeader, 2> headers;
  std::array<CStorageModel*, 2> storages = {introduction.get(), loop.get()};
  for (std::uint32_t part = 0; part < 2; ++part) {
    if (std::uint32_t code = ReadHeader(storages[part], &headers[part]); code != 0) return code;
    if (!AcceptsHeader(headers[part], BitsPerSample(headers[part], use_24_bit))) {
      return kWaveOpenRefused;
    }
  }
  if (headers[kLoopPart].channels != headers[kIntroduction].channels) return kWaveOpenRefused;
  TakeHeader(headers[kIntroduction], BitsPerSample(headers[kIntroduction], use_24_bit));
  parts_[kIntroduction].storage = std::move(introduction);
  parts_[kIntroduction].header = headers[kIntroduction];
  parts_[kLoopPart].storage = std::move(loop);
  parts_[kLoopPart].header = headers[kLoopPart];
  return FinishOpen([&] { return OpenBothDecoders(gain); });
}

std::uint32_t CStreamTalvenWaveBoxOGGFileExchange::OpenBothDecoders(double gain) {
  gain_ = gain;
  for (std::uint32_t part : {kLoopPart, kIntroduction}) {
    if (std::uint32_t code =
            OpenVorbis(&parts_[part].vorbis, parts_[part].storage.get(), parts_[part].header);
        code != 0) {
      return code;
    }
  }
  // The feeder decodes whichever part is current, so the introduction must be selected before
  // Start.
  SwitchTo(kIntroduction);
  stream_ctrl_ =
      std::make_unique<CWaveStreamCtrl>(this, this, header_.sample_rate, format_.block_align);
  CInputStreamModel* ring = stream_ctrl_->Start();
  if (!ring) return kWaveOpenDecoderFailed;
  data_stream_ = ring;
  return 0;
}

void CStreamTalvenWaveBoxOGGFileExchange::SwitchTo(std::uint32_t part) {
  current_ = part;
  vorbis_ = &parts_[part].vorbis;
  header_ = parts_[part].header;
}

std::uint32_t CStreamTalvenWaveBoxOGGFileExchange::GetLength() {
  // Summed in 64 bits and capped: 3,000,000,000 and 2,000,000,000 frames give 4,294,967,295, where
  // a 32-bit sum would wrap to 705,032,704.
  const std::uint64_t frames =
      static_cast<std::uint64_t>(parts_[kIntroduction].header.frame_count) +
      parts_[kLoopPart].header.frame_count;
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(frames, std::numeric_limits<std::uint32_t>::max()));
}

void CStreamTalvenWaveBoxOGGFileExchange::Close() {
  stream_ctrl_.reset();
  for (std::uint32_t part : {kLoopPart, kIntroduction}) {
    SwitchTo(part);
    parts_[part].vorbis.Clear();
    parts_[part].storage.reset();
  }
  CTalvenWaveBoxOGGModel::Close();
}

std::uint32_t CStreamTalvenWaveBoxOGGFileExchange::GetLoopFlag() {
  // The flag reads 1 during the introduction so that its end is treated as a loop point and
  // reaches OnLoopRestart, even when the loop part is not to repeat.
  return current_ == kIntroduction ? 1 : loop_flag_;
}

void CStreamTalvenWaveBoxOGGFileExchange::GoToLoopStart() {
  if (current_ == kLoopPart) reader_position_ = 0;
}

void CStreamTalvenWaveBoxOGGFileExchange::Rewind() {
  BoxLockHolder hold(lock_);
  reader_position_ = 0;
  decoder_position_ = 0;
  ClearLoopCount();
  if (!stream_ctrl_) return;
  // Both parts go back to frame 0, since OnLoopRestart enters the loop part without a seek. The
  // introduction comes last, so that it is the current part when the feeder restarts.
  SwitchTo(kLoopPart);
  vorbis_->PcmSeek(0);
  SwitchTo(kIntroduction);
  vorbis_->PcmSeek(0);
  stream_ctrl_->Restart();
}

void CStreamTalvenWaveBoxOGGFileExchange::OnLoopRestart() {
  decoder_position_ = 0;
  if (current_ == kIntroduction) {
    // Entering the loop part is not a repeat, so it is not counted.
    SwitchTo(kLoopPart);
    return;
  }
  CountLoopRestart();
  vorbis_->PcmSeek(0);
}

}  // namespace kve::wavelib

// The streamed boxes: the sound is decoded while it plays, by the box's feeder into a ring
// buffer that the reads take from. The file stays the decoder's source. A rewind sends the
// decoder back to the first frame and refills the ring; at the end of a looping sound the feeder
// has the box reposition its decoder at the loop start, counting the restart.
#pragma once

#include <cstdint>
#include <memory>

#include "media/wavelib/src/talven_wave_box_adpcm4_model.h"
#include "media/wavelib/src/talven_wave_box_hfadpcm8_model.h"
#include "media/wavelib/src/talven_wave_box_ogg_model.h"
#include "media/wavelib/src/talven_wave_box_pcm16_model.h"
#include "media/wavelib/src/wave_stream_ctrl.h"

namespace kve::wavelib {

template <class CodecModel>
class CStreamTalvenWaveBox final : public CodecModel, public CWaveStreamCtrlEventListener {
 public:
  CStreamTalvenWaveBox() = default;
  // The feeder stops before the box goes, since it decodes through it.
  ~CStreamTalvenWaveBox() override { Close(); }

  // Stops and deletes the feeder, then closes the decoder.
  void Close() override {
    stream_ctrl_.reset();
    CodecModel::Close();
  }

  // The feeder has already gone on at the loop start: only the reader's count follows.
  void GoToLoopStart() override { this->reader_position_ = this->header_.loop_start; }

  void Rewind() override {
    BoxLockHolder hold(this->lock_);
    this->reader_position_ = this->decoder_position_ = 0;
    if (!stream_ctrl_) return;
    this->ResetDecoder();
    stream_ctrl_->Restart();
  }

  void OnLoopRestart() override {
    this->CountLoopRestart();
    this->decoder_position_ = this->header_.loop_start;
    this->RepositionDecoderAtLoopStart();
  }

  // The feeder's state, for tests that wait for it.
  bool IsFeeding() { return stream_ctrl_ && stream_ctrl_->IsFeeding(); }

 protected:
  std::uint32_t InitDecoder(double gain) override {
    if (std::uint32_t code = CodecModel::InitDecoder(gain); code != 0) return code;
    stream_ctrl_ = std::make_unique<CWaveStreamCtrl>(this, this, this->header_.sample_rate,
                                                     this->format_.block_align);
    CInputStreamModel* ring = stream_ctrl_->Start();
    if (!ring) return kWaveOpenDecoderFailed;
    this->data_stream_ = ring;
    return 0;
  }

 private:
  std::unique_ptr<CWaveStreamCtrl> stream_ctrl_;
};

using CStreamTalvenWaveBoxADPCM4 = CStreamTalvenWaveBox<CTalvenWaveBoxADPCM4Model>;
using CStreamTalvenWaveBoxPCM16 = CStreamTalvenWaveBox<CTalvenWaveBoxPCM16Model>;
using CStreamTalvenWaveBoxHFADPCM8 = CStreamTalvenWaveBox<CTalvenWaveBoxHFADPCM8Model>;
using CStreamTalvenWaveBoxOGG = CStreamTalvenWaveBox<CTalvenWaveBoxOGGModel>;

}  // namespace kve::wavelib

// CTalvenWaveBoxPCM16Model: "kx  " sounds stored as interleaved 16-bit PCM (codec id 1), scaled
// by the box's gain as they are decoded.
#pragma once

#include "media/wavelib/src/talven_wave_box_model.h"

namespace kve::wavelib {

class CTalvenWaveBoxPCM16Model : public CTalvenWaveBoxModel {
 public:
  static constexpr std::uint32_t kMaxChannels = 8;

  std::uint32_t Decode(COutputStreamModel* output, std::uint32_t frames) override;

 protected:
  bool AcceptsHeader(const KxHeader& header, std::uint32_t bits_per_sample) override;
  std::uint32_t InitDecoder(double gain) override;
  void ResetDecoder() override;
  void RepositionDecoderAtLoopStart() override;
};

}  // namespace kve::wavelib

// CTalvenWaveBoxADPCM4Model: "kx  " sounds stored as 4-bit Yamaha ADPCM (codec id 0), one code per
// sample, two per byte with the low nibble first, interleaved by channel. A mono request that
// ends inside a byte keeps the byte's second sample as the carried sample, which the next request
// hands out first, so that reads of any length join without a gap.
#pragma once

#include <array>
#include <memory>

#include "media/wavelib/src/adpcm_codecs.h"
#include "media/wavelib/src/talven_wave_box_model.h"

namespace kve::wavelib {

class CTalvenWaveBoxADPCM4Model : public CTalvenWaveBoxModel {
 public:
  static constexpr std::uint32_t kMaxChannels = 2;

  // Frees the input buffer.
  void Close() override;
  std::uint32_t Decode(COutputStreamModel* output, std::uint32_t frames) override;

 protected:
  bool AcceptsHeader(const KxHeader& header, std::uint32_t bits_per_sample) override;
  std::uint32_t InitDecoder(double gain) override;
  void ReleaseDecoder() override { input_.reset(); }
  void ResetDecoder() override;
  void RepositionDecoderAtLoopStart() override;

 private:
  // Decodes the codes of count samples from the input buffer into the scratch buffer, scaled.
  void DecodeCodes(std::uint32_t count);

  std::unique_ptr<std::uint8_t[]> input_;
  std::array<AdpcmChannelState, 2> states_{};
  std::int16_t carried_sample_ = 0;
  std::uint32_t carried_ = 0;
};

}  // namespace kve::wavelib

// CTalvenWaveBoxOGGModel: "kx  " sounds whose data is an Ogg Vorbis stream (codec id 3), decoded
// through vorbisfile over the box's storage, with stream offsets counted from the end of the
// header. The float samples become 16-bit or 24-bit PCM scaled by the gain, and the Vorbis
// channel order becomes the output's (front left, front right, centre, low frequency, back left,
// back right, side left, side right).
#pragma once

#include <array>
#include <cstdint>

#include "media/wavelib/src/talven_wave_box_model.h"
#include "platform/audio/ogg_vorbis.h"

namespace kve::wavelib {

// One decoded Vorbis sample as PCM of 16 or 24 bits: trunc(v * full scale * gain), limited.
std::int32_t VorbisSampleToPcm(float value, double gain, std::uint32_t bits_per_sample);

// The output position of each Vorbis channel, for 1 to 8 channels.
const std::array<std::uint8_t, 8>& VorbisChannelMap(std::uint32_t channels);

class CTalvenWaveBoxOGGModel : public CTalvenWaveBoxModel {
 public:
  static constexpr std::uint32_t kMaxChannels = 8;

  // Clears the active vorbisfile state.
  void Close() override;
  // Reads past gaps in the stream; ends at the stream's end, at a failure, or at a chained link
  // whose channel count differs from the output's.
  std::uint32_t Decode(COutputStreamModel* output, std::uint32_t frames) override;

 protected:
  CTalvenWaveBoxOGGModel() : vorbis_(&own_vorbis_) {}

  bool AcceptsHeader(const KxHeader& header, std::uint32_t bits_per_sample) override;
  std::uint32_t InitDecoder(double gain) override;
  void ReleaseDecoder() override { vorbis_->Clear(); }
  void ResetDecoder() override { vorbis_->PcmSeek(0); }
  void RepositionDecoderAtLoopStart() override { vorbis_->PcmSeek(header_.loop_start); }

  // Opens a vorbisfile state on a storage positioned after its header and takes the channel map
  // of the header: kWaveOpenDecoderFailed when vorbisfile refuses the stream or its channel
  // count is not the header's.
  std::uint32_t OpenVorbis(platform::VorbisFile* file, CStorageModel* storage,
                           const KxHeader& header);

  // The state that decodes: the box's own, or one part's of the pair box.
  platform::VorbisFile* vorbis_;

 private:
  platform::VorbisFile own_vorbis_;
  const std::array<std::uint8_t, 8>* channel_map_ = nullptr;
};

}  // namespace kve::wavelib

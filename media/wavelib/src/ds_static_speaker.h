// CDSStaticSpeaker: a whole sound in one buffer that plays once. At speed 1.0 the sound is copied
// in unchanged; at another speed it is time-stretched at its pitch: 30 ms segments of the source
// are taken at the speed's pace, and each segment's first 5 ms are cross-faded from where the
// previous segment's source went on.
#pragma once

#include <cstdint>

#include "media/wavelib/src/ds_speaker_model.h"

namespace kve::wavelib {

class CDSStaticSpeaker final : public CDSSpeakerModel {
 public:
  CDSStaticSpeaker() = default;
  ~CDSStaticSpeaker() override = default;

 protected:
  // Refuses a speed that is not finite and above 0, and a stretched sound that does not fit in
  // 32 bits.
  bool BuildFormat() override;
  // The stretch answers kSpeakerBufferFailed when its blocks cannot be had.
  std::uint32_t Fill() override;
  bool PlaysLooping() override { return false; }

 private:
  std::uint32_t FillStretched();

  std::uint32_t output_frames_ = 0;
};

// Cross-fades the first 5 ms of n frames from old into fresh, writing to destination, and copies
// the rest from fresh; samples of sample_bytes (2 or 3) bytes, little-endian.
void SeamBlend(const std::uint8_t* old, const std::uint8_t* fresh, std::uint8_t* destination,
               std::uint32_t frames, std::uint32_t channels, std::uint32_t sample_rate,
               std::uint32_t sample_bytes);

}  // namespace kve::wavelib

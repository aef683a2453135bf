/*
 * Builds a whole sound in one buffer, either copied as it is or time-stretched by overlapping
 * segments. BuildFormat sizes the buffer from the source length and speed_, and Fill then picks
 * the plain copy or FillStretched by the same test on speed_. The stretch is put together in
 * ordinary memory, with SeamBlend smoothing the joins, and copied to the sound buffer at the end.
 */
#include "media/wavelib/src/ds_static_speaker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "media/wavelib/src/sample_scaling.h"

namespace kve::wavelib {
namespace {

constexpr double kSegmentSeconds = 0.03;
constexpr double kSeamSeconds = 0.005;

}  // namespace

void SeamBlend(const std::uint8_t* old, const std::uint8_t* fresh, std::uint8_t* destination,
               std::uint32_t frames, std::uint32_t channels, std::uint32_t sample_rate,
               std::uint32_t sample_bytes) {
  const auto seam = static_cast<std::uint32_t>(sample_rate * kSeamSeconds);
  // Counts samples, not frames: at 44100 Hz the seam is 220 frames, so stereo blends 440 samples.
  // With fewer frames than the seam the fade is cut short and does not reach the fresh sound
  // fully.
  const std::uint32_t blended = std::min(seam, frames) * channels;
  const double span = static_cast<double>(channels) * (seam - 1);
  const std::int32_t low = sample_bytes == 2 ? kSample16Min : kSample24Min;
  const std::int32_t high = sample_bytes == 2 ? kSample16Max : kSample24Max;
  for (std::uint32_t i = 0; i < blended; ++i) {
    // The weight passes 1 towards the seam's end; the limit keeps the sample in range.
    const double w = i / span;
    const double value = LoadPcmSample(old + i * sample_bytes, sample_bytes) * (1 - w) +
                         LoadPcmSample(fresh + i * sample_bytes, sample_bytes) * w;
    StorePcmSample(destination + i * sample_bytes, sample_bytes,
                   TruncateToSample(value, low, high));
  }
  const std::size_t rest = static_cast<std::size_t>(frames) * channels - blended;
  std::memcpy(destination + blended * sample_bytes, fresh + blended * sample_bytes,
              rest * sample_bytes);
}

bool CDSStaticSpeaker::BuildFormat() {
  buffer_format_ = {format_.sample_rate, format_.bits_per_sample, format_.channels,
                    SpeakerChannelMask(format_.channels)};
  const std::uint32_t length = GetSourceLength();
  // Stays the source's length even when the sound is stretched, because FillStretched reads it as
  // the input length.
  buffer_frames_ = length;
  std::uint64_t frames = length;
  if (speed_ != 1.0) {
    if (!std::isfinite(speed_) || !(speed_ > 0)) return false;
    const auto segment = static_cast<std::uint64_t>(format_.sample_rate * kSegmentSeconds);
    const double stretched = std::trunc(length / speed_ + 0.9);
    // Tested before the cast, since a tiny speed can make the quotient infinite or too large to
    // convert.
    if (segment == 0 || !(stretched < 4294967296.0)) return false;
    frames = static_cast<std::uint64_t>(stretched);
    // Goes to the next whole segment, adding one even to an exact multiple. At 48000 Hz a segment
    // is 1440 frames, so 48000 frames at speed 2.0 become 24000 and then 24480.
    frames = frames - frames % segment + segment;
  }
  const std::uint64_t bytes = frames * format_.block_align;
  if (bytes == 0 || bytes > 0xFFFFFFFFu) return false;
  output_frames_ = static_cast<std::uint32_t>(frames);
  buffer_bytes_ = static_cast<std::uint32_t>(bytes);
  return true;
}

std::uint32_t CDSStaticSpeaker::Fill() {
  return speed_ == 1.0 ? CDSSpeakerModel::Fill() : FillStretched();
}

std::uint32_t CDSStaticSpeaker::FillStretched() {
  const std::uint32_t block_align = format_.block_align;
  const std::uint32_t length = buffer_frames_;
  std::vector<std::uint8_t> input;
  std::vector<std::uint8_t> output;
  try {
    input.resize(static_cast<std::size_t>(length) * block_align);
    // resize fills with zeros, so whatever the loop does not reach plays as silence.
    output.resize(buffer_bytes_);
  } catch (const std::bad_alloc&) {
    return kSpeakerBufferFailed;
  }
  source_->Read(input.data(), length);
  const auto segment = static_cast<std::int64_t>(format_.sample_rate * kSegmentSeconds);
  const std::int64_t segment_bytes = segment * block_align;
  // The source bytes skipped after each segment, or stepped back over at speeds below 1. With
  // 1440-frame segments, speed 1.5 gives 720 frames, so 2160 frames of source make 1440 of output;
  // speed 0.5 gives -720.
  const std::int64_t shift =
      static_cast<std::int64_t>(std::trunc(segment * speed_ - segment)) * block_align;
  const auto total = static_cast<std::int64_t>(input.size());
  const auto output_total = static_cast<std::int64_t>(output.size());
  std::int64_t in = 0;
  std::int64_t out = 0;
  while (out < output_total && in >= 0 && in < total) {
    // Where the previous segment's source went on: the new segment fades in from it.
    const std::int64_t continued = in - shift;
    const std::int64_t take = std::min({total - in, segment_bytes, output_total - out});
    if (continued >= 0 && continued < total) {
      // Below speed 1 the old sound lies ahead of the new and may end first; the blend stops there
      // and the rest is copied from the new segment alone.
      const std::int64_t blended = std::min(total - continued, take);
      SeamBlend(input.data() + continued, input.data() + in, output.data() + out,
                static_cast<std::uint32_t>(blended / block_align), format_.channels,
                format_.sample_rate, bytes_per_sample_);
      std::memcpy(output.data() + out + blended, input.data() + in + blended,
                  static_cast<std::size_t>(take - blended));
    } else {
      std::memcpy(output.data() + out, input.data() + in, static_cast<std::size_t>(take));
    }
    out += take;
    in += take + shift;
    // The previous segment had reached the source's end. Without this, a speed below 1 would step
    // back and repeat the tail until the output was full.
    if (continued >= total) break;
  }
  platform::AudioLockRegions regions;
  if (!buffer_->Lock(0, buffer_bytes_, &regions)) return kSpeakerLockFailed;
  std::memcpy(regions.first, output.data(), regions.first_bytes);
  buffer_->Unlock(regions);
  return 0;
}

}  // namespace kve::wavelib

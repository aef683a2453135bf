/*
 * Shifts each row of an image sideways by its own sine offset. A parallel call hands bands to
 * WaveBand, which calls SineWaveDistort again without the flag; that serial path checks the
 * images, works out one offset per row and passes it to the scalar or SSE2 row kernel.
 */
#include "graphics/filters/sine_wave.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "graphics/band_job.h"

namespace kve {
namespace {

struct WaveParameters {
  std::uint32_t period;
  std::int32_t amplitude;
};

std::uint32_t WaveBand(void* context) {
  auto* job = static_cast<BandJob*>(context);
  std::uint32_t first_row_phase = 0;
  const ImageDescriptor* band = FetchNextBand(&first_row_phase, sizeof first_row_phase, job);
  if (band == nullptr) return 0;
  const auto& p = *static_cast<const WaveParameters*>(job->parameters);
  // The band's own starting phase keeps the wave continuous across bands.
  SineWaveDistort(band[0], band[1], p.period, static_cast<std::int32_t>(first_row_phase),
                  p.amplitude, false);
  return 1;
}

// The 16.16 offset of a row.
std::int64_t SineWaveRowOffset(std::uint32_t period, std::int32_t row_phase, std::int32_t amplitude,
                               std::uint32_t source_width, std::uint32_t destination_width) {
  // Half the width difference in 16.16: source 100 and destination 60 give 40 x 32768, or 20
  // pixels.
  const std::int64_t base = (std::int64_t{source_width} - std::int64_t{destination_width}) * 32768;
  if (period == 0) return base;
  const double k = 2.0 * std::numbers::pi / static_cast<double>(period);
  const double wave = std::sin(static_cast<double>(row_phase) * k) *
                      (static_cast<double>(source_width) * static_cast<double>(amplitude));
  const double clamped = std::clamp(std::trunc(wave), double{INT32_MIN}, double{INT32_MAX});
  // The halving makes the peak shift half the amplitude's fraction: width 100 and amplitude 65536
  // peak at 6553600, halved to 50 pixels. The clamp before it keeps the conversion to an integer
  // in range.
  return (static_cast<std::int64_t>(clamped) >> 1) + base;
}

}  // namespace

void SineWaveDistort(const ImageDescriptor& destination, const ImageDescriptor& source,
                     std::uint32_t period, std::int32_t phase, std::int32_t amplitude,
                     bool parallel, KernelForm form) {
  if (parallel) {
    const ImageDescriptor inputs[2] = {destination, source};
    const WaveParameters parameters{period, amplitude};
    const auto start = static_cast<std::uint32_t>(phase);
    // When this returns false, the whole image is processed below in this call.
    if (RunBandParallel(WaveBand, inputs, 2, destination, kBandTableStart, &start, &parameters,
                        kSplitRows)) {
      return;
    }
  }
  if (destination.format != source.format) return;
  if (destination.format != kPixel24 && destination.format != kPixel32) return;
  if (destination.pixels == nullptr || source.pixels == nullptr) return;
  const SineWaveRow row = form == KernelForm::kScalar ? ScalarSineWaveRow() : Sse2SineWaveRow();
  const std::uint32_t rows = std::min(destination.height, source.height);
  for (std::uint32_t y = 0; y < rows; ++y) {
    // Added as unsigned so that a phase near the top of the range wraps instead of overflowing a
    // signed value.
    const auto row_phase = static_cast<std::int32_t>(static_cast<std::uint32_t>(phase) + y);
    row(destination.Row(y), source.Row(y), destination.width, source.width,
        SineWaveRowOffset(period, row_phase, amplitude, source.width, destination.width));
  }
}

}  // namespace kve

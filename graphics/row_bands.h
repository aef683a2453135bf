// Row bands for operations whose every destination row is a function of its row number in the
// whole call: each band runs the operation's row kernel on its own rows, told the row of the
// whole destination that its first row is, so a band computes exactly what the whole call
// computes for those rows.
#pragma once

#include <cstdint>

#include "graphics/band_job.h"

namespace kve {

// Run is a record with `destination` (the whole destination) and `first_row` (0); each band gets
// a copy with both set to its own. true when the bands have run, false when nothing was split.
template <typename Run>
bool RunRowBands(void (*kernel)(const Run&), const Run& run) {
  struct Parameters {
    const Run* run;
    void (*kernel)(const Run&);
  };
  const Parameters parameters{&run, kernel};
  const std::uint32_t start = 0;
  const BandCallback band = [](void* job_pointer) -> std::uint32_t {
    auto* job = static_cast<BandJob*>(job_pointer);
    const auto& p = *static_cast<const Parameters*>(job->parameters);
    std::uint32_t first_row = 0;
    const ImageDescriptor* descriptors = FetchNextBand(&first_row, sizeof first_row, job);
    if (descriptors == nullptr) return 0;
    Run own = *p.run;
    own.destination = descriptors[0];
    own.first_row = first_row;
    p.kernel(own);
    return 1;
  };
  return RunBandParallel(band, &run.destination, 1, run.destination, kBandTableStart, &start,
                         &parameters, kSplitRows) != 0;
}

}  // namespace kve

// The sine wave: every row of an image shifted sideways by a sine of its row number, with
// sub-pixel steps, centred on a destination that may be wider or narrower than the source.
#pragma once

#include <cstdint>

#include "graphics/image_descriptor.h"
#include "graphics/kernels/kernel_form.h"

namespace kve {

// Equal formats 1 or 2 (else nothing). Row y of min(both heights) is shifted by the 16.16 offset
// (trunc(sin((phase + y) x 2 pi / period) x source width x amplitude) >> 1) + ((source width -
// destination width) << 15), amplitude being a 16.16 fraction of the source width; each
// destination pixel mixes the two source pixels at the offset by its 1/16 fraction, pixels
// beyond the source's ends counting as 0. Period 0 leaves the rows unshifted (centred). phase + y
// is formed in integers and the sine in double precision once per row, so row bands give the
// unbanded pixels. With the parallel flag the rows are split into bands.
void SineWaveDistort(const ImageDescriptor& destination, const ImageDescriptor& source,
                     std::uint32_t period, std::int32_t phase, std::int32_t amplitude,
                     bool parallel, KernelForm form = KernelForm::kSse2);

// The row kernel behind it, in both forms: destination_width pixels from a source row of
// source_width pixels at the 16.16 offset.
using SineWaveRow = void (*)(std::uint8_t* destination, const std::uint8_t* source,
                             std::uint32_t destination_width, std::uint32_t source_width,
                             std::int64_t offset);
SineWaveRow ScalarSineWaveRow();
SineWaveRow Sse2SineWaveRow();

}  // namespace kve

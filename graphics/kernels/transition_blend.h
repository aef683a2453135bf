// The grey-mask transition between two 24-bit images: a mask byte, a level and a softness
// shift give each pixel a weight that decides how much of the source shows over the
// destination (level 0 all of it, 256 none). The per-pixel work of the masked transfer.
#pragma once

#include <cstdint>

#include "graphics/image_descriptor.h"
#include "graphics/kernels/kernel_form.h"

namespace kve {

// Over the area the three images share. Shift below 8: the linear weight
// w = (m << shift) + 256 - ((1 << shift) + 1) x level. Shift 8 and above: w = m + 2 (128 - level)
// through the banded weight of k = shift & 7, a triangle wave that rises and falls 2k + 1 times
// over the value range. w <= 0 leaves the pixel, w >= 256 copies the source pixel (all four
// bytes), weights between move the colour bytes toward the source. Levels above 256 act as 256.
// 0; 1 the formats differ (only 24-bit images are drawn, and only through an 8-bit mask).
std::uint32_t TransitionBlendPlain(const ImageDescriptor& destination,
                                   const ImageDescriptor& source, const ImageDescriptor& mask,
                                   std::uint32_t shift, std::uint32_t level,
                                   KernelForm form = KernelForm::kSse2);
// As TransitionBlendPlain, with the source held back by a transparency (0 opaque, 256 and above
// draw nothing): no weight copies the source whole, the colour bytes move by the weight times
// (256 - transparency) / 256 and the fourth byte stays. Transparency 0 is TransitionBlendPlain.
std::uint32_t TransitionBlend(const ImageDescriptor& destination, const ImageDescriptor& source,
                              const ImageDescriptor& mask, std::uint32_t shift, std::uint32_t level,
                              std::uint32_t transparency, KernelForm form = KernelForm::kSse2);

// The row kernel behind them, in both forms. Each pixel's weight is w = (m << shift) + bias;
// w <= 0 leaves the pixel; w >= 256 with copy_full copies the source pixel; otherwise each
// colour byte d becomes d + ((((s - d) << 4) x factors[min(w, 256)]) >> 16).
using TransitionRow = void (*)(std::uint8_t* destination, const std::uint8_t* source,
                               const std::uint8_t* mask, std::uint32_t width, std::uint32_t shift,
                               std::int32_t bias, const std::uint16_t* factors, bool copy_full);
TransitionRow ScalarTransitionRow();
TransitionRow Sse2TransitionRow();

}  // namespace kve

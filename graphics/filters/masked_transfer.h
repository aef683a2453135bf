// The masked transfer: a source placed at (x, y) on a destination and blended through an 8-bit
// grey transition mask that lies either over the source or at the destination's origin.
#pragma once

#include <cstdint>

#include "graphics/image_descriptor.h"
#include "graphics/kernels/kernel_form.h"

namespace kve {

// Clips the source placed at (x, y) (either may be negative) to the destination, and with the
// mask-at-destination flag also to the mask at the destination's origin; without it the mask
// has the source's size and moves with it. Then TransitionBlend on the three clipped images
// with the shift, level and transparency. 7 mask not 8-bit; 8 the mask (over the source) of
// another width or height than the source; 3 level above 256; 4 nothing overlaps; else the
// code of TransitionBlend.
std::uint32_t MaskedTransfer(const ImageDescriptor& destination, std::int32_t x, std::int32_t y,
                             const ImageDescriptor& source, const ImageDescriptor& mask,
                             std::uint32_t shift, std::uint32_t level, std::uint32_t transparency,
                             bool mask_at_destination, KernelForm form = KernelForm::kSse2);

}  // namespace kve

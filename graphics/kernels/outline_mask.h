// The outline mask of a 32-bit image: an 8-bit ring around the image's shape, used to draw
// outlined text and pictures. The destination is 16 pixels wider and higher than the source;
// the source's pixel (x, y) corresponds to the destination's (x + 8, y + 8).
#pragma once

#include <cstdint>

#include "graphics/image_descriptor.h"
#include "graphics/kernels/kernel_form.h"

namespace kve {

// Each destination byte becomes min(255, the sum of the source alphas within a square of
// (2 width + 1) pixels around it), then the source's own shape is erased from it (compose op 7
// at level 256, band-parallel). 0; 26 outline width outside 1-3; 7 destination not 8-bit; 8 a
// zero-sized source, or a destination less than 15 pixels wider or higher than the source;
// 21 source not 32-bit. Nothing is written before every check has passed.
std::uint32_t DrawOutlineMask(const ImageDescriptor& destination, const ImageDescriptor& source,
                              std::uint32_t outline_width, KernelForm form = KernelForm::kSse2);

// The spreading pass behind it, in both forms: adds every source alpha, saturating, to the
// square of side 2 w + 1 around its place in the (cleared) destination.
using OutlineSpread = void (*)(const ImageDescriptor& destination, const ImageDescriptor& source,
                               std::uint32_t outline_width);
OutlineSpread ScalarOutlineSpread();
OutlineSpread Sse2OutlineSpread();

}  // namespace kve

// Mask transfers: a mask image put into the alpha of a 32-bit image, or two 8-bit masks
// multiplied. They work on the area the three images share at their top-left corners; the
// source may be the destination itself.
#pragma once

#include <cstdint>

#include "graphics/image_descriptor.h"
#include "graphics/kernels/kernel_form.h"

namespace kve {

// 32-bit destination, 32-bit mask whose alpha ma is weakened by the level (q = 256 - level):
// the source colour with alpha (ma x q) >> 8 from a 24-bit source, (sa x ma x q) >> 16 from a
// 32-bit one. 0; 10 destination not 32-bit; 9 source neither 24-bit nor 32-bit; 7 mask not
// 32-bit; 3 level above 256.
std::uint32_t ApplyMask32(const ImageDescriptor& destination, const ImageDescriptor& source,
                          const ImageDescriptor& mask, std::uint32_t level,
                          KernelForm form = KernelForm::kSse2);
// A 32-bit mask is ApplyMask32 at level 0. An 8-bit mask m: onto 32 bits the source colour with
// alpha m (24-bit source) or (sa x m) >> 8 (32-bit source); onto 8 bits from 8 bits
// ((m + 1) x s) >> 8. 0; 10 destination neither 32-bit nor 8-bit; 9 a source that destination
// does not take; 7 mask neither 32-bit nor 8-bit.
std::uint32_t ApplyMask(const ImageDescriptor& destination, const ImageDescriptor& source,
                        const ImageDescriptor& mask, KernelForm form = KernelForm::kSse2);

// The row kernels behind them, in both forms; value is q for the 32-bit masks.
using MaskTransferRow = void (*)(std::uint8_t* destination, const std::uint8_t* source,
                                 const std::uint8_t* mask, std::uint32_t width,
                                 std::uint32_t value);
struct MaskTransferRows {
  MaskTransferRow mask32_from_24;
  MaskTransferRow mask32_from_32;
  MaskTransferRow mask8_from_24;
  MaskTransferRow mask8_from_32;
  MaskTransferRow mask8_onto_8;
};
const MaskTransferRows& ScalarMaskTransferRows();
const MaskTransferRows& Sse2MaskTransferRows();

}  // namespace kve

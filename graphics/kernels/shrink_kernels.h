// Shrinking an image: the half-size reduction (each pixel the rounded average of a 2 x 2 block)
// and the zoom splat (every source pixel spread onto the four destination pixels around its
// place in an image shrunk about its middle, the brightness adding up).
#pragma once

#include <cstdint>

#include "graphics/image_descriptor.h"
#include "graphics/kernels/kernel_form.h"

namespace kve {

// Equal formats 1 or 2: min(destination width, source width / 2) by min(source height / 2,
// destination height) pixels, each byte avg(avg(top-left, bottom-left), avg(top-right,
// bottom-right)) with avg(p, q) = (p + q + 1) >> 1. An odd last source column or row is halved
// alone where the destination has room for it, and the corner of both is copied. Other formats
// do nothing.
void HalveImage(const ImageDescriptor& destination, const ImageDescriptor& source,
                KernelForm form = KernelForm::kSse2);

// Both 24-bit, of the same width and height, at least 2 x 2 (anything else does nothing), shrink
// values 0 to 65536 and a level up to 256 (else nothing). The destination is cleared, then each
// source pixel (i, j) lands at the 16.16 position (((sx x width) >> 1) - sx + i (65536 - sx),
// ((sy x height) >> 1) - sy + j (65536 - sy)) and its colour bytes, weighted by the 7-bit
// fractions and held back by the level, are added with saturation to the four pixels there.
void ZoomSplatImage(const ImageDescriptor& destination, const ImageDescriptor& source,
                    std::uint32_t shrink_x, std::uint32_t shrink_y, std::uint32_t level,
                    KernelForm form = KernelForm::kSse2);

// Where a source pixel lands: the top-left destination pixel and the four weights (0 to 128) of
// it, its right, lower and lower-right neighbours.
struct SplatPlace {
  std::uint32_t x;
  std::uint32_t y;
  std::uint32_t weights[4];
};
// The place of source pixel (i, j) of an image of the given size.
SplatPlace SplatPlaceOf(std::uint32_t i, std::uint32_t j, std::uint32_t width, std::uint32_t height,
                        std::uint32_t shrink_x, std::uint32_t shrink_y);

// The row kernels behind them, in both forms. halve writes count pixels from two source rows
// (the same row twice for a lone last row), and with extra one more from their last pixels.
// splat spreads the whole source with the factor rows (i x (256 - level)) >> 8, i = 0..128.
struct ShrinkRows {
  void (*halve)(std::uint8_t* destination, const std::uint8_t* top, const std::uint8_t* bottom,
                std::uint32_t count, bool extra);
  void (*splat)(const ImageDescriptor& destination, const ImageDescriptor& source,
                std::uint32_t shrink_x, std::uint32_t shrink_y, const std::uint16_t* factors);
};
const ShrinkRows& ScalarShrinkRows();
const ShrinkRows& Sse2ShrinkRows();

}  // namespace kve

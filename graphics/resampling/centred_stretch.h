// The centred stretches: a 32-bit image scaled by independent horizontal and vertical rates
// (16.16, 0x10000 = the source's own size) and placed centred in the destination, clipped to it.
// StretchCentredPoint samples the nearest pixel; StretchCentredFiltered chooses its filter from
// the rates: an area average when shrinking mildly (a rate in 0x8000..0xFFFF), a box average
// when shrinking strongly (a rate below 0x8000), bilinear interpolation when enlarging. The
// filters read the process-wide weight table, which BuildWeightTable fills once at start-up.
// Both stretches draw nothing unless both images have 4-byte pixels.
#pragma once

#include <cstdint>

#include "graphics/image_descriptor.h"
#include "graphics/kernels/kernel_form.h"

namespace kve {

// A filter's footprint in source pixels, 8.8 (256 = one pixel).
struct ResampleBox {
  std::uint32_t width = 256;
  std::uint32_t height = 256;
};

// Destination format 1 or 2; corner-aligned nearest sampling.
void StretchCentredPoint(const ImageDescriptor& destination, const ImageDescriptor& source,
                         std::uint32_t rate_x, std::uint32_t rate_y);
// A rate below 0x100 draws nothing (the box would have no size).
void StretchCentredFiltered(const ImageDescriptor& destination, const ImageDescriptor& source,
                            std::uint32_t rate_x, std::uint32_t rate_y,
                            KernelForm form = KernelForm::kSse2);

// One filtered pixel (0xAARRGGBB) at the 16.16 source position (u, v), the top-left corner of
// the box (or the sampled point, for bilinear).
// Bilinear with 8-bit fractions; the right-most column and bottom row fade toward zero.
std::uint32_t SampleBilinear8(const ImageDescriptor& source, const ResampleBox& box,
                              std::uint32_t u, std::uint32_t v);
// The box cut into cells at whole-pixel boundaries, each pixel weighted by its cell's share of
// the box (16-bit saturating sums).
std::uint32_t SampleArea(const ImageDescriptor& source, const ResampleBox& box, std::uint32_t u,
                         std::uint32_t v, KernelForm form = KernelForm::kSse2);
// The box rounded up to whole pixels: colour averaged over the pixels that are not transparent
// (all of them for a 24-bit source), alpha over all.
std::uint32_t SampleBoxAverage(const ImageDescriptor& source, const ResampleBox& box,
                               std::uint32_t u, std::uint32_t v,
                               KernelForm form = KernelForm::kSse2);

// Fills the weight table: entry i holds i in all eight lanes (i = 0..256).
void BuildWeightTable();

}  // namespace kve

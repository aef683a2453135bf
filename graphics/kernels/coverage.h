// Colouring glyph coverage: an 8-bit coverage image (a rendered glyph, 0 to 255) laid onto a
// 24-bit or 32-bit image in one colour, as the text renderer does for every glyph.
#pragma once

#include <cstdint>

#include "graphics/image_descriptor.h"
#include "graphics/kernels/kernel_form.h"

namespace kve {

// Draws the colour (0x00RRGGBB; the top byte is ignored) through the coverage over the area the
// two images share. Destination format 1: each colour channel moves toward the colour by the
// alpha-level factor of coverage >> 1, so coverage 254 and 255 give the colour exactly and 0 or 1
// leave the pixel. Destination format 2: the colour with alpha = coverage is drawn over the pixel
// as compose op 0 draws a 32-bit source (exact integer weights). Other formats, or a coverage
// image that is not 8-bit, leave the destination unchanged.
void DrawCoverageWithColor(const ImageDescriptor& destination, const ImageDescriptor& coverage,
                           std::uint32_t colour, KernelForm form = KernelForm::kSse2);

// The row kernels behind it: width pixels of a destination row from width coverage bytes.
using CoverageRow = void (*)(std::uint8_t* destination, const std::uint8_t* coverage,
                             std::uint32_t width, std::uint32_t colour);
struct CoverageRows {
  CoverageRow onto24;
  CoverageRow onto32;
};
const CoverageRows& ScalarCoverageRows();
const CoverageRows& Sse2CoverageRows();

}  // namespace kve

// The colour filters: each pixel of the source, moved toward or combined with one colour by a
// level of 0 to 256, written to the destination (which may be the source itself; the filter
// object filters the frame in place). Formats must be equal: 1 or 2 (and 0 for the mix). They
// work on the area both images share. Levels above 256 are not supported: nothing is drawn.
#pragma once

#include <cstdint>

#include "graphics/image_descriptor.h"
#include "graphics/kernels/kernel_form.h"

namespace kve {

// Each byte, the fourth included: max(0, s - ((colour byte x level) >> 8)).
void SubtractColorFilter(const ImageDescriptor& destination, const ImageDescriptor& source,
                         std::uint32_t colour, std::uint32_t level,
                         KernelForm form = KernelForm::kSse2);
// Each colour byte: min(255, s + ((colour byte x level) >> 8)); the fourth byte is kept.
void AddColorFilter(const ImageDescriptor& destination, const ImageDescriptor& source,
                    std::uint32_t colour, std::uint32_t level, KernelForm form = KernelForm::kSse2);
// Grey Y = 29 blue + 150 green + 77 red tinted by the colour, (Y x c) >> 16, mixed in by
// (level >> 1) / 128; the fourth byte is kept. On 32-bit images a pair of pixels (columns 2k and
// 2k + 1) whose alphas are both 0, and a lone last pixel of alpha 0, become 0.
void MonochromeFilter(const ImageDescriptor& destination, const ImageDescriptor& source,
                      std::uint32_t colour, std::uint32_t level,
                      KernelForm form = KernelForm::kSse2);
// s XOR colour mixed in by (level >> 1) / 128; the fourth byte and the 32-bit pair rule as above.
void XorColorFilter(const ImageDescriptor& destination, const ImageDescriptor& source,
                    std::uint32_t colour, std::uint32_t level, KernelForm form = KernelForm::kSse2);
// (s x (256 - level) + colour byte x level) >> 8; the fourth byte is kept. Colour 0 is compose
// op 5 (fade to black) at the level for any pair that op accepts; format 0 runs MixColor555.
void MixColorFilter(const ImageDescriptor& destination, const ImageDescriptor& source,
                    std::uint32_t colour, std::uint32_t level, KernelForm form = KernelForm::kSse2);
// 16-bit 5-5-5 pixels: each field (s_f x (256 - level) + colour field x level) >> 8, every pixel
// (no transparent key); also the op 5 kernel of 16-bit pixels with colour 0.
void MixColor555(const ImageDescriptor& destination, const ImageDescriptor& source,
                 std::uint32_t colour, std::uint32_t level, KernelForm form = KernelForm::kSse2);

// The row kernels behind them, in both forms.
using ColourFilterRow = void (*)(std::uint8_t* destination, const std::uint8_t* source,
                                 std::uint32_t width, std::uint32_t colour, std::uint32_t level);
struct ColourFilterRows {
  ColourFilterRow subtract;
  ColourFilterRow add;
  ColourFilterRow monochrome24;
  ColourFilterRow monochrome32;  // with the transparent pair rule
  ColourFilterRow xor24;
  ColourFilterRow xor32;  // with the transparent pair rule
  ColourFilterRow mix;
  ColourFilterRow mix555;
};
const ColourFilterRows& ScalarColourFilterRows();
const ColourFilterRows& Sse2ColourFilterRows();

}  // namespace kve

// Kernels that move values between channels and 8-bit masks: grey levels, inverted masks, one
// channel shown as grey, an 8-bit mask written as alpha, a colour filled in through a grey
// transition mask, alpha extracted into masks (optionally mixed between two images) and alpha
// kept under a new colour. Each works on the area its images share at their top-left corners.
#pragma once

#include <cstdint>

#include "graphics/image_descriptor.h"
#include "graphics/kernels/kernel_form.h"

namespace kve {

// Grey level of each pixel into an 8-bit image: (77 red + 151 green + 28 blue) >> 8, times the
// alpha >> 8 for 32-bit pixels. 0; 10 destination not 8-bit; 9 source neither 1 nor 2.
std::uint32_t LuminanceTo8(const ImageDescriptor& destination, const ImageDescriptor& source,
                           KernelForm form = KernelForm::kSse2);

// Every byte v of an 8-bit image becomes 255 - v: true; other formats are left, false.
bool InvertMask8(const ImageDescriptor& image, KernelForm form = KernelForm::kSse2);

// Compose op 255. Levels 4 and above draw the source over the destination (op 0). Levels 0-3
// write every pixel of a format 1 or 2 destination, from a format 1 or 2 source, as an opaque
// pixel showing blue, green, red (each in its own place) or the fourth byte as grey.
void ComposeChannelView(const ImageDescriptor& destination, const ImageDescriptor& source,
                        std::uint32_t level, KernelForm form = KernelForm::kSse2);

// 32-bit destination from an 8-bit source: (mask << 24) | the colour's low 24 bits.
void AlphaFromMask8(const ImageDescriptor& destination, const ImageDescriptor& source,
                    std::uint32_t colour, KernelForm form = KernelForm::kSse2);

// The transition weight of a mask byte m: (m << shift) + 256 - ((1 << shift) + 1) x level. On a
// 24-bit destination, pixels of weight >= 256 stay, weight <= 0 become the colour (fourth byte
// 0), and the others move from the colour toward the pixel by (weight >> 1) / 128. Shifts above
// 16 act as 16 and levels above 256 as 256 (the same pixels as the unbounded formula). Other
// destination formats, or a mask that is not 8-bit, are left.
void FillColorThroughMask(const ImageDescriptor& destination, std::uint32_t colour,
                          const ImageDescriptor& mask, std::uint32_t shift, std::uint32_t level,
                          KernelForm form = KernelForm::kSse2);

// Each byte of an 8-bit destination becomes the alpha of the 32-bit source pixel; other formats
// do nothing.
void ExtractAlphaTo8(const ImageDescriptor& destination, const ImageDescriptor& source,
                     KernelForm form = KernelForm::kSse2);

// The source alpha into an 8-bit destination; with a second source (null for none) the alpha
// mixed from the first toward the second by level / 256. 0 (also when the formats leave nothing
// to do); 7 destination not 8-bit; 1 the two sources differ in format; 3 level above 256.
std::uint32_t AlphaToMask(const ImageDescriptor& destination, const ImageDescriptor& source,
                          const ImageDescriptor* second, std::uint32_t level,
                          KernelForm form = KernelForm::kSse2);

// AlphaToMask with the source's top-left pixel placed at (x, y) of the destination (either may be
// negative); the second source (or the source itself) also limits the area. Every destination
// byte outside the drawn area becomes 0; an empty area clears the whole destination. A refusal
// of AlphaToMask is returned with nothing cleared.
std::uint32_t ExtractAlphaIntoMask(const ImageDescriptor& destination, std::int32_t x,
                                   std::int32_t y, const ImageDescriptor& source,
                                   const ImageDescriptor* second, std::uint32_t level,
                                   KernelForm form = KernelForm::kSse2);

// Both 32-bit: each destination pixel keeps the source alpha under the colour's low 24 bits.
void CopyAlphaWithColor(const ImageDescriptor& destination, const ImageDescriptor& source,
                        std::uint32_t colour, KernelForm form = KernelForm::kSse2);

// The row kernels behind them, in both forms.
using ChannelRow = void (*)(std::uint8_t* destination, const std::uint8_t* source,
                            std::uint32_t width);
using ChannelValueRow = void (*)(std::uint8_t* destination, const std::uint8_t* source,
                                 std::uint32_t width, std::uint32_t value);
struct ChannelRows {
  ChannelRow luminance24;
  ChannelRow luminance32;
  void (*invert8)(std::uint8_t* image, std::uint32_t width);
  ChannelValueRow channel_view;      // value: the view 0-3
  ChannelValueRow alpha_from_mask8;  // value: the colour
  // weight = (mask << shift) + bias
  void (*fill_through_mask)(std::uint8_t* destination, const std::uint8_t* mask,
                            std::uint32_t width, std::uint32_t colour, std::uint32_t shift,
                            std::int32_t bias);
  ChannelRow extract_alpha;
  void (*mix_alphas)(std::uint8_t* destination, const std::uint8_t* first,
                     const std::uint8_t* second, std::uint32_t width, std::uint32_t level);
  ChannelValueRow copy_alpha_with_colour;  // value: the colour
};
const ChannelRows& ScalarChannelRows();
const ChannelRows& Sse2ChannelRows();

}  // namespace kve

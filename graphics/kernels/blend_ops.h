// Compose operations 6-9 (screen, erase by alpha, overlay, hard light): the kernels that the
// compose dispatcher runs for these codes (36-39 reach them at 256 - level). Each works on the
// area both images share; level 0 draws nothing, and levels above 256 are refused by the
// dispatcher (called directly, such a level draws nothing).
#pragma once

#include <cstdint>

#include "graphics/image_descriptor.h"
#include "graphics/kernels/kernel_form.h"

namespace kve {

enum BlendComposeOp : std::uint32_t {
  kComposeScreen = 6,
  kComposeEraseByAlpha = 7,
  kComposeOverlay = 8,
  kComposeHardLight = 9,
};

// 24-bit destination. From a 24-bit source, all four bytes: s' = (s x L) >> 8 and
// d = s' + d - ((s' x d) >> 8). From a 32-bit source, the colour bytes with s' = (((a x L) >> 8)
// x s) >> 8; the fourth byte stays.
void ComposeScreen(const ImageDescriptor& destination, const ImageDescriptor& source,
                   std::uint32_t level, KernelForm form = KernelForm::kSse2);
// 32-bit source. Takes the source's alpha (weakened by the level) out of an 8-bit mask, out of
// the alpha of a 32-bit destination (colour kept), or out of every byte of a 24-bit destination
// (which darkens toward black).
void ComposeEraseByAlpha(const ImageDescriptor& destination, const ImageDescriptor& source,
                         std::uint32_t level, KernelForm form = KernelForm::kSse2);
// 24-bit destination, keyed on the destination: d <= 127 gives (s x d) >> 7, else
// 2 (s + d) - 255 - ((s x d) >> 7), saturated; mixed in by the level (from a 32-bit source by
// ((a x L) >> 4) / 4096 on the colour bytes, the fourth byte kept).
void ComposeOverlay(const ImageDescriptor& destination, const ImageDescriptor& source,
                    std::uint32_t level, KernelForm form = KernelForm::kSse2);
// As the overlay, keyed on the source.
void ComposeHardLight(const ImageDescriptor& destination, const ImageDescriptor& source,
                      std::uint32_t level, KernelForm form = KernelForm::kSse2);

// The row kernels behind them, in both forms, named by the pair (destination from source).
using BlendRow = void (*)(std::uint8_t* destination, const std::uint8_t* source,
                          std::uint32_t width, std::uint32_t level);
struct BlendRows {
  BlendRow screen_24_from_24;
  BlendRow screen_24_from_32;
  BlendRow erase_8_from_32;
  BlendRow erase_32_from_32;
  BlendRow erase_24_from_32;
  BlendRow overlay_24_from_24;
  BlendRow overlay_24_from_32;
  BlendRow hard_light_24_from_24;
  BlendRow hard_light_24_from_32;
};
const BlendRows& ScalarBlendRows();
const BlendRows& Sse2BlendRows();

}  // namespace kve

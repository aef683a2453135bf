// The gradation blur: a box blur of radius min(level, 255) along rows, along columns or both,
// each with one of two border rules. The gradation background and the effector run it every
// frame; the bitmap instruction applies it between two bitmaps.
#pragma once

#include <cstdint>

#include "graphics/image_descriptor.h"
#include "graphics/kernels/kernel_form.h"

namespace kve {

// Border modes: outside pixels count as 0, or the nearest edge pixel is repeated.
enum BlurBorder : std::uint32_t {
  kBlurBorderZero = 0,
  kBlurBorderRepeat = 1,
};

// Types 0/1 blur the rows, 2/3 the columns, 4/5 both (through a temporary image); even types
// take border 0, odd types border 1. Both passes run band-parallel. 0; 14 type above 5 (before
// anything else); otherwise the code of the passes.
std::uint32_t GradationBlur(const ImageDescriptor& destination, const ImageDescriptor& source,
                            std::uint32_t type, std::uint32_t level,
                            KernelForm form = KernelForm::kSse2);

// One pass. Every byte of a pixel (the fourth too) is blurred on its own: the values enter the
// window halved (v >> 1), and each output is (window sum x f) >> 16 with n = 2 r + 1 values in
// the window and f = floor((2 n + 131072) / n), which is close to the mean (white stays 254).
// Level 0 copies the source. Only formats 1 and 2 are blurred; other equal formats pass the
// checks and are left. Source and destination may share pixels: the pass then works from a copy
// of the source. 0; 3 level above 256; 15 format, width or height differ; 10 the copy of a
// shared source could not be made.
std::uint32_t BoxBlurRows(const ImageDescriptor& destination, const ImageDescriptor& source,
                          std::uint32_t level, std::uint32_t border, bool parallel,
                          KernelForm form = KernelForm::kSse2);
std::uint32_t BoxBlurColumns(const ImageDescriptor& destination, const ImageDescriptor& source,
                             std::uint32_t level, std::uint32_t border, bool parallel,
                             KernelForm form = KernelForm::kSse2);
// The row pass into a temporary image of the destination's size and format, then the column
// pass from it, both band-parallel: 10 when the temporary image cannot be made, else the code of
// the first pass that refuses, or 0.
std::uint32_t BoxBlurBoth(const ImageDescriptor& destination, const ImageDescriptor& source,
                          std::uint32_t level, std::uint32_t border,
                          KernelForm form = KernelForm::kSse2);

// The window of a level: radius r = min(level, 255) and the factor f of its n = 2 r + 1 values.
struct BlurWindow {
  std::uint32_t radius;
  std::uint32_t factor;
};

// The passes behind them, in both forms, on images of equal size and format 1 or 2 that do not
// share pixels.
using BlurPass = void (*)(const ImageDescriptor& destination, const ImageDescriptor& source,
                          const BlurWindow& window, std::uint32_t border);
struct BlurPasses {
  BlurPass rows;
  BlurPass columns;
};
const BlurPasses& ScalarBlurPasses();
const BlurPasses& Sse2BlurPasses();
// Both passes of the SSE2 form in one sweep down the image, with no intermediate image: the
// bytes of the rows pass followed by the columns pass. The destination may be the source itself
// (the same pixels and pitch). False when its working memory cannot be had.
bool Sse2BlurBoth(const ImageDescriptor& destination, const ImageDescriptor& source,
                  const BlurWindow& window, std::uint32_t border);

}  // namespace kve

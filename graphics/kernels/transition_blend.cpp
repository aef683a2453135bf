/*
 * Turns a shift, a level and a transparency into a bias and a table of 257 factors, then runs one
 * row kernel down the area that the three images share. Both public functions end in Run, the
 * plain one with transparency 0. The kernel only adds the bias and looks up the factor, so the
 * choice between the linear and the banded weight is made once per call, before the first row.
 */
#include "graphics/kernels/transition_blend.h"

#include <algorithm>
#include <cmath>

#include "graphics/image_result.h"
#include "graphics/kernels/image_area.h"

namespace kve {
namespace {

// Weights 0 to 256 inclusive: the row kernels look up min(w, 256), so the last entry is needed
// too.
constexpr std::uint32_t kTableSize = 257;

// The banded weight of v for k = shift & 7: n = 2k + 1 segments of width 256 / n; in segment j
// the weight rises (even j) or falls (odd j) linearly between 0 and 256.
double BandedWeight(std::uint32_t v, std::uint32_t k) {
  // For k = 1 there are 3 segments of 85.33: v = 128 lies in segment 1 with r = 42.67, which
  // falls, giving 42.67 x 3 = 128. For k = 0 the weight is v itself.
  const double n = 2.0 * k + 1;
  const double step = 256.0 / n;
  const double j = std::trunc(v * n / 256.0);
  const double r = v - j * step;
  const double t = std::fmod(j, 2.0) == 0 ? r : step - r;
  return t * n;
}

std::uint32_t Run(const ImageDescriptor& destination_in, const ImageDescriptor& source_in,
                  const ImageDescriptor& mask_in, std::uint32_t shift, std::uint32_t level,
                  std::uint32_t transparency, KernelForm form) {
  if (destination_in.format != source_in.format) return kImagePairNotAllowed;
  if (destination_in.format != kPixel24 || mask_in.format != kPixel8) return kImageOk;
  // Narrowing works on local copies, so the caller's descriptors keep their size and position.
  ImageDescriptor destination = destination_in;
  ImageDescriptor source = source_in;
  ImageDescriptor mask = mask_in;
  if (!NarrowToCommonArea(&destination, &source, &mask)) return kImageOk;
  // Capping before the cast to signed keeps l within 0 to 256, so the bias stays small for huge
  // levels.
  const auto l = static_cast<std::int32_t>(std::min<std::uint32_t>(level, 256));
  const auto keep = static_cast<std::int32_t>(256 - std::min<std::uint32_t>(transparency, 256));
  const bool plain = transparency == 0;
  const bool banded = shift >= 8;

  // Weights run through a table of factors in 1/4096, indexed by min(w, 256).
  std::uint16_t factors[kTableSize];
  std::uint32_t row_shift = 0;
  std::int32_t bias = 0;
  if (!banded) {
    row_shift = shift;
    // With shift 3 and level 128 the bias is 256 - 9 x 128 = -896: mask bytes up to 112 leave the
    // pixel and those from 144 on reach weight 256. Level 0 gives bias 256, so even mask 0 has
    // full weight; level 256 keeps every weight below 0.
    bias = 256 - static_cast<std::int32_t>((1u << shift) + 1) * l;
    for (std::uint32_t w = 0; w < kTableSize; ++w) {
      const std::uint32_t i = std::min<std::uint32_t>(w >> 1, 128);
      // Plain: d + (((s - d) x (w >> 1)) >> 7); with transparency the rows
      // R[i] = (i x (256 - Tr)) >> 3, in the same units.
      factors[w] = static_cast<std::uint16_t>(plain ? i << 5 : (i * keep) >> 3);
    }
  } else {
    // The mask is not shifted here. Level 128 gives bias 0, so the weight is the mask byte; level
    // 0 lifts each one to 256 or more, level 256 puts each below 0.
    bias = 2 * (128 - l);
    for (std::uint32_t w = 0; w < kTableSize; ++w) {
      const double weight = BandedWeight(w, shift & 7);
      // Both forms bring weight 256 to 4096, a full move, when nothing is held back: 256 x 16, or
      // (256 x 256) >> 4.
      factors[w] = static_cast<std::uint16_t>(
          plain ? static_cast<std::uint32_t>(std::trunc(weight)) * 16
                : static_cast<std::uint32_t>(std::trunc(weight * keep)) >> 4);
    }
  }
  const TransitionRow row =
      form == KernelForm::kScalar ? ScalarTransitionRow() : Sse2TransitionRow();
  for (std::uint32_t y = 0; y < destination.height; ++y) {
    row(destination.Row(y), source.Row(y), mask.Row(y), destination.width, row_shift, bias, factors,
        plain);
  }
  return kImageOk;
}

}  // namespace

std::uint32_t TransitionBlendPlain(const ImageDescriptor& destination,
                                   const ImageDescriptor& source, const ImageDescriptor& mask,
                                   std::uint32_t shift, std::uint32_t level, KernelForm form) {
  return Run(destination, source, mask, shift, level, 0, form);
}

std::uint32_t TransitionBlend(const ImageDescriptor& destination, const ImageDescriptor& source,
                              const ImageDescriptor& mask, std::uint32_t shift, std::uint32_t level,
                              std::uint32_t transparency, KernelForm form) {
  return Run(destination, source, mask, shift, level, transparency, form);
}

}  // namespace kve

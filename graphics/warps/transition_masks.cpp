/*
 * Prepares the mask operations for their kernels: each checks the formats, narrows destination,
 * source and mask to their common area and calls the scalar or SSE2 kernel. Unsupported formats
 * and an empty common area end a call silently. The transition calls also turn shift and level
 * into a bias, from which a pixel's cover is the bias less its shifted mask value. The blending
 * calls work out a factor table once per call.
 */
#include "graphics/warps/transition_masks.h"

#include <algorithm>

#include "graphics/compose.h"
#include "graphics/kernels/image_area.h"

namespace kve {
namespace {

const TransitionMaskKernels& KernelsOf(KernelForm form) {
  return form == KernelForm::kScalar ? ScalarTransitionMaskKernels() : Sse2TransitionMaskKernels();
}

// The three images narrowed to the area they share; false when it is empty.
bool Narrow(MaskRows* rows, const ImageDescriptor& destination, const ImageDescriptor& source,
            const ImageDescriptor& mask) {
  *rows = {destination, source, mask};
  // Narrows the copies in rows, so the caller's descriptors keep their size.
  return NarrowToCommonArea(&rows->destination, &rows->source, &rows->mask);
}

}  // namespace

void TransitionMaskToAlpha(const ImageDescriptor& destination, const ImageDescriptor& source,
                           const ImageDescriptor& mask, std::uint32_t shift, std::uint32_t level,
                           KernelForm form) {
  if (mask.format != kPixel8 || destination.format != kPixel32) return;
  // Both end levels return before the source format check and the narrowing, since the mask has no
  // say in them.
  if (level == 0) {
    ClearRect(destination, nullptr);
    return;
  }
  if (level >= 256) {
    CopyConvertPixels(destination, source, 0);
    return;
  }
  if (source.format != kPixel24 && source.format != kPixel32) return;
  MaskRows rows;
  if (!Narrow(&rows, destination, source, mask)) return;
  const std::uint32_t s = std::min<std::uint32_t>(shift, 6);
  // The added 1 lets level 255 still give mask value 255 a cover of 255. With s = 2 and level 128
  // the bias is 640, so mask 100 gets 240, mask 160 gets 0 and mask 90 is clamped to 255. The cap
  // of 6 holds the bias to 65 x 255 = 16575, within a signed 16-bit lane.
  const auto bias = static_cast<std::int32_t>(((1u << s) + 1) * level);
  KernelsOf(form).cover_alpha(rows, s, bias);
}

void DrawThroughTransitionMask(const ImageDescriptor& destination, const ImageDescriptor& source,
                               const ImageDescriptor& mask, std::uint32_t shift,
                               std::uint32_t level, std::uint32_t transparency, KernelForm form) {
  if (mask.format != kPixel8 || destination.format != kPixel24 || transparency >= 256) return;
  if (level >= 256) {
    ComposeBitmap(destination, source, kComposeTransparent, transparency, false);
    return;
  }
  if (source.format != kPixel24 && source.format != kPixel32) return;
  MaskRows rows;
  if (!Narrow(&rows, destination, source, mask)) return;
  // BlendIndex returns up to 128, its value for full cover without source alpha, hence 129
  // entries. The largest factor is 128 x 256 >> 3 = 4096.
  std::uint16_t factors[129];
  for (std::uint32_t i = 0; i <= 128; ++i) {
    factors[i] = static_cast<std::uint16_t>((i * (256 - transparency)) >> 3);
  }
  // Past 31 the shift only makes the edge sharper than a pixel can show.
  const std::uint32_t s = std::min<std::uint32_t>(shift, 31);
  // With s at 31 the product needs 64 bits. Level 0 makes the bias 0, for which BlendIndex leaves
  // every pixel alone.
  const std::int64_t bias = ((std::int64_t{1} << s) + 1) * level;
  KernelsOf(form).cover_blend(rows, s, bias, factors);
}

void MaskedCompose32(const ImageDescriptor& destination, const ImageDescriptor& source,
                     const ImageDescriptor& mask, KernelForm form) {
  if (destination.format != kPixel32 || source.format != kPixel32 || mask.format != kPixel8) {
    return;
  }
  MaskRows rows;
  if (!Narrow(&rows, destination, source, mask)) return;
  KernelsOf(form).mask_copy(rows);
}

void MaskedComposeOnto24(const ImageDescriptor& destination, const ImageDescriptor& source,
                         const ImageDescriptor& mask, std::uint32_t level, KernelForm form) {
  if (destination.format != kPixel24 || source.format != kPixel32 || mask.format != kPixel8 ||
      level >= 256) {
    return;
  }
  MaskRows rows;
  if (!Narrow(&rows, destination, source, mask)) return;
  // Indices end at 127 here. A higher level weakens the source: at level 64, index 100 becomes 100
  // x 192 >> 8 = 75.
  std::uint16_t factors[128];
  for (std::uint32_t i = 0; i < 128; ++i) {
    factors[i] = static_cast<std::uint16_t>((i * (256 - level)) >> 8);
  }
  KernelsOf(form).mask_blend(rows, factors);
}

}  // namespace kve

// Grey-mask transitions and the rain screen's mask kernels. A mask byte m, a level L (0 none of
// the source shows, 256 all of it) and a softness shift s give each pixel the coverage
// ((1 << s) + 1) x L - (m << s): dark mask values are covered first, and a larger shift makes the
// soft band narrower. TransitionMaskToAlpha turns the coverage into the alpha of a 32-bit copy,
// DrawThroughTransitionMask draws through it onto a 24-bit frame. MaskedCompose32 and
// MaskedComposeOnto24 stamp a 32-bit layer through an 8-bit mask. The mask is read at the same
// position as the pixel it governs; all work is over the area the images share, and a wrong
// format makes a kernel do nothing.
#pragma once

#include <cstdint>

#include "graphics/image_descriptor.h"
#include "graphics/kernels/kernel_form.h"

namespace kve {

// Onto a 32-bit destination through a format-3 mask: level 0 clears the destination, 256 and
// above copies the source converted; between, the colour is copied and the alpha becomes the
// coverage (shift at most 6) clamped to 0..255, times the source alpha / 256 for a 32-bit source.
void TransitionMaskToAlpha(const ImageDescriptor& destination, const ImageDescriptor& source,
                           const ImageDescriptor& mask, std::uint32_t shift, std::uint32_t level,
                           KernelForm form = KernelForm::kSse2);
// Onto a 24-bit destination through a format-3 mask, the source held back by a transparency (0
// opaque, 256 and above draws nothing): level 256 and above is compose op 1 at the transparency;
// below, each covered pixel's colour moves toward the source by its coverage (times the source
// alpha for a 32-bit source); the fourth byte stays.
void DrawThroughTransitionMask(const ImageDescriptor& destination, const ImageDescriptor& source,
                               const ImageDescriptor& mask, std::uint32_t shift,
                               std::uint32_t level, std::uint32_t transparency,
                               KernelForm form = KernelForm::kSse2);
// 32-bit onto 32-bit: the source pixel where the mask byte is not 0, else 0.
void MaskedCompose32(const ImageDescriptor& destination, const ImageDescriptor& source,
                     const ImageDescriptor& mask, KernelForm form = KernelForm::kSse2);
// 32-bit onto 24-bit where the mask byte is not 0, by the source alpha held back by the level
// (level 256 and above draws nothing).
void MaskedComposeOnto24(const ImageDescriptor& destination, const ImageDescriptor& source,
                         const ImageDescriptor& mask, std::uint32_t level,
                         KernelForm form = KernelForm::kSse2);

// The row kernels in both forms.
struct MaskRows {
  ImageDescriptor destination, source, mask;
};
// Alpha from coverage: cover = clamp(bias - (m << shift), 0, 255); a 32-bit source's alpha
// scales it.
using CoverAlphaRows = void (*)(const MaskRows& rows, std::uint32_t shift, std::int32_t bias);
// Each covered pixel's colour d + ((((s - d) << 4) x factors[i]) >> 16), i from its coverage.
using CoverBlendRows = void (*)(const MaskRows& rows, std::uint32_t shift, std::int64_t bias,
                                const std::uint16_t* factors);
using MaskCopyRows = void (*)(const MaskRows& rows);
// Colour d + (((s - d) x factors[sa >> 1]) >> 7) where the mask is set and sa >= 2.
using MaskBlendRows = void (*)(const MaskRows& rows, const std::uint16_t* factors);
struct TransitionMaskKernels {
  CoverAlphaRows cover_alpha;
  CoverBlendRows cover_blend;
  MaskCopyRows mask_copy;
  MaskBlendRows mask_blend;
};
const TransitionMaskKernels& ScalarTransitionMaskKernels();
const TransitionMaskKernels& Sse2TransitionMaskKernels();

}  // namespace kve

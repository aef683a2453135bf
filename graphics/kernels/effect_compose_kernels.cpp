/*
 * Fits the effect kernels to the compose dispatcher, which calls every row with a destination, a
 * source, a level and a colour. Small wrappers drop the argument their kernel does not take or
 * supply a fixed colour, and the register function enters them by operation, destination format
 * and source format, in that order.
 */
#include "graphics/kernels/effect_compose_kernels.h"

#include <initializer_list>

#include "graphics/compose.h"
#include "graphics/kernels/blend_ops.h"
#include "graphics/kernels/channel_kernels.h"
#include "graphics/kernels/colour_filters.h"

namespace kve {
namespace {

// A kernel of the form (destination, source, level, form) as a compose row.
template <void (*kOperation)(const ImageDescriptor&, const ImageDescriptor&, std::uint32_t,
                             KernelForm)>
void LevelKernel(const ImageDescriptor& destination, const ImageDescriptor& source,
                 std::uint32_t level, std::uint32_t) {
  kOperation(destination, source, level, KernelForm::kSse2);
}

void FadeBlack555(const ImageDescriptor& destination, const ImageDescriptor& source,
                  std::uint32_t level, std::uint32_t) {
  // With colour 0 each field is just scaled by 256 - level: 31 at level 64 becomes 5952 >> 8 = 23.
  MixColor555(destination, source, 0, level);
}

void FadeWhite(const ImageDescriptor& destination, const ImageDescriptor& source,
               std::uint32_t level, std::uint32_t) {
  MixColorFilter(destination, source, 0xFFFFFF, level);
}

void MaskToAlpha(const ImageDescriptor& destination, const ImageDescriptor& source, std::uint32_t,
                 std::uint32_t colour) {
  // The level is ignored and the colour is passed on, the reverse of LevelKernel.
  AlphaFromMask8(destination, source, colour);
}

}  // namespace

void RegisterEffectComposeKernels() {
  RegisterComposeKernel(kComposeFadeBlack, kPixel555, kPixel555, FadeBlack555);
  for (std::uint32_t source : {kPixel24, kPixel32}) {
    // These three operations are entered for 24-bit destinations alone, whichever of the two
    // source formats is used.
    RegisterComposeKernel(kComposeScreen, kPixel24, source, LevelKernel<ComposeScreen>);
    RegisterComposeKernel(kComposeOverlay, kPixel24, source, LevelKernel<ComposeOverlay>);
    RegisterComposeKernel(kComposeHardLight, kPixel24, source, LevelKernel<ComposeHardLight>);
  }
  for (std::uint32_t destination : {kPixel8, kPixel32, kPixel24}) {
    RegisterComposeKernel(kComposeEraseByAlpha, destination, kPixel32,
                          LevelKernel<ComposeEraseByAlpha>);
  }
  // Destination first, then source: an 8-bit mask drawn into a 32-bit image.
  RegisterComposeKernel(kComposeCopy, kPixel32, kPixel8, MaskToAlpha);
  for (std::uint32_t format : {kPixel555, kPixel24, kPixel32}) {
    RegisterComposeKernel(kComposeFadeWhite, format, format, FadeWhite);
  }
  for (std::uint32_t destination : {kPixel24, kPixel32}) {
    for (std::uint32_t source : {kPixel24, kPixel32}) {
      RegisterComposeKernel(kComposeChannelView, destination, source,
                            LevelKernel<ComposeChannelView>);
    }
  }
}

}  // namespace kve

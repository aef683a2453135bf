// Feeds arbitrary arguments to the transforms: image sizes and formats, anchors, angles,
// scales, levels, quad transforms, stretch rates, vector and distance maps with their factor
// tables, and mask shifts, all taken from the input. Every operation must stay inside its
// images whatever it is given.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "graphics/geometry/affine_blit.h"
#include "graphics/geometry/quad_spans.h"
#include "graphics/image_library.h"
#include "graphics/resampling/bicubic_stretch.h"
#include "graphics/resampling/centred_stretch.h"
#include "graphics/warps/displacement_warps.h"
#include "graphics/warps/transition_masks.h"

namespace {

using kve::fuzz::Input;

// Pixels and the descriptor that points into them. The view holds the address of this object's
// buffer, so resizing bytes later would leave it dangling, and a copied Image would still look at
// the pixels of the first.
struct Image {
  std::vector<std::uint8_t> bytes;
  kve::ImageDescriptor view;
  Image(Input& in, std::uint32_t format) {
    const std::uint32_t width = 1 + in.Below(40);
    const std::uint32_t height = 1 + in.Below(40);
    const std::uint32_t bpp = kve::BytesPerPixel(format);
    // The buffer has exactly the bytes of its rows, without padding, so a step past the last pixel
    // leaves the heap block, where a sanitizer can notice it.
    bytes.resize(std::size_t{width} * height * bpp);
    std::uint32_t seed = in.U32();
    // One input word seeds a generator for the whole picture, so large images use up no more input
    // than small ones. The unsigned product wraps, and bits 16 to 23 are taken because the low
    // bits of such a generator repeat quickly. Seed 0 gives 0, then 220.
    for (auto& b : bytes) b = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
    view = {bytes.data(), static_cast<std::int32_t>(width * bpp), width, height, format, bpp};
  }
};

std::uint32_t AnyFormat(Input& in) {
  const std::uint32_t formats[] = {kve::kPixel24, kve::kPixel32, kve::kPixel8, kve::kPixel555};
  return formats[in.Below(4)];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kve::BuildImageTables();
  kve::BuildWeightTable();
  Input in(data, size);
  // Source and destination draw their format and size separately, so the operations meet mixed
  // formats and unequal sizes.
  Image source(in, AnyFormat(in));
  Image destination(in, AnyFormat(in));
  const bool parallel = false;
  switch (in.Below(8)) {
    case 0:
      kve::AffineBlit(destination.view, in.I32(), in.I32(), source.view, in.I32(), in.I32(),
                      in.I32(), in.U32(), in.U32(), in.Below(300), in.Below(2), parallel);
      break;
    case 1:
      kve::AffineBlitOver(destination.view, in.I32(), in.I32(), source.view, in.I32(), in.I32(),
                          in.I32(), in.U32(), in.U32(), in.Below(300), in.Below(2), parallel);
      kve::StretchImageRange(destination.view, source.view, in.I32(), in.I32(), in.I32(), in.I32(),
                             in.U32(), in.U32());
      break;
    case 2: {
      // The braces fix the order in which the fields take their input, left to right, which the
      // arguments of a plain call would not.
      kve::QuadTransform t{in.I32(), in.I32(), in.I32(), in.I32(), in.U32(), in.U32(), in.I32(),
                           in.I32(), in.I32(), in.I32(), in.I32(), in.I32(), in.U32(), in.I32()};
      kve::DrawQuad3D(destination.view, source.view, t, in.Below(3), in.Below(300));
      break;
    }
    case 3:
      kve::BicubicStretch(destination.view, in.F32(), in.F32(), source.view, in.F32(), in.F32(),
                          in.F32(), in.F32(), parallel);
      break;
    case 4:
      kve::StretchCentredFiltered(destination.view, source.view, in.U32(), in.U32());
      kve::StretchCentredPoint(destination.view, source.view, in.U32(), in.U32());
      break;
    case 5: {
      Image map(in, kve::kPixelVector);
      // Drawn even when the call below gets null in its place. Both maps have sizes of their own,
      // unrelated to the destination's.
      Image second(in, kve::kPixelVector);
      kve::DisplaceThroughVectorMaps(destination.view, source.view, map.view,
                                     in.Below(2) ? &second.view : nullptr, in.Below(300),
                                     in.Below(2));
      break;
    }
    case 6: {
      Image map(in, kve::kPixelVectorDistance);
      std::vector<std::uint32_t> factors(in.Below(8));
      for (auto& f : factors) f = in.U32();
      // This setting lasts beyond the call, so it is put back to 0 afterwards and does not leak
      // into the next input.
      kve::SetImageOpParameter(kve::kDisplacementParameter, in.Below(2));
      // Only the descriptor is copied: clipping narrows the window, while source.view still
      // describes the whole of the same pixels.
      kve::ImageDescriptor window = source.view;
      // Each edge lies between -39 and 39 in no particular order, so rectangles may be empty,
      // inverted or partly outside the image.
      kve::ClipDescriptorToRect(&window,
                                {in.I32() % 40, in.I32() % 40, in.I32() % 40, in.I32() % 40});
      kve::DisplaceThroughDistanceMap(destination.view, window, source.view, map.view,
                                      factors.data(), static_cast<std::uint32_t>(factors.size()),
                                      in.Below(2));
      kve::SetImageOpParameter(kve::kDisplacementParameter, 0);
      break;
    }
    default: {
      Image mask(in, kve::kPixel8);
      // Shift and level are read once so that the calls below share them. All four draw onto the
      // same destination, each over what the one before left.
      const std::uint32_t shift = in.U32();
      const std::uint32_t level = in.Below(300);
      kve::TransitionMaskToAlpha(destination.view, source.view, mask.view, shift, level);
      kve::DrawThroughTransitionMask(destination.view, source.view, mask.view, shift, level,
                                     in.Below(300));
      kve::MaskedCompose32(destination.view, source.view, mask.view);
      kve::MaskedComposeOnto24(destination.view, source.view, mask.view, level);
      break;
    }
  }
  return 0;
}

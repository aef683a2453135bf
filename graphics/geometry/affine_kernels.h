// The per-pixel loops of the affine blit in their two forms. A run walks the destination's rows,
// takes each pixel's source position from the mapping (row r of the whole call starting at
// uo + r du/dy, so a band gives the same positions as the whole call), samples the source and
// combines the sample with the destination by one of five kernels.
#pragma once

#include <cstdint>

#include "graphics/geometry/affine_blit.h"
#include "graphics/image_descriptor.h"

namespace kve {

enum class AffineKernel : std::uint8_t {
  kPlain,      // d = s
  kDarken,     // colour (s x darken) >> 8, fourth byte s
  kConvert,    // kDarken of a source whose fourth byte reads 0xFF
  kCrossFade,  // every byte s + (((d - s) x fade) >> 7)
  kAlpha,      // colour d + (((s - d) x weights[a >> 1]) >> 7), a the sample's fourth byte
};

struct AffineRun {
  ImageDescriptor destination;
  ImageDescriptor source;
  AffineMapping mapping;
  std::uint32_t first_row = 0;  // the row of the whole call that destination row 0 is
  AffineKernel kernel = AffineKernel::kPlain;
  bool bilinear = false;
  std::uint16_t darken = 256;  // 256 - level
  std::uint16_t fade = 0;      // level >> 1
  std::uint16_t weights[128] = {};
};

using AffineRowsKernel = void (*)(const AffineRun& run);
AffineRowsKernel ScalarAffineRows();
AffineRowsKernel Sse2AffineRows();

using DarkenRowsKernel = void (*)(const ImageDescriptor& destination, const ImageDescriptor& source,
                                  std::uint32_t darken);
DarkenRowsKernel ScalarDarkenRows();
DarkenRowsKernel Sse2DarkenRows();

}  // namespace kve

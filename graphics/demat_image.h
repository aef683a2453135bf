// De-matting: pictures whose semi-transparent pixels were blended against the matte colour get
// those pixels' colours back, so that they compose correctly over anything.
#pragma once

#include <cstdint>

#include "graphics/image_descriptor.h"

namespace kve {

// For a format-2 image and a matte colour M other than 0 (GetMatteColor), every pixel of alpha a
// from 1 to 254 has each channel c (with M's channel m) become
// clamp(((c - q) x 255) / a, 0, 255), q = (m x (255 - a)) / 255: 1. Otherwise nothing changes: 0.
std::uint32_t DematImage(const ImageDescriptor& image);

}  // namespace kve

// Reading the source of an affine blit: a pixel that is 0 outside the source, and the rule of
// nearest and bilinear positions. Both kernel forms use it, so they read the same pixels.
#pragma once

#include <cstdint>
#include <cstring>

#include "graphics/image_descriptor.h"

namespace kve::affine {

// The source as the kernels see it: 4-byte pixels, and an OR mask that reads the fourth byte as
// 0xFF for the converting kernel.
struct Source {
  const std::uint8_t* pixels;
  std::int64_t pitch;
  std::int64_t width;
  std::int64_t height;
  std::uint32_t fourth;

  explicit Source(const ImageDescriptor& image, bool opaque)
      : pixels(image.pixels),
        pitch(image.pitch),
        width(image.width),
        height(image.height),
        fourth(opaque ? 0xFF000000u : 0) {}

  bool Inside(std::int64_t column, std::int64_t row) const {
    return column >= 0 && column < width && row >= 0 && row < height;
  }
  const std::uint8_t* Address(std::int64_t column, std::int64_t row) const {
    return pixels + row * pitch + column * 4;
  }
  std::uint32_t Pixel(std::int64_t column, std::int64_t row) const {
    if (!Inside(column, row)) return 0;
    std::uint32_t v;
    std::memcpy(&v, Address(column, row), 4);
    return v | fourth;
  }
};

// Nearest: the pixel whose centre is closest, halves upward.
inline std::int32_t NearestIndex(std::uint32_t position) {
  return static_cast<std::int32_t>(position + 0x8000) >> 16;
}
// Bilinear: the top-left pixel of the four and the fraction in sixteenths.
inline std::int32_t WholeIndex(std::uint32_t position) {
  return static_cast<std::int32_t>(position) >> 16;
}
inline int Sixteenths(std::uint32_t position) {
  return static_cast<int>((position & 0xFFFF) >> 12);
}
// No pixel of the four lies inside the source.
inline bool FarOutside(const Source& source, std::int32_t c0, std::int32_t r0) {
  return c0 < -1 || r0 < -1 || c0 > source.width - 1 || r0 > source.height - 1;
}

}  // namespace kve::affine

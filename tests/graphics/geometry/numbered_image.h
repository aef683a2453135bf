// Numbered test pictures for the transforms: every pixel's bytes name its own column and row
// (blue = column, green = row, red = a fixed tag, alpha opaque), so a wrong sample names itself.
#pragma once

#include <cstdint>

#include "tests/graphics/image_test_support.h"

namespace kve::testing_images {

inline std::uint32_t Numbered(std::uint32_t x, std::uint32_t y) {
  return 0xFF000000u | 0x00A00000u | ((y & 0xFF) << 8) | (x & 0xFF);
}

inline TestImage NumberedImage(std::uint32_t width, std::uint32_t height,
                               std::uint32_t format = kPixel32) {
  TestImage image(width, height, format);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) image.Set(x, y, Numbered(x, y));
  }
  return image;
}

}  // namespace kve::testing_images

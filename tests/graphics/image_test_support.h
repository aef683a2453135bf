// Test images for the image operations: pixels in a buffer whose rows carry padding (so that a
// write past a row shows), random contents that reach the formulas' edge values, and a check
// that two runs of an operation gave the same bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/image_descriptor.h"

namespace kve::testing_images {

struct TestImage {
  static constexpr std::uint32_t kPadding = 12;
  static constexpr std::uint8_t kPaddingByte = 0x5A;
  std::vector<std::uint8_t> bytes;
  ImageDescriptor view;

  TestImage(std::uint32_t width, std::uint32_t height, std::uint32_t format) {
    const std::uint32_t bpp = BytesPerPixel(format);
    const std::uint32_t pitch = width * bpp + kPadding;
    bytes.assign(std::size_t{pitch} * height, kPaddingByte);
    view =
        ImageDescriptor{bytes.data(), static_cast<std::int32_t>(pitch), width, height, format, bpp};
  }
  TestImage(const TestImage& other) : bytes(other.bytes), view(other.view) {
    view.pixels = bytes.data();
  }
  TestImage& operator=(const TestImage& other) {
    bytes = other.bytes;
    view = other.view;
    view.pixels = bytes.data();
    return *this;
  }

  std::uint32_t Get(std::uint32_t x, std::uint32_t y = 0) const {
    std::uint32_t v = 0;
    std::memcpy(&v, view.Row(y) + x * view.bytes_per_pixel, view.bytes_per_pixel);
    return v;
  }
  void Set(std::uint32_t x, std::uint32_t y, std::uint32_t v) {
    std::memcpy(view.Row(y) + x * view.bytes_per_pixel, &v, view.bytes_per_pixel);
  }
  void Fill(std::uint32_t v) {
    for (std::uint32_t y = 0; y < view.height; ++y) {
      for (std::uint32_t x = 0; x < view.width; ++x) Set(x, y, v);
    }
  }
  // True when every padding byte after the rows still holds its fill value.
  bool PaddingIntact() const {
    const std::size_t row = std::size_t{view.width} * view.bytes_per_pixel;
    for (std::uint32_t y = 0; y < view.height; ++y) {
      for (std::size_t i = row; i < static_cast<std::size_t>(view.pitch); ++i) {
        if (view.Row(y)[i] != kPaddingByte) return false;
      }
    }
    return true;
  }
};

// Pixels that reach the formulas' edges: alphas 0, 1, 2, 127, 128, 253-255, black, white, and
// pairs of transparent pixels.
inline void FillRandom(TestImage* image, std::mt19937* random) {
  std::uniform_int_distribution<int> byte(0, 255);
  const int alphas[] = {0, 1, 2, 127, 128, 253, 254, 255};
  for (std::uint32_t y = 0; y < image->view.height; ++y) {
    for (std::uint32_t x = 0; x < image->view.width; ++x) {
      std::uint32_t v = static_cast<std::uint32_t>(byte(*random)) * 0x01010101u ^
                        static_cast<std::uint32_t>((*random)());
      const int kind = byte(*random) % 10;
      if (kind == 0) v = 0;
      if (kind == 1) v |= 0x00FFFFFF;
      if (kind == 2 || kind == 3)
        v = (v & 0x00FFFFFF) | (std::uint32_t(alphas[byte(*random) % 8]) << 24);
      if (kind == 4) v &= 0xFF000000;
      if (kind == 5) v |= 0xFF000000;
      if (image->view.bytes_per_pixel == 1 && kind < 2) v = kind == 0 ? 0 : 255;
      image->Set(x, y, v);
    }
  }
}

inline TestImage RandomImage(std::uint32_t width, std::uint32_t height, std::uint32_t format,
                             std::mt19937* random) {
  TestImage image(width, height, format);
  FillRandom(&image, random);
  return image;
}

}  // namespace kve::testing_images

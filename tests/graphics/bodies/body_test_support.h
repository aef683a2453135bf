// A published bitmap table with the image tables built, for the tests of the bodies of the bitmap
// instructions, and helpers that make numbered bitmaps and read and write their pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "graphics/graphic_mngr.h"
#include "graphics/image_library.h"
#include "graphics/resampling/centred_stretch.h"

namespace kve::testing {

class BodyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildImageTables();
    BuildWeightTable();
    SetGraphicMngr(manager_.get());
  }
  void TearDown() override { SetGraphicMngr(nullptr); }

  // Makes the bitmap with every pixel's bytes set from pattern(x, y) (the low bytes as the format
  // holds them).
  template <typename Pattern>
  void Make(std::uint32_t bitmap, std::uint32_t width, std::uint32_t height, std::uint32_t format,
            Pattern pattern) {
    Make(bitmap, width, height, format);
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) Put(bitmap, x, y, pattern(x, y));
    }
  }
  // Makes the bitmap with zeroed pixels.
  void Make(std::uint32_t bitmap, std::uint32_t width, std::uint32_t height, std::uint32_t format) {
    ASSERT_EQ(
        manager_->CreateBitmap(static_cast<std::int32_t>(bitmap), static_cast<std::int32_t>(width),
                               static_cast<std::int32_t>(height), format),
        1u);
  }

  ImageDescriptor View(std::uint32_t bitmap) const {
    ImageDescriptor image;
    EXPECT_EQ(manager_->GetBitmapDescriptor(&image, static_cast<std::int32_t>(bitmap)), 1u)
        << "bitmap " << bitmap;
    return image;
  }
  bool Exists(std::uint32_t bitmap) const {
    ImageDescriptor image;
    return manager_->GetBitmapDescriptor(&image, static_cast<std::int32_t>(bitmap)) != 0;
  }

  // The first (up to) four bytes of a pixel.
  std::uint32_t Get(std::uint32_t bitmap, std::uint32_t x, std::uint32_t y) const {
    const ImageDescriptor image = View(bitmap);
    std::uint32_t value = 0;
    std::memcpy(&value, image.Row(y) + std::size_t{x} * image.bytes_per_pixel,
                std::min(image.bytes_per_pixel, 4u));
    return value;
  }
  void Put(std::uint32_t bitmap, std::uint32_t x, std::uint32_t y, std::uint64_t value) {
    const ImageDescriptor image = View(bitmap);
    std::memcpy(image.Row(y) + std::size_t{x} * image.bytes_per_pixel, &value,
                std::min(image.bytes_per_pixel, 8u));
  }
  // A 16-bit value of a map pixel: component 0 and 1 (x, y) or 2 (the distance of format 6).
  std::int32_t Component(std::uint32_t bitmap, std::uint32_t x, std::uint32_t y,
                         std::uint32_t component) const {
    const ImageDescriptor image = View(bitmap);
    std::int16_t value = 0;
    std::memcpy(&value, image.Row(y) + std::size_t{x} * image.bytes_per_pixel + 2 * component, 2);
    return component == 2 ? static_cast<std::uint16_t>(value) : value;
  }

  std::unique_ptr<DCGraphicMngr> manager_ = std::make_unique<DCGraphicMngr>();
};

}  // namespace kve::testing

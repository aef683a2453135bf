// Raw picture headers and a published bitmap table for the picture tests, and what the tests
// read back from a bitmap (through the picture tools' own helpers).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/graphic_mngr.h"
#include "graphics/pictures/raw_picture.h"
#include "tools/picture_io.h"

namespace kve::testing {

inline RawPictureHeader RawHeader(std::uint16_t width, std::uint16_t height, std::uint16_t bits,
                                  std::uint16_t packing = 0, std::uint16_t subtype = 0) {
  RawPictureHeader header;
  header.width = width;
  header.height = height;
  header.bits_per_pixel = bits;
  header.packing = packing;
  header.subtype = subtype;
  return header;
}

// "W H FORMAT DX DY" ("none none" without a draw offset), or "empty".
inline std::string Describe(std::uint32_t bitmap) {
  const std::string text = tools::DescribeBitmap(bitmap);
  return text.empty() ? "empty" : text;
}

// The bitmap's rows without padding at its format's bytes per pixel.
inline std::vector<std::uint8_t> Pixels(std::uint32_t bitmap) { return tools::BitmapRows(bitmap); }

class BitmapTableTest : public ::testing::Test {
 protected:
  void SetUp() override { SetGraphicMngr(manager_.get()); }
  void TearDown() override { SetGraphicMngr(nullptr); }

  std::unique_ptr<DCGraphicMngr> manager_ = std::make_unique<DCGraphicMngr>();
};

}  // namespace kve::testing

// A published bitmap table for the picture tests, and what the tests read back from a bitmap
// (through the picture tools' own helpers).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/graphic_mngr.h"
#include "tools/picture_io.h"

namespace kve::testing {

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

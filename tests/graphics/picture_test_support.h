// A published bitmap table for the picture tests, and what the tests read back from a bitmap.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/graphic_mngr.h"

namespace kve::testing {

class BitmapTableTest : public ::testing::Test {
 protected:
  void SetUp() override { SetGraphicMngr(manager_.get()); }
  void TearDown() override { SetGraphicMngr(nullptr); }

  // "W H FORMAT DX DY" ("none none" without a draw offset), or "empty".
  std::string Describe(std::uint32_t bitmap) const {
    ImageDescriptor image;
    if (!manager_->GetBitmapDescriptor(&image, static_cast<std::int32_t>(bitmap))) return "empty";
    const BitmapSlot* slot = manager_->GetSlot(static_cast<std::int32_t>(bitmap));
    std::string offset =
        slot->draw_offset_x == -1 && slot->draw_offset_y == -1
            ? "none none"
            : std::to_string(slot->draw_offset_x) + " " + std::to_string(slot->draw_offset_y);
    return std::to_string(image.width) + " " + std::to_string(image.height) + " " +
           std::to_string(image.format) + " " + offset;
  }

  // The bitmap's rows without padding at its format's bytes per pixel.
  std::vector<std::uint8_t> Pixels(std::uint32_t bitmap) const {
    ImageDescriptor image;
    if (!manager_->GetBitmapDescriptor(&image, static_cast<std::int32_t>(bitmap))) return {};
    std::vector<std::uint8_t> out;
    for (std::uint32_t y = 0; y < image.height; ++y) {
      out.insert(out.end(), image.Row(y), image.Row(y) + image.width * image.bytes_per_pixel);
    }
    return out;
  }

  std::unique_ptr<DCGraphicMngr> manager_ = std::make_unique<DCGraphicMngr>();
};

}  // namespace kve::testing

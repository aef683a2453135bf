// Hand-checked goldens, made with imageop from the same 8 x 8 picture: a quad turned by three
// angles with perspective (DrawQuad3D), and the bicubic stretch at twice and half the size.
// Viewed when recorded: the quad keeps the picture's orientation, fades at its edges and
// narrows toward its far side; the stretches keep the blocks' colours with soft, undarkened
// edges, and sample the exact source pixels where positions are integral.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/geometry/quad_spans.h"
#include "graphics/resampling/bicubic_stretch.h"
#include "tests/graphics/image_test_support.h"

namespace kve {
namespace {

using testing_images::TestImage;

// Blue blocks of 2 x 2 on a red and green gradient.
TestImage Picture() {
  TestImage image(8, 8, kPixel32);
  for (std::uint32_t y = 0; y < 8; ++y) {
    for (std::uint32_t x = 0; x < 8; ++x) {
      image.Set(x, y,
                0xFF000000u | (x * 32) << 16 | (y * 32) << 8 | ((x / 2 + y / 2) % 2 ? 0xFF : 0));
    }
  }
  return image;
}

std::vector<std::uint8_t> Golden(const std::string& name) {
  const char* folder = std::getenv("KVE_TEST_DATA");
  std::ifstream file(std::string(folder != nullptr ? folder : "tests/data") + "/graphics/" + name,
                     std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The rows without their padding.
std::vector<std::uint8_t> Pixels(const TestImage& image) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t y = 0; y < image.view.height; ++y) {
    const std::uint8_t* row = image.view.Row(y);
    out.insert(out.end(), row, row + image.view.width * 4);
  }
  return out;
}

TEST(TransformGoldensTest, QuadWithPerspective) {
  const TestImage source = Picture();
  QuadTransform t;
  t.position_x = 0xC0000;
  t.position_y = 0xA0000;
  t.anchor_x = 0x38000;
  t.anchor_y = 0x38000;
  t.scale_x = 0x20000;
  t.scale_y = 0x20000;
  t.translate_z = 0x80000;
  t.pitch = 0x140000;
  t.heading = 0x1E0000;
  t.bank = 0x50000;
  t.distance = 40;
  const std::vector<std::uint8_t> golden = Golden("quad_perspective.raw");
  ASSERT_EQ(golden.size(), 24u * 20 * 4);
  for (KernelForm form : {KernelForm::kScalar, KernelForm::kSse2}) {
    TestImage destination(24, 20, kPixel32);
    DrawQuad3D(destination.view, source.view, t, 0, 0, form);
    EXPECT_EQ(Pixels(destination), golden);
  }
}

TEST(TransformGoldensTest, BicubicTwiceAndHalf) {
  const TestImage source = Picture();
  const std::vector<std::uint8_t> twice = Golden("bicubic_twice.raw");
  const std::vector<std::uint8_t> half = Golden("bicubic_half.raw");
  ASSERT_EQ(twice.size(), 16u * 16 * 4);
  ASSERT_EQ(half.size(), 4u * 4 * 4);
  for (KernelForm form : {KernelForm::kScalar, KernelForm::kSse2}) {
    TestImage big(16, 16, kPixel32);
    BicubicStretch(big.view, 8, 8, source.view, 4, 4, 2, 2, false, form);
    EXPECT_EQ(Pixels(big), twice);
    TestImage small(4, 4, kPixel32);
    BicubicStretch(small.view, 2, 2, source.view, 4, 4, 0.5f, 0.5f, false, form);
    EXPECT_EQ(Pixels(small), half);
    // Integral positions read the source pixels themselves.
    EXPECT_EQ(big.Get(8, 8), source.Get(4, 4));
    EXPECT_EQ(small.Get(1, 1), source.Get(2, 2));
  }
}

}  // namespace
}  // namespace kve

// Glyph coverage drawn in a colour: the formulas' edge cases, clipping to the common area, and
// the SSE2 rows against the scalar rows.
#include "graphics/kernels/coverage.h"

#include <gtest/gtest.h>

#include "tests/graphics/image_test_support.h"

namespace kve {
namespace {

using testing_images::RandomImage;
using testing_images::TestImage;

struct CoverageCase {
  std::uint32_t format, width, x, coverage, destination, expected;
};

TEST(CoverageTest, EdgeValues) {
  const CoverageCase cases[] = {
      // 24-bit: coverage 0 and 1 leave the pixel; 254 and 255 give the colour exactly.
      {kPixel24, 2, 0, 1, 0x77AABBCC, 0x77AABBCC},
      {kPixel24, 2, 0, 254, 0x77AABBCC, 0x77102030},
      {kPixel24, 2, 1, 255, 0x77AABBCC, 0x77102030},
      // Coverage 128: factor 64, halfway.
      {kPixel24, 2, 0, 128, 0x00FF0000, 0x00871018},
      // The lone last pixel of an odd row is written whole, fourth byte 0.
      {kPixel24, 3, 2, 254, 0x77AABBCC, 0x00102030},
      {kPixel24, 3, 2, 200, 0x77000000, 0x770C1925},
      // 32-bit: a transparent pixel takes the colour at alpha = coverage.
      {kPixel32, 2, 0, 128, 0x00AABBCC, 0x80102030},
      {kPixel32, 1, 0, 128, 0x00AABBCC, 0x80102030},
      {kPixel32, 2, 1, 255, 0x40AABBCC, 0xFF102030},
      {kPixel32, 3, 2, 0, 0x40AABBCC, 0x40AABBCC},
      // Opaque destination, coverage 128: W = 65408, ws = 128, wd = 127.
      {kPixel32, 2, 0, 128, 0xFFFFFFFF, 0xFF868E96},
  };
  for (const CoverageCase& c : cases) {
    for (KernelForm form : {KernelForm::kScalar, KernelForm::kSse2}) {
      TestImage destination(c.width, 1, c.format);
      TestImage coverage(c.width, 1, kPixel8);
      destination.Fill(c.destination);
      coverage.Fill(0);
      coverage.Set(c.x, 0, c.coverage);
      DrawCoverageWithColor(destination.view, coverage.view, 0xEE102030, form);
      EXPECT_EQ(destination.Get(c.x), c.expected)
          << "format " << c.format << " coverage " << c.coverage << " x " << c.x
          << (form == KernelForm::kScalar ? " scalar" : " sse2");
      EXPECT_TRUE(destination.PaddingIntact());
    }
  }
}

TEST(CoverageTest, OtherFormatsAndSizes) {
  std::mt19937 random(1);
  TestImage coverage = RandomImage(9, 9, kPixel8, &random);
  for (std::uint32_t format : {kPixel555, kPixel8, kPixelVector}) {
    TestImage destination = RandomImage(9, 9, format, &random);
    const TestImage before = destination;
    DrawCoverageWithColor(destination.view, coverage.view, 0xFFFFFF);
    EXPECT_EQ(destination.bytes, before.bytes) << format;
  }
  TestImage not_coverage = RandomImage(9, 9, kPixel24, &random);
  TestImage destination = RandomImage(9, 9, kPixel24, &random);
  const TestImage before = destination;
  DrawCoverageWithColor(destination.view, not_coverage.view, 0xFFFFFF);
  EXPECT_EQ(destination.bytes, before.bytes);
  // A destination smaller than the coverage is drawn over its own area only.
  TestImage small(3, 2, kPixel32);
  small.Fill(0);
  DrawCoverageWithColor(small.view, coverage.view, 0xFFFFFF);
  EXPECT_TRUE(small.PaddingIntact());
}

TEST(CoverageTest, Sse2MatchesScalar) {
  std::mt19937 random(24);
  for (std::uint32_t format : {kPixel24, kPixel32}) {
    for (std::uint32_t width = 1; width <= 67; width += 2) {
      TestImage coverage = RandomImage(width, 3, kPixel8, &random);
      TestImage scalar = RandomImage(width, 3, format, &random);
      TestImage sse2 = scalar;
      const std::uint32_t colour = random();
      DrawCoverageWithColor(scalar.view, coverage.view, colour, KernelForm::kScalar);
      DrawCoverageWithColor(sse2.view, coverage.view, colour, KernelForm::kSse2);
      ASSERT_EQ(scalar.bytes, sse2.bytes) << format << " width " << width;
    }
  }
}

}  // namespace
}  // namespace kve

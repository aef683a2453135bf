// The gradation blur: the values the running sums give at the borders, the codes, and pixels
// shared between source and destination.
#include "graphics/filters/gradation_blur.h"

#include <gtest/gtest.h>

#include "graphics/image_result.h"
#include "tests/graphics/image_test_support.h"

namespace kve {
namespace {

using testing_images::RandomImage;
using testing_images::TestImage;

TEST(GradationBlurTest, UniformImages) {
  struct Case {
    std::uint32_t type, fill, column, expected;
  };
  // 11 values of 50 (halved 100): (550 x 11917) >> 16 = 100; at a zero border column 0 sees 6 of
  // 11: (300 x 11917) >> 16 = 54; white loses its lowest bit and stays 254.
  const Case cases[] = {{1, 100, 0, 100},  {1, 100, 11, 100}, {0, 100, 0, 54},  {0, 100, 1, 63},
                        {0, 100, 11, 100}, {0, 100, 19, 54},  {1, 255, 0, 254}, {5, 255, 7, 254},
                        {2, 100, 0, 54},   {3, 100, 0, 100},  {4, 100, 10, 100}};
  for (const Case& c : cases) {
    for (KernelForm form : {KernelForm::kScalar, KernelForm::kSse2}) {
      TestImage source(20, 20, kPixel24);
      source.Fill(c.fill * 0x01010101u);
      TestImage destination(20, 20, kPixel24);
      EXPECT_EQ(GradationBlur(destination.view, source.view, c.type, 5, form), kImageOk);
      // Along the blurred direction; the column index is the row index for vertical types.
      const bool vertical = c.type == 2 || c.type == 3;
      EXPECT_EQ(destination.Get(vertical ? 7 : c.column, vertical ? c.column : 7),
                c.expected * 0x01010101u)
          << "type " << c.type << " at " << c.column;
      EXPECT_TRUE(destination.PaddingIntact());
    }
  }
}

TEST(GradationBlurTest, CodesAndLevels) {
  std::mt19937 random(2);
  const TestImage source = RandomImage(17, 9, kPixel32, &random);
  const TestImage start = RandomImage(17, 9, kPixel32, &random);
  TestImage destination = start;
  EXPECT_EQ(GradationBlur(destination.view, source.view, 6, 1), kImageGradientType);
  EXPECT_EQ(GradationBlur(destination.view, source.view, 0, 257), kImageLevelTooHigh);
  EXPECT_EQ(GradationBlur(destination.view, source.view, 4, 257), kImageLevelTooHigh);
  const TestImage lower = RandomImage(17, 8, kPixel32, &random);
  const TestImage rgb = RandomImage(17, 9, kPixel24, &random);
  EXPECT_EQ(GradationBlur(destination.view, lower.view, 2, 1), kImageFormatOrSizeDiffer);
  EXPECT_EQ(GradationBlur(destination.view, rgb.view, 0, 1), kImageFormatOrSizeDiffer);
  EXPECT_EQ(destination.bytes, start.bytes);
  for (std::uint32_t type = 0; type < 6; ++type) {
    TestImage copy = start;
    EXPECT_EQ(GradationBlur(copy.view, source.view, type, 0), kImageOk);
    for (std::uint32_t y = 0; y < 9; ++y) {
      for (std::uint32_t x = 0; x < 17; ++x) ASSERT_EQ(copy.Get(x, y), source.Get(x, y));
    }
    TestImage at_255 = start;
    TestImage at_256 = start;
    GradationBlur(at_255.view, source.view, type, 255);
    GradationBlur(at_256.view, source.view, type, 256);
    EXPECT_EQ(at_255.bytes, at_256.bytes) << type;
  }
  // Other equal formats pass the checks and are left.
  TestImage mask = RandomImage(17, 9, kPixel8, &random);
  const TestImage mask_before = mask;
  EXPECT_EQ(GradationBlur(mask.view, mask_before.view, 5, 3), kImageOk);
  EXPECT_EQ(mask.bytes, mask_before.bytes);
}

// Blurring (or copying at level 0) in place, or between overlapping views of one buffer, gives
// what it gives into a separate image.
TEST(GradationBlurTest, SharedPixels) {
  std::mt19937 random(4);
  for (std::uint32_t type = 0; type < 6; ++type) {
    for (KernelForm form : {KernelForm::kScalar, KernelForm::kSse2}) {
      const std::uint32_t level = form == KernelForm::kScalar ? 0 : 3;
      const TestImage source = RandomImage(23, 11, kPixel32, &random);
      TestImage separate(23, 11, kPixel32);
      ASSERT_EQ(GradationBlur(separate.view, source.view, type, level, form), kImageOk);
      TestImage in_place = source;
      ASSERT_EQ(GradationBlur(in_place.view, in_place.view, type, level, form), kImageOk);
      EXPECT_EQ(in_place.bytes, separate.bytes) << type;

      // The destination one row below the source, in one buffer of 12 rows.
      TestImage buffer(23, 12, kPixel32);
      for (std::uint32_t y = 0; y < 11; ++y) {
        for (std::uint32_t x = 0; x < 23; ++x) buffer.Set(x, y, source.Get(x, y));
      }
      ImageDescriptor upper = buffer.view;
      upper.height = 11;
      ImageDescriptor lower = upper;
      lower.pixels += lower.pitch;
      ASSERT_EQ(GradationBlur(lower, upper, type, level, form), kImageOk);
      for (std::uint32_t y = 0; y < 11; ++y) {
        for (std::uint32_t x = 0; x < 23; ++x) {
          ASSERT_EQ(buffer.Get(x, y + 1), separate.Get(x, y)) << type << " " << x << "," << y;
        }
      }
    }
  }
}

// Rows longer than the SSE2 pass takes at once, and images wider than its column strips.
TEST(GradationBlurTest, LongRows) {
  std::mt19937 random(6);
  const TestImage source = RandomImage(2100, 5, kPixel32, &random);
  for (std::uint32_t type = 0; type < 6; ++type) {
    for (std::uint32_t level : {3u, 255u}) {
      TestImage scalar(2100, 5, kPixel32);
      TestImage sse2(2100, 5, kPixel32);
      GradationBlur(scalar.view, source.view, type, level, KernelForm::kScalar);
      GradationBlur(sse2.view, source.view, type, level, KernelForm::kSse2);
      EXPECT_EQ(scalar.bytes, sse2.bytes) << type << " " << level;
    }
  }
}

// Both passes in one sweep give the scalar passes' bytes and stop at every row's end: odd widths
// around the four-pixel steps, heights below, at and above the rows the column window spans, in
// place and into a separate image.
TEST(GradationBlurTest, SweepOfBothPasses) {
  struct Case {
    std::uint32_t width, height, level;
  };
  const Case cases[] = {{1, 1, 1},  {3, 7, 2},  {5, 6, 2},   {7, 5, 2},    {9, 13, 4},
                        {13, 9, 4}, {17, 3, 9}, {37, 21, 9}, {6, 11, 255}, {101, 33, 16}};
  std::mt19937 random(8);
  for (const Case& c : cases) {
    for (std::uint32_t type : {4u, 5u}) {
      const TestImage source = RandomImage(c.width, c.height, kPixel32, &random);
      TestImage scalar(c.width, c.height, kPixel32);
      TestImage vector(c.width, c.height, kPixel32);
      ASSERT_EQ(GradationBlur(scalar.view, source.view, type, c.level, KernelForm::kScalar),
                kImageOk);
      ASSERT_EQ(GradationBlur(vector.view, source.view, type, c.level, KernelForm::kSse2),
                kImageOk);
      EXPECT_EQ(vector.bytes, scalar.bytes) << c.width << "x" << c.height << " " << c.level;
      EXPECT_TRUE(vector.PaddingIntact());
      TestImage in_place = source;
      ASSERT_EQ(GradationBlur(in_place.view, in_place.view, type, c.level), kImageOk);
      EXPECT_EQ(in_place.bytes, scalar.bytes) << c.width << "x" << c.height << " " << c.level;
    }
  }
}

}  // namespace
}  // namespace kve

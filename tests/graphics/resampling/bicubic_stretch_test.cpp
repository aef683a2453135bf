// The bicubic stretch: refused scales, the exact copy at scale 1, renormalised edges, empty
// neighbourhoods and saturation.
#include "graphics/resampling/bicubic_stretch.h"

#include <gtest/gtest.h>

#include <limits>

#include "graphics/compose_kernels.h"
#include "graphics/image_result.h"
#include "tests/graphics/geometry/numbered_image.h"

namespace kve {
namespace {

using testing_images::NumberedImage;
using testing_images::TestImage;

TEST(BicubicStretchTest, ScalesNotAboveZeroAreRefused) {
  const TestImage source = NumberedImage(4, 4);
  TestImage destination(4, 4, kPixel32);
  const TestImage before = destination;
  for (float scale : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_EQ(BicubicStretch(destination.view, 0, 0, source.view, 0, 0, scale, 1, false),
              kImageZeroScale);
    EXPECT_EQ(BicubicStretch(destination.view, 0, 0, source.view, 0, 0, 1, scale, false),
              kImageZeroScale);
  }
  EXPECT_EQ(destination.bytes, before.bytes);
}

TEST(BicubicStretchTest, UnitScaleWithIntegralCentresCopies) {
  std::mt19937 random(5);
  const TestImage source = testing_images::RandomImage(13, 9, kPixel32, &random);
  TestImage destination(13, 9, kPixel32);
  ASSERT_EQ(BicubicStretch(destination.view, 4, 3, source.view, 4, 3, 1, 1, false), kImageOk);
  EXPECT_EQ(destination.bytes, source.bytes);
}

TEST(BicubicStretchTest, EdgesKeepTheirLevelAndOutsideIsZero) {
  TestImage source(6, 6, kPixel24);
  source.Fill(0x80C04020);
  TestImage destination(20, 20, kPixel24);
  // Twice the size about the centres; the destination reaches past the source on every side.
  ASSERT_EQ(BicubicStretch(destination.view, 10, 10, source.view, 3, 3, 2, 2, false), kImageOk);
  EXPECT_EQ(destination.Get(10, 10), 0x80C04020u);
  EXPECT_EQ(destination.Get(4, 10), 0x80C04020u);  // at the left edge: no darkening
  EXPECT_EQ(destination.Get(0, 0), 0u);            // no tap inside the source
  // A sharp step overshoots on both sides; the results saturate.
  TestImage step(8, 1, kPixel24);
  for (std::uint32_t x = 0; x < 8; ++x) step.Set(x, 0, x < 4 ? 0 : 0x00FFFFFF);
  TestImage wide(32, 1, kPixel24);
  BicubicStretch(wide.view, 0, 0, step.view, 0, 0, 4, 1, false);
  for (std::uint32_t x = 0; x < 32; ++x) {
    const std::uint32_t v = wide.Get(x) & 0xFF;
    EXPECT_LE(v, 255u);
  }
  EXPECT_EQ(wide.Get(0) & 0xFF, 0u);
  EXPECT_EQ(wide.Get(31) & 0xFF, 255u);
}

// The AVX2 rows give the scalar rows' bytes (as the SSE2 rows do) and stop at every row's end:
// widths 1 to 17 around the eight-pixel steps, enlarging and shrinking, with the destination
// reaching past the source on every side and rows starting inside the stretch.
TEST(BicubicStretchTest, VectorRowsMatchScalarRows) {
  if (BestComposeKernelKind() < ComposeKernelKind::kAvx2) GTEST_SKIP() << "no AVX2";
  std::mt19937 random(9);
  const BicubicRowsKernel forms[] = {Sse2BicubicRows(), Avx2BicubicRows()};
  for (std::uint32_t width = 1; width <= 17; ++width) {
    for (float scale : {0.45f, 1.5f, 2.75f}) {
      const TestImage source = testing_images::RandomImage(7 + width % 5, 6, kPixel32, &random);
      TestImage expected(width, 5, kPixel32);
      const auto rows_into = [&](const TestImage& image) {
        const float ix = 1.0f / scale;
        return BicubicRows{
            image.view, source.view, 3,        -2.2f + 0.1f * static_cast<float>(width),
            -1.7f,      ix,          ix * 0.9f};
      };
      ScalarBicubicRows()(rows_into(expected));
      for (BicubicRowsKernel form : forms) {
        TestImage vector(width, 5, kPixel32);
        form(rows_into(vector));
        EXPECT_EQ(vector.bytes, expected.bytes) << width << " at " << scale;
        EXPECT_TRUE(vector.PaddingIntact());
      }
    }
  }
}

}  // namespace
}  // namespace kve

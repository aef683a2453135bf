// The centred stretches: placement, centring and cropping, the filter chosen by the rates, the
// filters' edge rules and the weight table.
#include "graphics/resampling/centred_stretch.h"

#include <gtest/gtest.h>

#include "tests/graphics/geometry/numbered_image.h"

namespace kve {
namespace {

using testing_images::Numbered;
using testing_images::NumberedImage;
using testing_images::TestImage;

TEST(CentredStretchTest, PlacementCentresCropsAndSkips) {
  BuildWeightTable();
  const TestImage source = NumberedImage(4, 4);
  TestImage destination(10, 10, kPixel32);
  destination.Fill(0x33333333);
  // A rate that makes a side below half a pixel draws nothing.
  StretchCentredPoint(destination.view, source.view, 0x1000, 0x10000);
  StretchCentredFiltered(destination.view, source.view, 0x1000, 0x10000);
  // A rate below 0x100 has no box: nothing either.
  StretchCentredFiltered(destination.view, source.view, 0xFF, 0x10000);
  EXPECT_EQ(destination.Get(5, 5), 0x33333333u);
  // Unit rate: the source centred at (3, 3), the border untouched.
  StretchCentredPoint(destination.view, source.view, 0x10000, 0x10000);
  EXPECT_EQ(destination.Get(3, 3), Numbered(0, 0));
  EXPECT_EQ(destination.Get(6, 6), Numbered(3, 3));
  EXPECT_EQ(destination.Get(2, 3), 0x33333333u);
  EXPECT_EQ(destination.Get(7, 7), 0x33333333u);
  // Four times as large (16 x 16) in a 10 x 10 destination: cropped on both sides.
  StretchCentredPoint(destination.view, source.view, 0x40000, 0x40000);
  EXPECT_EQ(destination.Get(0, 0), Numbered(0, 0));  // pixel 3 of 16: source 0
  EXPECT_EQ(destination.Get(9, 9), Numbered(3, 3));
  // Destinations of other formats are left.
  TestImage mask(10, 10, kPixel8);
  const TestImage mask_before = mask;
  StretchCentredPoint(mask.view, source.view, 0x10000, 0x10000);
  EXPECT_EQ(mask.bytes, mask_before.bytes);
}

TEST(CentredStretchTest, FilterFollowsTheRates) {
  BuildWeightTable();
  std::mt19937 random(3);
  const TestImage source = testing_images::RandomImage(16, 12, kPixel32, &random);
  struct Case {
    std::uint32_t rate_x, rate_y;
    std::uint32_t (*sample)(const ImageDescriptor&, const ResampleBox&, std::uint32_t,
                            std::uint32_t);
  };
  const Case cases[] = {
      {0x8000, 0x10000,
       [](auto& s, auto& b, std::uint32_t u, std::uint32_t v) { return SampleArea(s, b, u, v); }},
      {0x7FFF, 0x10000,
       [](auto& s, auto& b, std::uint32_t u, std::uint32_t v) {
         return SampleBoxAverage(s, b, u, v);
       }},
      {0x10000, 0x18000,
       [](auto& s, auto& b, std::uint32_t u, std::uint32_t v) {
         return SampleBilinear8(s, b, u, v);
       }},
  };
  for (const Case& c : cases) {
    TestImage destination(20, 20, kPixel32);
    StretchCentredFiltered(destination.view, source.view, c.rate_x, c.rate_y);
    // The scaled image's top-left pixel (fully inside the destination when it is smaller).
    const std::uint32_t scaled_width = (16 * c.rate_x + 0x8000) >> 16;
    const std::uint32_t scaled_height = (12 * c.rate_y + 0x8000) >> 16;
    const ResampleBox box{0x10000 / (c.rate_x >> 8), 0x10000 / (c.rate_y >> 8)};
    const bool bilinear = c.rate_x >= 0x10000 && c.rate_y >= 0x10000;
    const std::uint32_t ox = bilinear ? 0 : box.width << 7;
    const std::uint32_t oy = bilinear ? 0 : box.height << 7;
    {
      const std::uint32_t x0 = 10 - scaled_width / 2;
      const std::uint32_t y0 = 10 - scaled_height / 2;
      EXPECT_EQ(destination.Get(x0, y0), c.sample(source.view, box, ox, oy)) << c.rate_x;
    }
  }
}

TEST(CentredStretchTest, FilterEdgeRules) {
  BuildWeightTable();
  TestImage source(2, 2, kPixel32);
  source.Fill(0xFF804020);
  // Bilinear at the right-most column halfway: the missing right pair counts as zero.
  EXPECT_EQ(SampleBilinear8(source.view, {}, 0x18000, 0), 0x7F402010u);
  // A box of a half-transparent source keeps the opaque colour and halves the alpha.
  source.Set(1, 0, 0x00000000);
  source.Set(1, 1, 0x00000000);
  EXPECT_EQ(SampleBoxAverage(source.view, {512, 512}, 0, 0), 0x7F804020u);
  // The area filter over one whole pixel returns it.
  EXPECT_EQ(SampleArea(source.view, {256, 256}, 0, 0), 0xFF804020u);
}

}  // namespace
}  // namespace kve

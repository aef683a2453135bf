// The displacement warps: the refusal codes in their order, the offsets of the full-strength,
// scaled and morph kernels, the distance map's factors and rounding, and the displacement
// switch's two readings of a position outside the window.
#include "graphics/warps/displacement_warps.h"

#include <gtest/gtest.h>

#include <cstring>

#include "graphics/image_library.h"
#include "graphics/image_result.h"
#include "tests/graphics/geometry/numbered_image.h"

namespace kve {
namespace {

using testing_images::Numbered;
using testing_images::NumberedImage;
using testing_images::TestImage;

TestImage VectorMap(std::uint32_t width, std::uint32_t height, std::int16_t vx, std::int16_t vy) {
  TestImage map(width, height, kPixelVector);
  const std::uint32_t v =
      static_cast<std::uint16_t>(vx) | (std::uint32_t{static_cast<std::uint16_t>(vy)} << 16);
  map.Fill(v);
  return map;
}

TEST(DisplacementWarpsTest, RefusalsComeInOrder) {
  const TestImage source = NumberedImage(8, 6);
  TestImage destination(8, 6, kPixel32);
  const TestImage map = VectorMap(8, 6, 0, 0);
  const TestImage narrow = VectorMap(7, 6, 0, 0);
  const TestImage other = VectorMap(8, 5, 0, 0);
  const TestImage d24(8, 6, kPixel24);
  EXPECT_EQ(DisplaceThroughVectorMaps(destination.view, source.view, narrow.view, &other.view, 257,
                                      false),
            kImageLevelTooHigh);
  EXPECT_EQ(DisplaceThroughVectorMaps(destination.view, source.view, narrow.view, &other.view, 256,
                                      false),
            kImageVectorMapSize);
  EXPECT_EQ(DisplaceThroughVectorMaps(d24.view, source.view, map.view, &other.view, 256, false),
            kImageSecondMapSize);
  EXPECT_EQ(DisplaceThroughVectorMaps(d24.view, source.view, map.view, nullptr, 256, false),
            kImagePairNotAllowed);
}

TEST(DisplacementWarpsTest, VectorOffsetsByKernel) {
  const TestImage source = NumberedImage(8, 6);
  for (bool interpolate : {false, true}) {
    // An all-zero map reproduces the source; so does level 0 without a second map.
    TestImage destination(8, 6, kPixel32);
    const TestImage zero = VectorMap(8, 6, 0, 0);
    ASSERT_EQ(DisplaceThroughVectorMaps(destination.view, source.view, zero.view, nullptr, 256,
                                        interpolate),
              kImageOk);
    EXPECT_EQ(destination.bytes, source.bytes);
    TestImage copied(8, 6, kPixel32);
    const TestImage shift = VectorMap(8, 6, 16, 0);
    DisplaceThroughVectorMaps(copied.view, source.view, shift.view, nullptr, 0, interpolate);
    EXPECT_EQ(copied.bytes, source.bytes);
    // (16, 0) at full strength: one pixel to the left, the last column 0.
    DisplaceThroughVectorMaps(destination.view, source.view, shift.view, nullptr, 256, interpolate);
    for (std::uint32_t y = 0; y < 6; ++y) {
      for (std::uint32_t x = 0; x < 8; ++x) {
        EXPECT_EQ(destination.Get(x, y), x < 7 ? Numbered(x + 1, y) : 0u) << interpolate;
      }
    }
    // The morph halfway between (0, 0) and (32, 0) is one pixel.
    const TestImage far = VectorMap(8, 6, 32, 0);
    DisplaceThroughVectorMaps(destination.view, source.view, zero.view, &far.view, 128,
                              interpolate);
    EXPECT_EQ(destination.Get(2, 3), Numbered(3, 3)) << interpolate;
    // A second map at 256 displaces by it alone: two pixels.
    DisplaceThroughVectorMaps(destination.view, source.view, zero.view, &far.view, 256,
                              interpolate);
    EXPECT_EQ(destination.Get(2, 3), Numbered(4, 3)) << interpolate;
    // Scaled by 128, (32, 0) is one pixel.
    DisplaceThroughVectorMaps(destination.view, source.view, far.view, nullptr, 128, interpolate);
    EXPECT_EQ(destination.Get(2, 3), Numbered(3, 3)) << interpolate;
  }
}

// A format-6 map with one entry for every pixel.
TestImage DistanceMap(std::uint32_t width, std::uint32_t height, std::int16_t vx, std::int16_t vy,
                      std::uint16_t index) {
  TestImage map(width, height, kPixelVectorDistance);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = map.view.Row(y) + x * 6;
      std::memcpy(p, &vx, 2);
      std::memcpy(p + 2, &vy, 2);
      std::memcpy(p + 4, &index, 2);
    }
  }
  return map;
}

TEST(DisplacementWarpsTest, DistanceFactorsRoundAndInterpolate) {
  TestImage source(8, 4, kPixel32);
  for (std::uint32_t x = 0; x < 8; ++x) {
    for (std::uint32_t y = 0; y < 4; ++y) source.Set(x, y, 0xFF000000u | (x * 32));
  }
  const std::uint32_t factors[] = {16384u | (16384u << 16)};
  const TestImage map = DistanceMap(8, 4, 2, 0, 0);
  TestImage destination(8, 4, kPixel32);
  // 2 x 16384 / 65536 = half a pixel: rounded up in point sampling.
  ASSERT_EQ(DisplaceThroughDistanceMap(destination.view, source.view, source.view, map.view,
                                       factors, 1, false),
            kImageOk);
  EXPECT_EQ(destination.Get(3, 1), source.Get(4, 1));
  // Interpolated: offset 0 with fraction 8 of 16, halfway to the next column.
  DisplaceThroughDistanceMap(destination.view, source.view, source.view, map.view, factors, 1,
                             true);
  EXPECT_EQ(destination.Get(3, 1) & 0xFF, 3u * 32 + 16);
  // An index past the table: no displacement.
  const TestImage past = DistanceMap(8, 4, 2000, 0, 7);
  DisplaceThroughDistanceMap(destination.view, source.view, source.view, past.view, factors, 1,
                             false);
  EXPECT_EQ(destination.bytes, source.bytes);
}

TEST(DisplacementWarpsTest, SwitchDecidesWhetherRowsWrap) {
  const TestImage source = NumberedImage(6, 4);
  // (-1, 0) pixel: vx = -4 with factor 16384.
  const std::uint32_t factors[] = {16384u | (16384u << 16)};
  const TestImage map = DistanceMap(6, 4, -4, 0, 0);
  TestImage destination(6, 4, kPixel32);
  ASSERT_EQ(SetImageOpParameter(kDisplacementParameter, 0), 0u);
  DisplaceThroughDistanceMap(destination.view, source.view, source.view, map.view, factors, 1,
                             false);
  EXPECT_EQ(destination.Get(0, 0), 0u);
  // Column -1 of row 2 is the pixel before it in memory, the last of the row above's pitch.
  std::uint32_t before;
  std::memcpy(&before, source.view.Row(2) - 4, 4);
  EXPECT_EQ(destination.Get(0, 2), before);
  EXPECT_EQ(destination.Get(1, 2), Numbered(0, 2));
  ASSERT_EQ(SetImageOpParameter(kDisplacementParameter, 1), 0u);
  DisplaceThroughDistanceMap(destination.view, source.view, source.view, map.view, factors, 1,
                             false);
  for (std::uint32_t y = 0; y < 4; ++y) EXPECT_EQ(destination.Get(0, y), 0u);
  SetImageOpParameter(kDisplacementParameter, 0);
}

TEST(DisplacementWarpsTest, WindowReadsAroundItselfInsideTheWholeSource) {
  const TestImage whole = NumberedImage(10, 8);
  ImageDescriptor window = whole.view;
  ClipDescriptorToRect(&window, PixelRect{3, 2, 6, 5});
  const std::uint32_t factors[] = {16384u | (16384u << 16)};
  // Displacement (-1, -1) reaches into the whole source left of and above the window.
  TestImage map = DistanceMap(4, 4, -4, -4, 0);
  TestImage destination(4, 4, kPixel32);
  SetImageOpParameter(kDisplacementParameter, 1);
  ASSERT_EQ(
      DisplaceThroughDistanceMap(destination.view, window, whole.view, map.view, factors, 1, false),
      kImageOk);
  EXPECT_EQ(destination.Get(0, 0), Numbered(2, 1));
  SetImageOpParameter(kDisplacementParameter, 0);
  // A window that is not inside the whole source, or of another pitch, is refused.
  const TestImage elsewhere = NumberedImage(4, 4);
  EXPECT_EQ(DisplaceThroughDistanceMap(destination.view, elsewhere.view, whole.view, map.view,
                                       factors, 1, false),
            kImageVectorMapSize);
  const TestImage wrong_map = DistanceMap(5, 4, 0, 0, 0);
  EXPECT_EQ(DisplaceThroughDistanceMap(destination.view, window, whole.view, wrong_map.view,
                                       factors, 1, false),
            kImageVectorMapSize);
}

}  // namespace
}  // namespace kve

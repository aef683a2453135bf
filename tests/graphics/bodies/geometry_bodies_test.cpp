// The bodies that resize, reflect and transform bitmaps, and the perspective scale they and the
// display objects share.
#include <gtest/gtest.h>

#include "graphics/bodies/blit_bodies.h"
#include "graphics/bodies/resize_bodies.h"
#include "graphics/geometry/perspective_scale.h"
#include "tests/graphics/bodies/body_test_support.h"

namespace kve {
namespace {

using GeometryBodiesTest = testing::BodyTest;

// The source position is readable from the pixel, x in the low byte and y above it, and the set
// top byte tells a drawn pixel from a cleared one.
std::uint32_t Numbered(std::uint32_t x, std::uint32_t y) { return 0xFF000000u | (y << 8) | x; }

TEST(PerspectiveScale, Table) {
  struct Case {
    std::int32_t z, distance, scale;
  };
  // Depth z is 16.16 and the distance is whole. For z of 0 or more the scale is (distance << 32) /
  // (distance * 65536 + z), and 0x10000 when that divisor is 0. A negative z adds -z / distance to
  // 0x10000 instead: 50 in front of distance 100 gives 0x10000 + 0x8000. The last row's sum
  // exceeds 32 bits and is expected to wrap to a negative scale.
  const Case cases[] = {
      {0, 100, 0x10000},
      {0x10000, 0, 0x10000},
      {100 << 16, 100, 0x8000},  // twice as far: half the size
      {-(50 << 16), 100, 0x18000},
      {1, 1, static_cast<std::int32_t>((std::int64_t{1} << 32) / 65537)},
      {0x10000, -1, 0x10000},  // a negative distance that cancels the depth
      {0x7FFFFFFF, 0x7FFFFFFF,
       static_cast<std::int32_t>((std::int64_t{0x7FFFFFFF} << 32) /
                                 (std::int64_t{0x7FFFFFFF} * 65536 + 0x7FFFFFFF))},
      {-0x7FFFFFFF - 1, 1, static_cast<std::int32_t>(65536 + (std::int64_t{1} << 31))},
  };
  for (const Case& c : cases) {
    std::int32_t scale = 0;
    CalcPerspectiveScale(&scale, c.z, c.distance);
    EXPECT_EQ(scale, c.scale) << c.z << " " << c.distance;
  }
}

TEST(PerspectiveScale, ProjectsLogicalPoints) {
  const std::int32_t point[3] = {40 << 16, -(30 << 16), 100 << 16};
  std::int32_t out[2] = {};
  // Each axis has its own distance: at depth 100, x scales by 100 / (100 + 100) and y by 300 /
  // (300 + 100).
  EXPECT_EQ(ProjectLogicalPoint(out, point, 100, 300), kResultOk);
  EXPECT_EQ(out[0], 20 << 16);             // scale 1/2
  EXPECT_EQ(out[1], -(30 << 16) / 4 * 3);  // scale 3/4
  // At depth 0 the scale is exactly 0x10000, so even tiny and negative coordinates must come back
  // unchanged.
  const std::int32_t flat[3] = {-5, 7, 0};
  EXPECT_EQ(ProjectLogicalPoint(out, flat, 9, 9), kResultOk);
  EXPECT_EQ(out[0], -5);
  EXPECT_EQ(out[1], 7);
}

TEST_F(GeometryBodiesTest, MirrorBothWays) {
  Make(1, 3, 2, kPixel32, Numbered);
  EXPECT_EQ(MirrorBitmap(2, 1, kMirrorHorizontal), kResultOk);
  EXPECT_EQ(MirrorBitmap(3, 1, kMirrorVertical), kResultOk);
  for (std::uint32_t y = 0; y < 2; ++y) {
    for (std::uint32_t x = 0; x < 3; ++x) {
      // The calls make bitmaps 2 and 3 themselves; with width 3, column 0 shows source column 2.
      EXPECT_EQ(Get(2, x, y), Numbered(2 - x, y));
      EXPECT_EQ(Get(3, x, y), Numbered(x, 1 - y));
    }
  }
  // From the low end, the 16-bit components are x, 0xAAAA and 0xBBBB.
  Make(4, 3, 1, kPixelVectorDistance,
       [](std::uint32_t x, std::uint32_t) { return 0x0000BBBBAAAA0000u + x; });
  EXPECT_EQ(MirrorBitmap(5, 4, kMirrorHorizontal), kResultOk);
  // The last column's vector moves to column 0 as it was: it stays 2 and is not negated, although
  // the picture is reflected.
  EXPECT_EQ(Component(5, 0, 0, 0), 2);
  EXPECT_EQ(Component(5, 0, 0, 2), 0xBBBB);
  // A bad direction leaves the made destination in place, zero.
  EXPECT_EQ(MirrorBitmap(6, 1, 2), 0x80000016u);
  EXPECT_EQ(View(6).width, 3u);
  EXPECT_EQ(Get(6, 0, 0), 0u);
}

TEST_F(GeometryBodiesTest, HalfSize) {
  Make(1, 3, 5, kPixel32,
       [](std::uint32_t x, std::uint32_t y) { return 0x01010101u * (x + 10 * y); });
  EXPECT_EQ(CreateHalfSizeBitmap(2, 1), kResultOk);
  // Odd sides round up: 3 becomes 2 and 5 becomes 3.
  EXPECT_EQ(View(2).width, 2u);
  EXPECT_EQ(View(2).height, 3u);
  EXPECT_EQ(View(2).format, kPixel32);
  // The final average is 5.5 and rounds up to 6 in each byte.
  EXPECT_EQ(Get(2, 0, 0), 0x01010101u * 6);  // avg(avg(0, 10), avg(1, 11)) = avg(5, 6)
  // One side of a single pixel is enough to be refused, whichever side it is, and the refusal
  // comes before a destination is made.
  Make(3, 1, 5, kPixel32);
  EXPECT_EQ(CreateHalfSizeBitmap(4, 3), 0x80000006u);
  Make(3, 5, 1, kPixel32);
  EXPECT_EQ(CreateHalfSizeBitmap(4, 3), 0x80000006u);
  EXPECT_FALSE(Exists(4));
  EXPECT_EQ(CreateHalfSizeBitmap(16384, 1), 0x80000009u);
}

TEST_F(GeometryBodiesTest, StretchRange) {
  Make(1, 4, 4, kPixel32, Numbered);
  Make(2, 8, 8, kPixel32);
  struct Case {
    std::int32_t dx, dy, dw, dh, sx, sy, sw, sh;
    std::uint32_t code;
  };
  // The first two rows succeed without drawing. A destination side of 1 gives 5 and a source side
  // of 1 gives 6. The last row has the same code because 0x8000 << 16 is 2^31, one more than a
  // signed 32-bit value holds.
  const Case cases[] =
      {
          {8, 0, 4, 4, 0, 0, 4, 4, 0},   // wholly outside the destination
          {0, -4, 4, 4, 0, 0, 4, 4, 0},  // wholly above it
          {0, 0, 1, 4, 0, 0, 4, 4, 5},      {0, 0, 4, 1, 0, 0, 4, 4, 5},
          {0, 0, 4, 4, 0, 0, 1, 4, 6},      {0, 0, 4, 4, 0, 0, 4, 1, 6},
          {0, 0, 4, 4, 0, 0, 0x8000, 4, 6},  // a range that does not fit 16.16
      };
  for (const Case& c : cases) {
    EXPECT_EQ(StretchBitmapRange(2, c.dx, c.dy, c.dw, c.dh, 1, c.sx, c.sy, c.sw, c.sh), c.code)
        << c.dx << " " << c.dw << " " << c.sw;
  }
  // Checked once after all the rows: bitmap 2 must still be as it was made.
  for (std::uint32_t y = 0; y < 8; ++y) {
    for (std::uint32_t x = 0; x < 8; ++x) ASSERT_EQ(Get(2, x, y), 0u);
  }
  Make(3, 8, 8, kPixel24);
  EXPECT_EQ(StretchBitmapRange(3, 0, 0, 4, 4, 1, 0, 0, 4, 4), 8u);
  // Twice the size into the lower right quarter.
  EXPECT_EQ(StretchBitmapRange(2, 4, 4, 8, 8, 1, 0, 0, 4, 4), 0u);
  // The 8 x 8 target starts at (4, 4), so only its upper left 4 x 4 pixels fit and everything
  // before that corner stays zero.
  EXPECT_EQ(Get(2, 3, 3), 0u);
  EXPECT_NE(Get(2, 4, 4), 0u);
}

TEST_F(GeometryBodiesTest, StretchedCopy) {
  Make(1, 4, 2, kPixel32, Numbered);
  EXPECT_EQ(CreateStretchedBitmap(2, 1, 0x20000, 0x18000, false), 0u);
  // The factors are 16.16: 4 * 0x20000 >> 16 = 8 and 2 * 0x18000 >> 16 = 3.
  EXPECT_EQ(View(2).width, 8u);
  EXPECT_EQ(View(2).height, 3u);
  // At factor 2, column 7 comes from source column 7 / 2 = 3.
  EXPECT_EQ(Get(2, 7, 0), Numbered(3, 0));
  EXPECT_EQ(CreateStretchedBitmap(2, 1, 0x3FFF, 0x10000, true), 4u);  // 4 x 0x3FFF >> 16 = 0
  Make(3, 2, 2, kPixel8);
  EXPECT_EQ(CreateStretchedBitmap(2, 3, 0x10000, 0x10000, false), 3u);
  // The size is computed in 64 bits: 32768 x 2 would wrap to 0 in 32.
  Make(4, 0x8000, 1, kPixel24);
  EXPECT_EQ(CreateStretchedBitmap(5, 4, 0x20000, 0x10000, false), 0u);
  EXPECT_EQ(View(5).width, 0x10000u);
  // The height becomes 0x800, and 0x10000 * 0x800 is 0x8000000 pixels.
  EXPECT_EQ(CreateStretchedBitmap(5, 4, 0x20000, 0x10000 * 0x800, false), 1u);  // too many pixels
}

TEST_F(GeometryBodiesTest, FitKeepsTheAspect) {
  Make(1, 4, 2, kPixel32, [](std::uint32_t, std::uint32_t) { return 0xFF808080u; });
  Make(2, 8, 8, kPixel32, [](std::uint32_t, std::uint32_t) { return 0x12345678u; });
  EXPECT_EQ(FitBitmapKeepingAspect(2, 1), kResultOk);
  // Scale 2: 8 x 4 in the middle rows 2 to 5, the rest cleared.
  for (std::uint32_t y = 0; y < 8; ++y) {
    // The smaller of 8 / 4 and 8 / 2 wins, so the height is 4 and (8 - 4) / 2 = 2 rows stay empty
    // above and below.
    const bool drawn = y >= 2 && y <= 5;
    EXPECT_EQ(Get(2, 0, y) != 0, drawn) << y;
    EXPECT_EQ(Get(2, 7, y) != 0, drawn) << y;
  }
  // Tall into wide: the margin goes to the sides.
  Make(3, 2, 4, kPixel32, [](std::uint32_t, std::uint32_t) { return 0xFF808080u; });
  EXPECT_EQ(FitBitmapKeepingAspect(2, 3), kResultOk);
  // A 2 x 4 source becomes 4 x 8, which fills columns 2 to 5; the checks take the pixels on both
  // sides of each edge.
  EXPECT_EQ(Get(2, 1, 0), 0u);
  EXPECT_NE(Get(2, 2, 0), 0u);
  EXPECT_NE(Get(2, 5, 7), 0u);
  EXPECT_EQ(Get(2, 6, 7), 0u);
  // An empty source or destination only clears.
  Make(2, 8, 8, kPixel32, [](std::uint32_t, std::uint32_t) { return 0x12345678u; });
  Make(4, 0, 3, kPixel32);
  EXPECT_EQ(FitBitmapKeepingAspect(2, 4), kResultOk);
  EXPECT_EQ(Get(2, 3, 3), 0u);
  EXPECT_EQ(FitBitmapKeepingAspect(4, 1), kResultOk);
  // A source so tall that its width shrinks below a pixel: no area, only cleared.
  Make(5, 1, 0x100000, kPixel8);
  Make(6, 2, 1, kPixel32, [](std::uint32_t, std::uint32_t) { return 0x12345678u; });
  EXPECT_EQ(FitBitmapKeepingAspect(6, 5), kResultOk);
  EXPECT_EQ(Get(6, 0, 0), 0u);
}

TEST_F(GeometryBodiesTest, BlitCodes) {
  Make(1, 4, 4, kPixel32, Numbered);
  Make(2, 4, 4, kPixel32);
  Make(3, 4, 4, kPixel24);
  EXPECT_EQ(AffineBlitBitmap(2, 0, 0, 1, 0, 0, 0, 0x10000, 0x10000, 0, false), 0u);
  EXPECT_EQ(Get(2, 3, 2), Numbered(3, 2));
  EXPECT_EQ(AffineBlitBitmap(2, 0, 0, 1, 0, 0, 0, 0, 0x10000, 0, false), 3u);
  EXPECT_EQ(AffineBlitBitmapOver(3, 0, 0, 1, 0, 0, 0, 0x10000, 0, 0, true), 3u);
  EXPECT_EQ(AffineBlitBitmapOver(3, 0, 0, 1, 0, 0, 0, 0x10000, 0x10000, 0, true), 0u);
  // Only the colour bytes are compared, since the destination is a 24-bit format and the source
  // carries an alpha.
  EXPECT_EQ(Get(3, 1, 1) & 0xFFFFFF, Numbered(1, 1) & 0xFFFFFF);
  EXPECT_EQ(RotateZoomBitmap(2, 1, 0x10000, 0), 0u);
  // Unlike the blit above, which takes a 32-bit source onto a 24-bit bitmap, this one refuses
  // mixed formats. A zero zoom has its own code, 4.
  EXPECT_EQ(RotateZoomBitmap(3, 1, 0x10000, 0), 3u);
  EXPECT_EQ(RotateZoomBitmap(2, 1, 0, 0), 4u);

  QuadTransform transform;
  transform.position_x = 0;
  // Filled with a value that Numbered does not produce here, so the match below can only come from
  // drawing.
  Make(2, 4, 4, kPixel32, [](std::uint32_t, std::uint32_t) { return 0x55555555u; });
  EXPECT_EQ(DrawBitmap3D(2, 1, transform, 0, 0), kResultOk);
  EXPECT_EQ(Get(2, 0, 0), Numbered(0, 0));
}

}  // namespace
}  // namespace kve

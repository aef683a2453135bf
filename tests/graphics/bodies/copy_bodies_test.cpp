// The copy and transfer bodies: duplicates with their draw offset, cut-out ranges, clipped
// rectangle transfers and composes with their codes.
#include "graphics/bodies/copy_bodies.h"

#include <gtest/gtest.h>

#include "graphics/bodies/bitmap_management.h"
#include "tests/graphics/bodies/body_test_support.h"

namespace kve {
namespace {

using CopyBodiesTest = testing::BodyTest;

// Packs the position into the pixel, x in the low byte and y in the next, so a copied pixel tells
// where it came from: Numbered(4, 2) is 0xFF000204. The 0xFF on top keeps (0, 0) distinct from an
// untouched zero pixel.
std::uint32_t Numbered(std::uint32_t x, std::uint32_t y) { return 0xFF000000u | (y << 8) | x; }

TEST_F(CopyBodiesTest, DuplicateTakesPixelsFormatAndDrawOffset) {
  Make(1, 5, 3, kPixel24, Numbered);
  ASSERT_EQ(SetBitmapDrawOffset(1, 7, -8), 1u);
  // Made 1 x 1 and 8-bit first, so the checks below show that duplicating replaces size and
  // format.
  Make(2, 1, 1, kPixel8);
  EXPECT_EQ(DuplicateBitmap(2, 1), 0u);
  const ImageDescriptor copy = View(2);
  EXPECT_EQ(copy.width, 5u);
  EXPECT_EQ(copy.height, 3u);
  EXPECT_EQ(copy.format, kPixel24);
  EXPECT_EQ(Get(2, 4, 2), Numbered(4, 2));
  std::int32_t offset[2] = {};
  GetBitmapDrawOffset(offset, 2);
  EXPECT_EQ(offset[0], 7);
  EXPECT_EQ(offset[1], -8);
  // Number 16384 is refused as a destination, with code 1.
  EXPECT_EQ(DuplicateBitmap(16384, 1), 1u);
}

TEST_F(CopyBodiesTest, RangeShowsTheSourceFromItsCornerAndZeroBeyond) {
  Make(1, 4, 4, kPixel32, Numbered);
  struct Case {
    std::uint32_t destination;
    std::int32_t x, y, width, height;
  };
  // Bit 31 asks for a cleared bitmap; with or without it the part past the source stays zero.
  const Case cases[] = {{0x80000002, 2, 1, 4, 5}, {2, 2, 1, 4, 5}, {2, -1, -2, 3, 3}};
  for (const Case& c : cases) {
    ASSERT_EQ(CopyBitmapRange(c.destination, 1, c.x, c.y, c.width, c.height), 0u);
    const ImageDescriptor range = View(2);
    ASSERT_EQ(range.width, static_cast<std::uint32_t>(c.width));
    for (std::int32_t y = 0; y < c.height; ++y) {
      for (std::int32_t x = 0; x < c.width; ++x) {
        // For the range at (2, 1), pixel (1, 2) shows source (3, 3), while pixel (2, 2) would need
        // column 4 and stays zero. For the corner (-1, -2), only the last row meets the source.
        const std::int32_t sx = c.x + x;
        const std::int32_t sy = c.y + y;
        const bool inside = sx >= 0 && sy >= 0 && sx < 4 && sy < 4;
        EXPECT_EQ(Get(2, x, y), inside ? Numbered(sx, sy) : 0u) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(CopyBitmapRange(2, 1, 0, 0, 0, 3), 3u);
  EXPECT_EQ(CopyBitmapRange(2, 1, 0, 0, 3, 0), 3u);
  // A zero side gives 3, but a negative side gives 1, the code that also covers too many pixels
  // and a refused number.
  EXPECT_EQ(CopyBitmapRange(2, 1, 0, 0, -3, 3), 1u);
  EXPECT_EQ(CopyBitmapRange(2, 1, 0, 0, 8193, 8192), 1u);  // above 0x4000000 pixels
  EXPECT_EQ(CopyBitmapRange(0x80004000, 1, 0, 0, 2, 2), 1u);
}

TEST_F(CopyBodiesTest, TransferKeepsTheTargetPositionOfTheClippedRectangle) {
  Make(1, 4, 4, kPixel32, Numbered);
  Make(2, 6, 6, kPixel32);
  EXPECT_EQ(TransferBitmapRect(2, 0, 0, 1, 0, 0, 0, 2), 3u);
  EXPECT_EQ(TransferBitmapRect(2, 0, 0, 1, 0, 0, 2, 0), 3u);
  // Wholly outside the source: nothing is drawn.
  EXPECT_EQ(TransferBitmapRect(2, 0, 0, 1, 4, 0, 2, 2), 0u);
  EXPECT_EQ(TransferBitmapRect(2, 0, 0, 1, -5, -5, 3, 3), 0u);
  EXPECT_EQ(TransferBitmapRect(2, 0, 0, 1, 0, 0, -2, 2), 0u);
  // One sweep covers the five calls above: neither the refused ones nor the empty ones may have
  // written a pixel.
  for (std::uint32_t y = 0; y < 6; ++y) {
    for (std::uint32_t x = 0; x < 6; ++x) ASSERT_EQ(Get(2, x, y), 0u);
  }
  // From (-1, 2) 3 x 5: the cut starts at source (0, 2) and still lands at (1, 1).
  EXPECT_EQ(TransferBitmapRect(2, 1, 1, 1, -1, 2, 3, 5), 0u);
  // Columns 0 to 1 and rows 2 to 3 survive the cut, so only a 2 x 2 block at (1, 1) to (2, 2) is
  // written and its neighbours stay zero.
  EXPECT_EQ(Get(2, 1, 1), Numbered(0, 2));
  EXPECT_EQ(Get(2, 2, 2), Numbered(1, 3));
  EXPECT_EQ(Get(2, 3, 1), 0u);
  EXPECT_EQ(Get(2, 1, 3), 0u);
  EXPECT_EQ(Get(2, 0, 1), 0u);
  // The right edge, 0x7FFFFFFF + 0x7FFFFFFF, does not fit 32 signed bits; the rectangle must still
  // count as outside.
  EXPECT_EQ(TransferBitmapRect(2, 0, 0, 1, 0x7FFFFFFF, 0, 0x7FFFFFFF, 1), 0u);
}

TEST_F(CopyBodiesTest, ComposeCodes) {
  Make(1, 4, 4, kPixel32, Numbered);
  Make(2, 4, 4, kPixel32);
  Make(3, 4, 4, kPixelVector);
  struct Case {
    std::uint32_t destination;
    std::int32_t x;
    std::uint32_t op, level, code;
  };
  // In order: accepted, other format, unknown op, level above 256, then no overlap on the right
  // and on the left.
  const Case cases[] = {
      {2, 0, 0, 0, 0},   {3, 0, 0, 0, 3}, {2, 0, 10, 0, 4},
      {2, 0, 0, 257, 5}, {2, 4, 0, 0, 6}, {2, -4, 128, 0, 6},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ComposeBitmapAt(c.destination, c.x, 0, 1, c.op, c.level), c.code) << c.op;
  }
  EXPECT_EQ(ComposeBitmapAt(2, 1, 0, 1, 128, 0), 0u);
  EXPECT_EQ(Get(2, 1, 0), Numbered(0, 0));
}

TEST_F(CopyBodiesTest, ColourUnderTheSourceAlpha) {
  Make(1, 3, 2, kPixel32,
       [](std::uint32_t x, std::uint32_t y) { return (x + 3 * y) << 24 | 0x123456; });
  Make(2, 2, 3, kPixel32, [](std::uint32_t, std::uint32_t) { return 0xFFFFFFFFu; });
  EXPECT_EQ(CopyBitmapAlphaWithColor(2, 1, 0xAABBCCDD), 0u);
  // The source alpha at (1, 1) is 1 + 3 * 1 = 4; it replaces the 0xAA of the colour.
  EXPECT_EQ(Get(2, 1, 1), 0x04BBCCDDu);
  EXPECT_EQ(Get(2, 1, 2), 0xFFFFFFFFu);  // below the common area: untouched
}

}  // namespace
}  // namespace kve

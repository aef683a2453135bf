// The checked bodies that make bitmaps and move pixels in and out of them.
#include "graphics/bodies/bitmap_management.h"

#include <gtest/gtest.h>

#include "graphics/image_library.h"
#include "graphics/pictures/bitmap_table_forwarders.h"
#include "tests/graphics/picture_test_support.h"

namespace kve {
namespace {

// Checks the calls that create, fill, read, clear and convert bitmaps, and the forwarders that
// reach the bitmap table. Each test works on numbered bitmaps in the fixture's manager, and steps
// within a test build on the pixels and settings left by earlier ones. Return conventions differ
// between the calls: setting and clearing give 1 on success, while reading and format changes give
// 0.
class BitmapManagementTest : public testing::BitmapTableTest {};

TEST_F(BitmapManagementTest, CreateChecksNumberAndSize) {
  struct Case {
    std::uint32_t bitmap, width, height, format;
    ResultCode code;
  };
  // The limit is on the pixel count: 8192 * 8192 = 67108864 is accepted and one more row is
  // refused. 65536 * 65536 is 2 to the 32nd, which would wrap to 0 in 32 bits and slip past a
  // check done at that width.
  const Case cases[] = {
      {16384, 1, 1, 1, kCreateNumberRefused},
      {0xFFFFFFFF, 1, 1, 1, kCreateNumberRefused},
      {5, 0, 1, 1, kCreateSizeRefused},
      {5, 1, 0, 1, kCreateSizeRefused},
      {5, 8192, 8193, 1, kCreateSizeRefused},
      {5, 65536, 65536, 1, kCreateSizeRefused},
      {5, 1, 1, 8, kCreateFailed},
      {16383, 8192, 8192, 3, kResultOk},
      {5, 3, 2, 7, kResultOk},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CreateBitmap(c.bitmap, c.width, c.height, c.format), c.code)
        << c.bitmap << " " << c.width << "x" << c.height;
  }
  // Format 7 was accepted but is stored as format 1, at 4 bytes a pixel: 3 * 2 * 4 = 24 zero
  // bytes.
  EXPECT_EQ(testing::Describe(5), "3 2 1 none none");
  EXPECT_EQ(testing::Pixels(5), std::vector<std::uint8_t>(24, 0));
}

TEST_F(BitmapManagementTest, PixelsInAndOutAndFormatChanges) {
  // Each row has 6 pixel bytes and 2 of padding, as source rows are aligned to 4 bytes.
  const std::uint8_t rows[] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
  const std::int32_t offset[2] = {-3, 4};
  ASSERT_EQ(SetBitmapImage(2, 2, 2, kPixel24, rows, offset, true), 1u);
  EXPECT_EQ(testing::Describe(2), "2 2 1 -3 4");
  std::uint8_t out[12] = {};
  std::uint64_t size = 0;
  // The output is packed without padding, 2 * 2 * 3 = 12 bytes, so 11 is one too few.
  EXPECT_EQ(GetBitmapImage(out, &size, 11, 2), 10u);
  EXPECT_EQ(GetBitmapImage(out, &size, 12, 2), 0u);
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(out[11], 12);
  EXPECT_EQ(GetBitmapImage(out, &size, 12, 3), 9u);

  EXPECT_EQ(ClearBitmap(2, 0x00FF0000), 1u);
  // Pixels are stored blue first, so the red part of the colour lands in byte 2.
  EXPECT_EQ(testing::Pixels(2)[2], 0xFF);
  EXPECT_EQ(ClearBitmap(3, 0), 0u);

  EXPECT_EQ(ChangeBitmapFormat(2, kPixel32), 0u);
  // Widening to 32 bits makes the pixels opaque.
  EXPECT_EQ(testing::Pixels(2)[3], 0xFF);
  EXPECT_EQ(ChangeBitmapFormat(2, kPixel24), 0u);
  EXPECT_EQ(ChangeBitmapFormat(3, kPixel24), 1u);
  EXPECT_EQ(ChangeBitmapFormat(2, kPixel8), 2u);
  EXPECT_EQ(SetBitmapImage(2, 1, 1, kPixel24, nullptr, nullptr, false), 0u);
}

TEST_F(BitmapManagementTest, ForwardersReachTheBitmapTable) {
  EXPECT_EQ(DumpMemoryToBitmap(9, 0, 0, nullptr, 0, 12, 0), kDumpBitmapEmpty);
  ASSERT_EQ(CreateBitmap(9, 4, 4, kPixel32), kResultOk);
  const std::uint8_t bytes[] = {1, 2};
  EXPECT_EQ(DumpMemoryToBitmap(9, 0, 0, bytes, 2, 12, 0), kResultOk);

  const std::uint32_t first = manager_->GetBitmapStamp(9);
  SetKeepBitmapStamps(1);
  // While stamps are kept, making the bitmap again leaves its stamp unchanged; with the setting
  // off, the same call gives a new one.
  ASSERT_EQ(CreateBitmap(9, 2, 2, kPixel32), kResultOk);
  EXPECT_EQ(manager_->GetBitmapStamp(9), first);
  SetKeepBitmapStamps(0);
  ASSERT_EQ(CreateBitmap(9, 2, 2, kPixel32), kResultOk);
  EXPECT_NE(manager_->GetBitmapStamp(9), first);

  EXPECT_EQ(ForwardImageOpParameter(5, 1), 25u);
  EXPECT_EQ(ForwardImageOpParameter(kDisplacementParameter, 1), 0u);
  EXPECT_EQ(GetDisplacementSwitch(), 1u);
  // Switches displacement off again so that this test does not leave it on.
  ForwardImageOpParameter(kDisplacementParameter, 0);
}

}  // namespace
}  // namespace kve

// The checked bodies that make, free and describe bitmaps and move pixels in and out of them.
#include "graphics/bodies/bitmap_management.h"

#include <gtest/gtest.h>

#include <cstring>
#include <span>

#include "graphics/image_library.h"
#include "graphics/pictures/bitmap_table_forwarders.h"
#include "tests/graphics/picture_test_support.h"

namespace kve {
namespace {

class BitmapManagementTest : public testing::BitmapTableTest {};

TEST_F(BitmapManagementTest, CreateChecksNumberAndSize) {
  struct Case {
    std::uint32_t bitmap, width, height, format;
    ResultCode code;
  };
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
  EXPECT_EQ(testing::Describe(5), "3 2 1 none none");
  EXPECT_EQ(testing::Pixels(5), std::vector<std::uint8_t>(24, 0));
}

TEST_F(BitmapManagementTest, PixelsInAndOutAndFormatChanges) {
  const std::uint8_t rows[] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
  const std::int32_t offset[2] = {-3, 4};
  ASSERT_EQ(SetBitmapImage(2, 2, 2, kPixel24, rows, offset, true), 1u);
  EXPECT_EQ(testing::Describe(2), "2 2 1 -3 4");
  std::uint8_t out[12] = {};
  std::uint64_t size = 0;
  EXPECT_EQ(GetBitmapImage(out, &size, 11, 2), 10u);
  EXPECT_EQ(GetBitmapImage(out, &size, 12, 2), 0u);
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(out[11], 12);
  EXPECT_EQ(GetBitmapImage(out, &size, 12, 3), 9u);

  EXPECT_EQ(ClearBitmap(2, 0x00FF0000), 1u);
  EXPECT_EQ(testing::Pixels(2)[2], 0xFF);
  EXPECT_EQ(ClearBitmap(3, 0), 0u);

  EXPECT_EQ(ChangeBitmapFormat(2, kPixel32), 0u);
  EXPECT_EQ(testing::Pixels(2)[3], 0xFF);
  EXPECT_EQ(ChangeBitmapFormat(2, kPixel24), 0u);
  EXPECT_EQ(ChangeBitmapFormat(3, kPixel24), 1u);
  EXPECT_EQ(ChangeBitmapFormat(2, kPixel8), 2u);
  EXPECT_EQ(SetBitmapImage(2, 1, 1, kPixel24, {}, nullptr, false), 0u);
}

// The pixels come without a length from a script: the handler passes the block's size, and a
// block shorter than the rows refuses the call before anything changes.
TEST_F(BitmapManagementTest, SetImageRefusesAShortBlock) {
  const std::uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  struct Case {
    std::int32_t width, height;
    std::uint32_t format;
    bool padded;
    std::size_t needed;
  };
  const Case cases[] = {
      {2, 2, kPixel32, false, 16}, {2, 2, kPixel24, false, 12},
      {2, 2, kPixel24, true, 14},  // the last row needs no padding
      {3, 1, kPixel8, true, 3},    {2, 1, kPixel555, false, 4},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(CreateBitmap(4, 1, 1, kPixel8), kResultOk);
    const std::uint32_t stamp = manager_->GetBitmapStamp(4);
    EXPECT_EQ(SetBitmapImage(4, c.width, c.height, c.format,
                             std::span<const std::uint8_t>(bytes, c.needed - 1), nullptr, c.padded),
              0u)
        << c.needed;
    EXPECT_EQ(manager_->GetBitmapStamp(4), stamp) << "the bitmap was not made again";
    EXPECT_EQ(SetBitmapImage(4, c.width, c.height, c.format,
                             std::span<const std::uint8_t>(bytes, c.needed), nullptr, c.padded),
              1u)
        << c.needed;
  }
  EXPECT_EQ(testing::Pixels(4), std::vector<std::uint8_t>({1, 2, 3, 4}));
}

TEST_F(BitmapManagementTest, ReadOnePixel) {
  const std::uint8_t pixels24[6] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
  ASSERT_EQ(SetBitmapImage(1, 2, 1, kPixel24, pixels24, nullptr, false), 1u);
  ImageDescriptor image;
  ASSERT_EQ(GetBitmapDescriptor(&image, 1), 1u);
  image.pixels[7] = 0x77;  // the fourth byte of a 24-bit pixel is kept but is no alpha
  ASSERT_EQ(CreateBitmap(2, 3, 2, kPixelVectorDistance), kResultOk);
  ASSERT_EQ(CreateBitmap(3, 2, 2, kPixel8), kResultOk);
  ASSERT_EQ(GetBitmapDescriptor(&image, 3), 1u);
  image.pixels[3] = 0xAB;
  struct Case {
    std::uint32_t bitmap, x, y;
    std::uint32_t code;
    std::uint32_t value;
  };
  const Case cases[] = {
      {1, 0, 0, 0, 0x00302010},      {1, 1, 0, 0, 0x77605040}, {1, 2, 0, 3, 0xDEAD},
      {1, 0, 1, 3, 0xDEAD},          {2, 0, 0, 2, 0xDEAD},     {3, 1, 1, 0, 0xAB},
      {3, 0xFFFFFFFF, 0, 3, 0xDEAD}, {9, 0, 0, 1, 0xDEAD},
  };
  for (const Case& c : cases) {
    std::uint32_t value = 0xDEAD;
    EXPECT_EQ(ReadBitmapPixel(&value, c.bitmap, c.x, c.y), c.code) << c.bitmap << " " << c.x;
    EXPECT_EQ(value, c.value) << c.bitmap << " " << c.x;
  }
}

TEST_F(BitmapManagementTest, ReplaceColour) {
  // Pure red at four alphas, and a green pixel.
  const std::uint32_t pixels[5] = {0x00FF0000, 0x80FF0000, 0xFFFF0000, 0xFFFE0000, 0xFF00FF00};
  const auto bytes =
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(pixels), sizeof pixels);
  struct Case {
    std::uint32_t format, from, to;
    std::uint32_t expected[5];
  };
  const Case cases[] = {
      // Without alpha in from: every red pixel, its alpha kept.
      {kPixel32,
       0x00FF0000,
       0x120000FF,
       {0x000000FF, 0x800000FF, 0xFF0000FF, 0xFFFE0000, 0xFF00FF00}},
      // With alpha: only the pixel equal in all 32 bits, which takes the whole new value.
      {kPixel32,
       0xFFFF0000,
       0x120000FF,
       {0x00FF0000, 0x80FF0000, 0x120000FF, 0xFFFE0000, 0xFF00FF00}},
      // 24-bit: the colour is compared and written, the fourth byte becomes 0.
      {kPixel24,
       0xAAFF0000,
       0x120000FF,
       {0x000000FF, 0x000000FF, 0x000000FF, 0xFFFE0000, 0xFF00FF00}},
  };
  for (const Case& c : cases) {
    ImageDescriptor image;
    ASSERT_EQ(SetBitmapImage(5, 5, 1, kPixel32, bytes, nullptr, false), 1u);
    ASSERT_EQ(GetBitmapDescriptor(&image, 5), 1u);
    ASSERT_EQ(ChangeBitmapFormat(5, c.format), 0u);  // to 24 bits the bytes stay as they are
    EXPECT_EQ(ReplaceBitmapColor(5, c.from, c.to), 0u);
    for (std::uint32_t x = 0; x < 5; ++x) {
      std::uint32_t value = 0;
      std::memcpy(&value, image.pixels + 4 * x, 4);
      EXPECT_EQ(value, c.expected[x]) << std::hex << c.from << " pixel " << x;
    }
  }
  ASSERT_EQ(CreateBitmap(6, 2, 2, kPixelVector), kResultOk);
  EXPECT_EQ(ReplaceBitmapColor(6, 0, 1), 0u);  // 4 bytes, but no colour: nothing changes
  ASSERT_EQ(CreateBitmap(6, 2, 2, kPixel8), kResultOk);
  EXPECT_EQ(ReplaceBitmapColor(6, 0, 1), 2u);
}

TEST_F(BitmapManagementTest, DescriptorsDrawOffsetsAndFreeing) {
  ASSERT_EQ(CreateBitmap(7, 3, 2, kPixel32), kResultOk);
  ImageDescriptor image;
  ASSERT_EQ(GetBitmapDescriptor(&image, 7), 1u);
  EXPECT_EQ(image.width, 3u);
  EXPECT_EQ(image.pitch, 12);

  std::int32_t offset[2] = {5, 5};
  EXPECT_EQ(GetBitmapDrawOffset(offset, 7), 1u);
  EXPECT_EQ(offset[0], -1);
  EXPECT_EQ(SetBitmapDrawOffset(7, 10, -20), 1u);
  EXPECT_EQ(GetBitmapDrawOffset(offset, 7), 1u);
  EXPECT_EQ(offset[1], -20);
  // Any number below 16384 has a slot, empty or not.
  EXPECT_EQ(SetBitmapDrawOffset(8, 1, 2), 1u);
  EXPECT_EQ(GetBitmapDrawOffset(offset, 8), 1u);
  EXPECT_EQ(offset[0], 1);

  EXPECT_EQ(FreeBitmap(7), 1u);
  EXPECT_EQ(FreeBitmap(7), 0u);
  EXPECT_EQ(GetBitmapDescriptor(&image, 7), 0u);
  EXPECT_EQ(GetBitmapDrawOffset(offset, 7), 1u);
  EXPECT_EQ(offset[0], -1);  // freeing clears the offset
}

TEST_F(BitmapManagementTest, ForwardersReachTheBitmapTable) {
  EXPECT_EQ(DumpMemoryToBitmap(9, 0, 0, nullptr, 0, 12, 0), kDumpBitmapEmpty);
  ASSERT_EQ(CreateBitmap(9, 4, 4, kPixel32), kResultOk);
  const std::uint8_t bytes[] = {1, 2};
  EXPECT_EQ(DumpMemoryToBitmap(9, 0, 0, bytes, 2, 12, 0), kResultOk);

  const std::uint32_t first = manager_->GetBitmapStamp(9);
  SetKeepBitmapStamps(1);
  ASSERT_EQ(CreateBitmap(9, 2, 2, kPixel32), kResultOk);
  EXPECT_EQ(manager_->GetBitmapStamp(9), first);
  SetKeepBitmapStamps(0);
  ASSERT_EQ(CreateBitmap(9, 2, 2, kPixel32), kResultOk);
  EXPECT_NE(manager_->GetBitmapStamp(9), first);

  EXPECT_EQ(ForwardImageOpParameter(5, 1), 25u);
  EXPECT_EQ(ForwardImageOpParameter(kDisplacementParameter, 1), 0u);
  EXPECT_EQ(GetDisplacementSwitch(), 1u);
  ForwardImageOpParameter(kDisplacementParameter, 0);
}

}  // namespace
}  // namespace kve

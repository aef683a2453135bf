// The raw picture format: header to pixel format, delta planes, and the signature test of
// compressed pictures.
#include "graphics/pictures/raw_picture.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/graphics/picture_test_support.h"
#include "tools/picture_writer.h"

namespace kve {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(RawPictureTest, PixelFormatFromHeader) {
  struct Case {
    std::uint16_t bits, subtype;
    std::int32_t format;
  };
  const Case cases[] = {{8, 9, 3},  {16, 4, 0}, {24, 7, 1}, {32, 4, 4}, {32, 5, 5},  {32, 7, 7},
                        {32, 3, 2}, {32, 0, 2}, {48, 1, 6}, {0, 0, -1}, {12, 0, -1}, {64, 0, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(PixelFormatFromHeader(testing::RawHeader(1, 1, c.bits, 0, c.subtype)), c.format)
        << c.bits << "/" << c.subtype;
  }
  // From bytes: fewer than 16 are not a picture.
  Bytes bytes(16, 0);
  WriteRawPictureHeader(bytes.data(), testing::RawHeader(2, 2, 24));
  EXPECT_EQ(PixelFormatFromHeader(bytes), 1);
  EXPECT_EQ(PixelFormatFromHeader(std::span(bytes).first(15)), -1);
}

TEST(RawPictureTest, HeaderFieldsAreLittleEndian) {
  RawPictureHeader header{0x0102, 0x0304, 32, 1, 7, 1, 0x0506, 0x0708};
  Bytes bytes(16);
  WriteRawPictureHeader(bytes.data(), header);
  EXPECT_EQ(bytes, (Bytes{2, 1, 4, 3, 32, 0, 1, 0, 7, 0, 1, 0, 6, 5, 8, 7}));
  const RawPictureHeader read = *ReadRawPictureHeader(bytes);
  EXPECT_EQ(read.offset_y, 0x0708);
  EXPECT_EQ(read.subtype, 7);
}

TEST(RawPictureTest, DeltaPlanesWalkInSerpentineOrder) {
  // 3 x 2 at 8 bits: plane bytes are the differences along 0,1,2 then 5,4,3.
  Bytes picture(16 + 6);
  WriteRawPictureHeader(picture.data(), testing::RawHeader(3, 2, 8, 1));
  const Bytes deltas = {10, 1, 1, 5, 250, 3};
  std::copy(deltas.begin(), deltas.end(), picture.begin() + 16);
  Bytes out(16 + 6);
  EXPECT_EQ(ExpandRawPicture(out.data(), picture.data()), 1u);
  EXPECT_EQ(ReadRawPictureHeader(out)->packing, 0);
  // Running values 10, 11, 12, then 17 (x 2), 11 (x 1), 14 (x 0).
  EXPECT_EQ(Bytes(out.begin() + 16, out.end()), (Bytes{10, 11, 12, 14, 11, 17}));

  std::fill(picture.begin() + 16, picture.end(), 0);
  UnpackDeltaPlanes(out.data(), picture.data());
  EXPECT_EQ(Bytes(out.begin() + 16, out.end()), Bytes(6, 0));
}

TEST(RawPictureTest, FortyEightBitPlanesRunSixValues) {
  // 2 x 2 at 48 bits: every channel starts from 0 and runs on across rows.
  Bytes pixels(4 * 6);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 29 + 3);
  const Bytes packed = tools::MakeRawPicture(testing::RawHeader(2, 2, 48, 1), pixels);
  // Plane 5's second byte is pixel 1's channel 5 less pixel 0's.
  EXPECT_EQ(packed[16 + 5 * 4 + 1], static_cast<std::uint8_t>(pixels[6 + 5] - pixels[5]));
  Bytes out(16 + pixels.size());
  ExpandRawPicture(out.data(), packed.data());
  EXPECT_EQ(Bytes(out.begin() + 16, out.end()), pixels);
  // A plain picture is copied as it is.
  const Bytes plain = tools::MakeRawPicture(testing::RawHeader(2, 2, 48), pixels);
  ExpandRawPicture(out.data(), plain.data());
  EXPECT_EQ(out, plain);
}

TEST(RawPictureTest, CompressedSignature) {
  Bytes bytes(48, 0);
  const char signature[] = "CompressedBG___";
  std::copy(signature, signature + 16, bytes.begin());
  EXPECT_TRUE(IsCompressedBG(bytes));
  EXPECT_FALSE(IsCompressedBG(std::span(bytes).first(15)));
  bytes[15] = ' ';  // the text must end with its NUL
  EXPECT_FALSE(IsCompressedBG(bytes));
  bytes[15] = 0;
  bytes[0] = 'c';
  EXPECT_FALSE(IsCompressedBG(bytes));
}

}  // namespace
}  // namespace kve

// The encoding body: its refusals and the sizes they report, the size query followed by the fill,
// a buffer too small for the file, and the files read back by the engine's own decoders: the
// lossless kind exactly, the block-transform kind within a stated PSNR.
#include "graphics/bodies/bitmap_encoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "foundation/threads/worker_pool.h"
#include "graphics/pictures/compressed_picture.h"
#include "graphics/pictures/compressed_picture_v2.h"
#include "graphics/pictures/raw_picture.h"
#include "tests/graphics/bodies/body_test_support.h"

namespace kve {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A smooth picture with some detail, opaque-ish alpha varying across it.
std::uint32_t Pattern(std::uint32_t x, std::uint32_t y) {
  const std::uint32_t b = (x * 9 + y * 3) & 0xFF;
  const std::uint32_t g = (x * 2 + y * 7 + ((x / 4 + y / 4) % 2) * 40) & 0xFF;
  const std::uint32_t r = (200 - x - y) & 0xFF;
  const std::uint32_t a = (128 + x * 4) & 0xFF;
  return b | g << 8 | r << 16 | a << 24;
}

class BitmapEncodingTest : public testing::BodyTest {
 protected:
  // The file of the bitmap: asks for the size, then fills a buffer of exactly that size.
  Bytes Encode(std::uint32_t bitmap, std::uint32_t kind, std::uint32_t quality) {
    std::uint32_t size = 0;
    EXPECT_EQ(EncodeBitmap(nullptr, 0, &size, bitmap, kind, quality), kResultOk);
    Bytes file(size);
    std::uint32_t again = 0;
    EXPECT_EQ(EncodeBitmap(file.data(), file.size(), &again, bitmap, kind, quality), kResultOk);
    EXPECT_EQ(again, size);
    return file;
  }
};

TEST_F(BitmapEncodingTest, Refusals) {
  Make(1, 4, 4, kPixel8);
  Make(2, 65536, 1, kPixel24);
  Make(3, 5, 3, kPixel24, Pattern);
  struct Case {
    const char* name;
    std::uint32_t bitmap, kind, quality;
    ResultCode code;
    std::uint32_t size;  // 7 when no size is written
  };
  const Case cases[] = {
      {"format 3", 1, 0, 0, 0xFFFFFFFF, 7},
      {"a side above 65535", 2, 0, 0, 0x80000006, 7},
      {"missing", 9, 0, 0, 0x8000000A, 7},
      {"another kind", 3, 2, 0, 0x80000017, 5 * 3 * 3},
      {"quality 101", 3, 1, 101, 0x80000018, 5 * 3 * 3},
  };
  for (const Case& c : cases) {
    std::uint32_t size = 7;
    EXPECT_EQ(EncodeBitmap(nullptr, 0, &size, c.bitmap, c.kind, c.quality), c.code) << c.name;
    EXPECT_EQ(size, c.size) << c.name;
  }
  // The lossless kind takes any quality.
  std::uint32_t size = 0;
  EXPECT_EQ(EncodeBitmap(nullptr, 0, &size, 3, 0, 101), kResultOk);
}

TEST_F(BitmapEncodingTest, TooManyPixels) {
  Make(1, 2048, 2049, kPixel24);
  std::uint32_t size = 7;
  EXPECT_EQ(EncodeBitmap(nullptr, 0, &size, 1, 0, 0), 0x80000006u);
  EXPECT_EQ(size, 7u);
}

TEST_F(BitmapEncodingTest, ABufferTooSmallGetsNothingButTheSize) {
  Make(1, 7, 5, kPixel32, Pattern);
  const Bytes file = Encode(1, 0, 0);
  Bytes small(file.size() - 1, 0xCD);
  std::uint32_t size = 0;
  EXPECT_EQ(EncodeBitmap(small.data(), small.size(), &size, 1, 0, 0), 0x80000008u);
  EXPECT_EQ(size, file.size());
  EXPECT_EQ(small, Bytes(small.size(), 0xCD));
}

TEST_F(BitmapEncodingTest, LosslessFilesDecodeToTheSamePixels) {
  Make(1, 11, 6, kPixel24, Pattern);
  Make(2, 11, 6, kPixel32, Pattern);
  for (std::uint32_t bitmap : {1u, 2u}) {
    const Bytes file = Encode(bitmap, 0, 0);
    ASSERT_TRUE(IsCompressedBG(file));
    const std::optional<std::size_t> decoded_size = CompressedBGDecodedSize(file);
    ASSERT_TRUE(decoded_size);
    Bytes raw(*decoded_size);
    ASSERT_EQ(DecodeCompressedBG(raw, file), kResultOk);
    const std::optional<RawPictureHeader> header = ReadRawPictureHeader(raw);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->width, 11);
    EXPECT_EQ(header->height, 6);
    // 24-bit pictures come back as 32 bits per pixel.
    ASSERT_EQ(raw.size(), kRawPictureHeaderSize + 11u * 6 * 4);
    const std::uint32_t bytes = bitmap == 1 ? 3 : 4;
    for (std::uint32_t y = 0; y < 6; ++y) {
      for (std::uint32_t x = 0; x < 11; ++x) {
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, raw.data() + kRawPictureHeaderSize + (y * 11 + x) * 4, bytes);
        ASSERT_EQ(pixel, Get(bitmap, x, y) & (bitmap == 1 ? 0xFFFFFFu : 0xFFFFFFFFu))
            << bitmap << " at " << x << ", " << y;
      }
    }
  }
}

// The block transform at quality 90 keeps a smooth picture above 30 dB on every channel it
// stores, the alpha of a 32-bit picture included.
TEST_F(BitmapEncodingTest, BlockTransformFilesDecodeClose) {
  DCDstrbtdPrcssng pool(2);
  Make(1, 21, 14, kPixel24, Pattern);
  Make(2, 16, 16, kPixel32, Pattern);
  for (std::uint32_t bitmap : {1u, 2u}) {
    const ImageDescriptor image = View(bitmap);
    const Bytes file = Encode(bitmap, 1, 90);
    ASSERT_EQ(YCCBGJPG::IsCompressedBGVersion2(file), kV2Ok);
    const std::uint32_t bytes = bitmap == 1 ? 3 : 4;
    Bytes raw(kRawPictureHeaderSize + std::size_t{image.width} * image.height * bytes);
    ASSERT_EQ(YCCBGJPG::CompressedImageV2Read(raw, file, &pool), kV2Ok);
    double squared = 0;
    for (std::uint32_t y = 0; y < image.height; ++y) {
      for (std::uint32_t x = 0; x < image.width; ++x) {
        const std::uint32_t expected = Get(bitmap, x, y);
        for (std::uint32_t c = 0; c < bytes; ++c) {
          const double d =
              static_cast<double>(raw[kRawPictureHeaderSize + (y * image.width + x) * bytes + c]) -
              ((expected >> (8 * c)) & 0xFF);
          squared += d * d;
        }
      }
    }
    const double mse = squared / (static_cast<double>(image.width) * image.height * bytes);
    const double psnr = mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
    EXPECT_GT(psnr, 30.0) << bitmap;
  }
}

}  // namespace
}  // namespace kve

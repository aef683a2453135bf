// Lossy compressed pictures ("CompressedBG___" version 2), written by the engine's writer: the
// version test, the scrambled parameter block, decoding through a padded buffer or in place,
// 24-bit pictures that stay 24-bit, the writer's refusals and size, and pictures of both
// versions through the file services and the bitmap loader.
#include "graphics/pictures/compressed_picture_v2.h"

#include <gtest/gtest.h>

#include "foundation/engine/engine_objects.h"
#include "foundation/files/file_cache.h"
#include "foundation/numeric/little_endian.h"
#include "foundation/threads/worker_pool.h"
#include "graphics/pictures/bitmap_files.h"
#include "graphics/pictures/compressed_picture.h"
#include "graphics/pictures/picture_hooks.h"
#include "graphics/pictures/picture_keystream.h"
#include "interpreter/services/instruction_services.h"
#include "tests/foundation/archive_test_support.h"
#include "tests/foundation/file_services_test_support.h"
#include "tests/graphics/picture_test_support.h"
#include "tools/picture_writer.h"

namespace kve {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Colour rises in small steps, 4 per column and 3 per row, so a lossy coder can stay close to it.
// At 20 x 10 the largest colour value is 50 + 76 + 27 + 40 = 193, with no wrap. The fourth byte is
// x * 16 + y, which at 16 x 16 gives each pixel a different alpha, so a misplaced value shows up.
Bytes Pixels(std::uint16_t width, std::uint16_t height, std::uint32_t bytes) {
  Bytes pixels(std::size_t{width} * height * bytes);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      for (std::uint32_t c = 0; c < bytes; ++c) {
        pixels[(std::size_t{y} * width + x) * bytes + c] =
            static_cast<std::uint8_t>(c == 3 ? (x * 16 + y) : 50 + 4 * x + 3 * y + 20 * c);
      }
    }
  }
  return pixels;
}

// Builds the whole raw file: a 16-byte header followed by unpadded rows. The pixel size is bits /
// 8 rounded down, so the 12-bit case carries one byte per pixel and the zero-width case carries
// none.
Bytes Raw(std::uint16_t width, std::uint16_t height, std::uint16_t bits,
          std::uint16_t subtype = 0) {
  RawPictureHeader header = testing::RawHeader(width, height, bits, 0, subtype);
  // A nonzero offset lets the tests see that it survives coding: the header comparisons cover it,
  // and the 5 appears again in the Describe strings of the archive test.
  header.offset_flag = 1;
  header.offset_x = 5;
  return tools::MakeRawPicture(header, Pixels(width, height, bits / 8));
}

// Asks for the size first: a call with an empty area has to fail but still report the bytes
// needed. The second call gets exactly that many and must fill them, so a size that is too small
// or too large fails here.
Bytes Write(const Bytes& raw, std::uint32_t quality) {
  std::size_t size = 0;
  EXPECT_EQ(YCCBGJPG::CompressedImageV2Write({}, &size, raw, quality), kV2Failed);
  Bytes file(size);
  EXPECT_EQ(YCCBGJPG::CompressedImageV2Write(file, &size, raw, quality), kV2Ok);
  EXPECT_EQ(size, file.size());
  return file;
}

// The unscrambled parameter block.
Bytes Block(const Bytes& file) {
  // The block is the 132 bytes from 48 up to 180, and its key is stored at byte 36. Unscrambling
  // works on a copy, so the caller's file stays as written and can still be decoded.
  Bytes block(file.begin() + 48, file.begin() + 180);
  UnscramblePictureBlock(block, ReadU32Le(file.data() + 36));
  return block;
}

// Largest difference between bytes at the same index. Only the common length is compared, and an
// empty input gives 0, so callers must check sizes themselves.
int MaxDifference(const Bytes& a, const Bytes& b) {
  int d = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    d = std::max(d, std::abs(a[i] - b[i]));
  return d;
}

TEST(CompressedPictureV2Test, VersionTestAndParameterBlock) {
  // Quality 100 and quality 0 are the two ends of the scale: the 128 table bytes are all 1 at the
  // first and all 255 at the second.
  const Bytes file = Write(Raw(20, 10, 24), 100);
  EXPECT_EQ(YCCBGJPG::IsCompressedBGVersion2(file), kV2Ok);
  EXPECT_EQ(ReadU32Le(file.data() + 32), 0u);
  // 132 is the 128 table bytes plus one 32-bit value. That value, 180, is also where the block
  // ends: 48 + 132.
  EXPECT_EQ(ReadU32Le(file.data() + 40), 132u);
  EXPECT_EQ(file[46], 2);
  EXPECT_EQ(file[47], 0);
  const Bytes block = Block(file);
  EXPECT_EQ(Bytes(block.begin(), block.begin() + 128), Bytes(128, 1));
  EXPECT_EQ(ReadU32Le(block.data() + 128), 180u);
  const Bytes lowest = Block(Write(Raw(20, 10, 24), 0));
  EXPECT_EQ(Bytes(lowest.begin(), lowest.begin() + 128), Bytes(128, 255));

  Bytes other = file;
  other[46] = 1;
  EXPECT_EQ(YCCBGJPG::IsCompressedBGVersion2(other), kV2NotVersion2);
  other = file;
  other[47] = 1;
  EXPECT_EQ(YCCBGJPG::IsCompressedBGVersion2(other), kV2NotVersion2);
  // Forty bytes hold the signature but stop before the version bytes at 46 and 47, so a cut file
  // is answered as another version and not as a wrong signature.
  EXPECT_EQ(YCCBGJPG::IsCompressedBGVersion2(std::span(file).first(40)), kV2NotVersion2);
  // Byte 47 is still 1 from the step above, so this also fixes the order of the tests: a wrong
  // signature is reported ahead of a wrong version.
  other[2] = 'M';
  EXPECT_EQ(YCCBGJPG::IsCompressedBGVersion2(other), kV2WrongSignature);
  // The 0xCD fill makes a stray write visible. The same area goes through both refused reads and
  // is compared once at the end.
  Bytes out(16 + 20 * 10 * 4, 0xCD);
  EXPECT_EQ(YCCBGJPG::CompressedImageV2Read(out, other, nullptr), kV2WrongSignature);

  // A changed byte of the scrambled block: result 5, nothing written.
  other = file;
  other[100] ^= 0x10;
  EXPECT_EQ(YCCBGJPG::CompressedImageV2Read(out, other, nullptr), kV2BlockDamaged);
  EXPECT_EQ(YCCBGJPG::CheckCompressedImageV2(other), kV2BlockDamaged);
  WriteU32Le(other.data() + 40, 131);
  EXPECT_EQ(YCCBGJPG::CheckCompressedImageV2(other), kV2BlockDamaged);
  // A length near the 32-bit limit must be answered without reading that far. Added to 48 in 32
  // bits it would wrap to 32 and seem to lie inside the file.
  WriteU32Le(other.data() + 40, 0xFFFFFFF0u);
  EXPECT_EQ(YCCBGJPG::CheckCompressedImageV2(other), kV2BlockDamaged);
  EXPECT_EQ(out, Bytes(out.size(), 0xCD));
}

TEST(CompressedPictureV2Test, PicturesComeBackAtTheirDepth) {
  // These reads are given a pool, while the reads in the test above pass a null pointer instead.
  DCDstrbtdPrcssng pool(3);
  struct Case {
    std::uint16_t width;
    std::uint16_t height;
    std::uint16_t bits;
  };
  // 20 x 10 goes through a 24 x 16 buffer; 16 x 16 at 32 bits decodes in place.
  for (const Case c :
       {Case{20, 10, 24}, Case{16, 16, 32}, Case{20, 10, 32}, Case{9, 13, 8}, Case{1, 1, 24}}) {
    const Bytes raw = Raw(c.width, c.height, c.bits, c.bits == 32 ? 2 : 0);
    const Bytes file = Write(raw, 100);
    // Size of the unpadded pixels: 20 x 10 at 24 bits is 600 bytes, 9 x 13 at 8 bits is 117.
    const std::size_t pixel_bytes = std::size_t{c.width} * c.height * c.bits / 8;
    // Ten guard bytes follow the picture, so a decoder that copies whole blocks or rows of its
    // padded buffer into the out area is caught.
    Bytes out(16 + pixel_bytes + 10, 0xCD);
    ASSERT_EQ(YCCBGJPG::CompressedImageV2Read(out, file, &pool), kV2Ok) << c.width;
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 16), Bytes(raw.begin(), raw.begin() + 16));
    const Bytes pixels(out.begin() + 16,
                       out.begin() + 16 + static_cast<std::ptrdiff_t>(pixel_bytes));
    // Colour may differ by up to 6 even at quality 100, because the coding is lossy. Alpha has to
    // come back exactly, which the loop below checks on its own.
    EXPECT_LE(MaxDifference(pixels, Bytes(raw.begin() + 16, raw.end())), 6) << c.width;
    if (c.bits == 32) {
      for (std::size_t i = 3; i < pixel_bytes; i += 4) ASSERT_EQ(pixels[i], raw[16 + i]) << i;
    }
    // Nothing past the picture's own bytes.
    EXPECT_EQ(Bytes(out.end() - 10, out.end()), Bytes(10, 0xCD));
    // An out area one byte short is refused.
    Bytes small(16 + pixel_bytes - 1);
    EXPECT_EQ(YCCBGJPG::CompressedImageV2Read(small, file, &pool), kV2Failed);
  }
}

TEST(CompressedPictureV2Test, WriterRefusalsAndSizes) {
  std::size_t size = 0;
  // Far more room than these pictures need, so the refusals below come from the picture and not
  // from the size of the area.
  Bytes out(100000);
  EXPECT_EQ(YCCBGJPG::CompressedImageV2Write(out, &size, Raw(0, 4, 24), 50), kV2InvalidHeader);
  EXPECT_EQ(YCCBGJPG::CompressedImageV2Write(out, &size, Raw(4, 4, 12), 50), kV2InvalidHeader);
  EXPECT_EQ(YCCBGJPG::CompressedImageV2Write(out, &size, Raw(4, 4, 32, 7), 50), kV2InvalidHeader);
  // A 4 x 4 picture at 24 bits is 16 + 48 = 64 bytes. With 63 the header promises more pixels than
  // there are.
  Bytes short_raw = Raw(4, 4, 24);
  short_raw.pop_back();
  EXPECT_EQ(YCCBGJPG::CompressedImageV2Write(out, &size, short_raw, 50), kV2InvalidHeader);
  Bytes packed = Raw(4, 4, 24);
  packed[6] = 1;
  EXPECT_EQ(YCCBGJPG::CompressedImageV2Write(out, &size, packed, 50), kV2InvalidHeader);
  // Depths of 16 and 48 bits get a different answer from 12 bits: the header is accepted, but the
  // writer has no coding for them.
  EXPECT_EQ(YCCBGJPG::CompressedImageV2Write(out, &size, Raw(4, 4, 16), 50), kV2NotEncodable);
  EXPECT_EQ(YCCBGJPG::CompressedImageV2Write(out, &size, Raw(4, 4, 48), 50), kV2NotEncodable);
  // Subtypes 4 and 5 are coded as colour.
  EXPECT_EQ(YCCBGJPG::CompressedImageV2Write(out, &size, Raw(4, 4, 32, 5), 50), kV2Ok);

  // An area too small: 9, nothing written, and the size the file needs.
  const Bytes file = Write(Raw(30, 20, 32), 90);
  Bytes small(file.size() - 1, 0x77);
  // Cleared so that the size compared below can only come from the refused call.
  size = 0;
  EXPECT_EQ(YCCBGJPG::CompressedImageV2Write(small, &size, Raw(30, 20, 32), 90), kV2Failed);
  EXPECT_EQ(size, file.size());
  EXPECT_EQ(small, Bytes(file.size() - 1, 0x77));
  // A small picture needs more than two bytes of frame per pixel byte (its symbol counts
  // alone take 192 bytes); a large enough area takes it.
  size = 0;
  // One 8-bit pixel still has to give a file larger than 180 + 128 = 308 bytes.
  EXPECT_EQ(YCCBGJPG::CompressedImageV2Write(out, &size, Raw(1, 1, 8), 100), kV2Ok);
  EXPECT_GT(size, 180u + 8 * 8 * 2);
}

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class CompressedPictureV2FilesTest : public testing::PictureFilesTest {};

TEST_F(CompressedPictureV2FilesTest, BothVersionsDecodeThroughTheFileServices) {
  // A 24-bit picture keeps 3 bytes per pixel in the decoded size of 4 bytes per pixel; the
  // unused tail is zero.
  const Bytes raw = Raw(20, 10, 24);
  const std::optional<Bytes> decoded = DecodePictureFile(Write(raw, 100));
  ASSERT_TRUE(decoded);
  // Stops the test on a wrong size, since the ranges below reach up to byte 616 of the 816
  // expected.
  ASSERT_EQ(decoded->size(), 16u + 20 * 10 * 4);
  EXPECT_EQ(Bytes(decoded->begin(), decoded->begin() + 16), Bytes(raw.begin(), raw.begin() + 16));
  EXPECT_LE(MaxDifference(Bytes(decoded->begin() + 16, decoded->begin() + 16 + 600),
                          Bytes(raw.begin() + 16, raw.end())),
            6);
  EXPECT_EQ(Bytes(decoded->begin() + 616, decoded->end()), Bytes(200, 0));
  // A file whose byte 46 is 1 is a version-1 picture.
  const Bytes v1 = WriteCompressedBG(testing::RawHeader(20, 10, 24), Pixels(20, 10, 3), 3);
  EXPECT_EQ(YCCBGJPG::IsCompressedBGVersion2(v1), kV2NotVersion2);
  ASSERT_TRUE(DecodePictureFile(v1));
  Bytes damaged = Write(raw, 100);
  // Byte 60 lies in the scrambled block, so the damage is noticed and the file services return no
  // picture at all.
  damaged[60] ^= 1;
  EXPECT_FALSE(DecodePictureFile(damaged));
}

TEST_F(CompressedPictureV2FilesTest, LoadBitmapFileReadsVersionTwoFromAnArchive) {
  const Bytes colour = Write(Raw(20, 10, 24), 100);
  const Bytes alpha = Write(Raw(16, 16, 32, 2), 100);
  testing::WriteTestArchive(data, "pictures.arc", tools::ArchiveFormat::kArc20,
                            {{"colour.bg", std::string(colour.begin(), colour.end())},
                             {"alpha.bg", std::string(alpha.begin(), alpha.end())}});
  ASSERT_EQ(LoadBitmapFile(3, "pictures.arc", "colour.bg"), kResultOk);
  EXPECT_EQ(testing::Describe(3), "20 10 1 5 0");
  const Bytes pixels = testing::Pixels(3);
  const Bytes source = Pixels(20, 10, 3);
  int d = 0;
  // The loaded bitmap has 4 bytes per pixel and the source 3, so the two are indexed with
  // different strides over the 200 pixels.
  for (std::size_t i = 0; i < 200; ++i) {
    for (std::size_t c = 0; c < 3; ++c)
      d = std::max(d, std::abs(pixels[4 * i + c] - source[3 * i + c]));
  }
  EXPECT_LE(d, 6);
  ASSERT_EQ(LoadBitmapFile(4, "pictures.arc", "alpha.bg"), kResultOk);
  EXPECT_EQ(testing::Describe(4), "16 16 2 5 0");
  // Pixel 17 of a 16-wide picture is x = 1, y = 1, where Pixels sets alpha to 1 * 16 + 1 = 17.
  // Alpha is compared exactly, as it is stored without loss.
  EXPECT_EQ(testing::Pixels(4)[4 * 17 + 3], Pixels(16, 16, 4)[4 * 17 + 3]);
}

}  // namespace
}  // namespace kve

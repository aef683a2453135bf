// Raw pictures and BMPs in memory into bitmaps: formats, draw offsets, the BMP checks in their
// order, truncated and oversized files, and bitmaps left alone by refused pictures.
#include "graphics/pictures/picture_readers.h"

#include <gtest/gtest.h>

#include "foundation/numeric/little_endian.h"
#include "graphics/pictures/raw_picture.h"
#include "tests/graphics/picture_test_support.h"
#include "tools/picture_writer.h"

namespace kve {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Byte i is i x step + 1, cut to 8 bits, so neighbours differ and a shifted or swapped byte shows:
// Ramp(6, 40) is 1, 41, 81, 121, 161, 201.
Bytes Ramp(std::size_t count, int step = 1) {
  Bytes bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i * step + 1);
  return bytes;
}

class PictureReadersTest : public testing::BitmapTableTest {};

TEST_F(PictureReadersTest, RawPicturesBecomeTheirFormats) {
  // The description reads width, height, format and the two draw offsets. Depth alone doesn't
  // settle the format: the 32-bit headers end in formats 1, 2, 4 and 5, depending on the last two
  // header arguments, and a 24-bit picture shares format 1 with one of them.
  struct Case {
    RawPictureHeader header;
    std::string description;
  };
  const Case cases[] = {
      {testing::RawHeader(3, 2, 8), "3 2 3 none none"},
      {testing::RawHeader(3, 2, 16), "3 2 0 none none"},
      {testing::RawHeader(3, 2, 24), "3 2 1 none none"},
      {testing::RawHeader(3, 2, 32, 0, 7), "3 2 1 none none"},
      {testing::RawHeader(3, 2, 32, 0, 3), "3 2 2 none none"},
      {testing::RawHeader(3, 2, 32, 0, 4), "3 2 4 none none"},
      {testing::RawHeader(3, 2, 32, 1, 5), "3 2 5 none none"},
      {testing::RawHeader(3, 2, 48, 1), "3 2 6 none none"},
  };
  for (const Case& c : cases) {
    const Bytes pixels = Ramp(RawPixelBytes(c.header), 7);
    // Every case loads into bitmap 4, so each picture must also replace the size and format of the
    // one before it.
    ASSERT_EQ(LoadRawPicture(4, tools::MakeRawPicture(c.header, pixels)), kRawPictureLoaded);
    EXPECT_EQ(testing::Describe(4), c.description);
    const Bytes stored = testing::Pixels(4);
    // Only 24-bit pixels change size on the way in: 3 x 2 of them are 18 bytes in the file and 24
    // in the bitmap.
    if (c.header.bits_per_pixel == 24) {
      // Three bytes widened to four with a fourth byte of 0.
      for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(Bytes(stored.begin() + 4 * i, stored.begin() + 4 * i + 3),
                  Bytes(pixels.begin() + 3 * i, pixels.begin() + 3 * i + 3));
        EXPECT_EQ(stored[4 * i + 3], 0);
      }
    } else {
      EXPECT_EQ(stored, pixels) << c.description;
    }
  }
}

TEST_F(PictureReadersTest, RawDrawOffsetAndRefusals) {
  RawPictureHeader header = testing::RawHeader(2, 1, 8);
  header.offset_flag = 1;
  // The offset has to come back as 65535 and not as -1.
  header.offset_x = 65535;
  header.offset_y = 7;
  ASSERT_EQ(LoadRawPicture(1, tools::MakeRawPicture(header, Bytes{1, 2})), kRawPictureLoaded);
  EXPECT_EQ(testing::Describe(1), "2 1 3 65535 7");
  // The same bitmap had an offset a moment ago, so this also shows that a new load clears the old
  // one.
  header.offset_flag = 2;  // only 1 means an offset
  ASSERT_EQ(LoadRawPicture(1, tools::MakeRawPicture(header, Bytes{1, 2})), kRawPictureLoaded);
  EXPECT_EQ(testing::Describe(1), "2 1 3 none none");

  Bytes short_picture = tools::MakeRawPicture(testing::RawHeader(2, 2, 24), Ramp(12));
  // 2 x 2 pixels of 3 bytes need exactly 12, so one byte less is already too short.
  short_picture.pop_back();
  Bytes huge(16, 0);
  // 8193 x 8192 is 67,117,056, which is 8192 above the limit. No pixel data follows the header,
  // yet the expected code is the one for no bitmap, so the size limit is answered before the
  // missing data.
  WriteRawPictureHeader(huge.data(), testing::RawHeader(8193, 8192, 8));  // above 0x4000000 pixels
  const std::pair<Bytes, std::uint32_t> cases[] = {
      {tools::MakeRawPicture(testing::RawHeader(2, 2, 12), Ramp(12)), kRawPictureUnsupported},
      {tools::MakeRawPicture(testing::RawHeader(2, 2, 8, 2), Ramp(4)), kRawPictureUnsupported},
      {short_picture, kRawPictureUnsupported},
      {Bytes(15, 0), kRawPictureUnsupported},
      {huge, kRawPictureNoBitmap},
  };
  for (const auto& [picture, code] : cases) {
    // Bitmap 1 still holds the picture loaded above, which gives each refusal something it could
    // damage.
    EXPECT_EQ(LoadRawPicture(1, picture), code);
    EXPECT_EQ(testing::Describe(1), "2 1 3 none none");  // left as it was
  }
  // The picture itself is valid, so the refusal comes from the bitmap number.
  EXPECT_EQ(LoadRawPicture(16384, tools::MakeRawPicture(testing::RawHeader(1, 1, 8), Bytes{1})),
            kRawPictureNoBitmap);
}

TEST_F(PictureReadersTest, BmpRowsArePaddedAndBottomUp) {
  // Width 3 at 24 bits: 9 bytes a row, padded to 12.
  const Bytes bgr = Ramp(3 * 2 * 3, 5);
  ASSERT_EQ(LoadBmpPicture(2, tools::MakeBmp(tools::BmpFieldsOf(3, 2, 24), bgr)), kResultOk);
  EXPECT_EQ(testing::Describe(2), "3 2 1 none none");
  const Bytes stored = testing::Pixels(2);
  // The expected bytes are counted without padding: pixel 3, the first of the second row, comes
  // from byte 9. Padding that was not skipped, or rows left in file order, would put other bytes
  // there.
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(Bytes(stored.begin() + 4 * i, stored.begin() + 4 * i + 3),
              Bytes(bgr.begin() + 3 * i, bgr.begin() + 3 * i + 3));
    EXPECT_EQ(stored[4 * i + 3], 0);
  }
  // 8 bits keep their indices and drop the palette; 16 and 32 bits keep their bytes.
  ASSERT_EQ(LoadBmpPicture(2, tools::MakeBmp(tools::BmpFieldsOf(3, 2, 8), Ramp(6, 40))), kResultOk);
  EXPECT_EQ(testing::Describe(2), "3 2 3 none none");
  // Rows of 3 bytes are padded to 4 in the file, but the bitmap holds just the 6 index bytes.
  EXPECT_EQ(testing::Pixels(2), Ramp(6, 40));
  ASSERT_EQ(LoadBmpPicture(2, tools::MakeBmp(tools::BmpFieldsOf(3, 2, 16), Ramp(12, 9))),
            kResultOk);
  EXPECT_EQ(testing::Describe(2), "3 2 0 none none");
  EXPECT_EQ(testing::Pixels(2), Ramp(12, 9));
  ASSERT_EQ(LoadBmpPicture(2, tools::MakeBmp(tools::BmpFieldsOf(1, 3, 32), Ramp(12, 3))),
            kResultOk);
  // A 32-bit BMP becomes format 2, while a 24-bit one becomes format 1 although both are stored
  // with four bytes a pixel.
  EXPECT_EQ(testing::Describe(2), "1 3 2 none none");
  EXPECT_EQ(testing::Pixels(2), Ramp(12, 3));
}

TEST_F(PictureReadersTest, BmpChecksInTheirOrder) {
  // Builds a valid 2 x 2 BMP at 24 bits with only the given fields changed, so a refusal can be
  // traced to that change.
  auto with = [](auto change) {
    tools::BmpFields fields = tools::BmpFieldsOf(2, 2, 24);
    change(fields);
    return tools::MakeBmp(fields, Ramp(12));
  };
  const Bytes good = with([](tools::BmpFields&) {});
  Bytes truncated_rows = good;
  // Rows of 6 bytes are padded to 8, so the last 3 bytes are two of padding and one of pixel data;
  // cutting less would take no pixel.
  truncated_rows.resize(good.size() - 3);
  Bytes offset_past_end = good;
  // Position 10 holds the offset of the pixel data. Set to the file size, it leaves no bytes for
  // the rows.
  WriteU32Le(offset_past_end.data() + 10, static_cast<std::uint32_t>(good.size()));
  Bytes huge = good;
  // Positions 18 and 22 hold the width and height. The rows are missing too, but the pixel limit
  // decides the code.
  WriteU32Le(huge.data() + 18, 8193);
  WriteU32Le(huge.data() + 22, 8192);
  struct Case {
    const char* what;
    Bytes bmp;
    ResultCode code;
  };
  const Case cases[] = {
      {"signature", with([](auto& f) { f.signature = 0x4D43; }), kBmpNotBmp},
      {"one byte", Bytes{'B'}, kBmpNotBmp},
      {"information header", with([](auto& f) { f.info_size = 108; }), kBmpInfoHeaderSize},
      // Two planes are refused before the bit count is looked at.
      {"planes", with([](auto& f) {
         f.planes = 2;
         f.bit_count = 7;
       }),
       kBmpPlanes},
      {"bit count", with([](auto& f) { f.bit_count = 4; }), kBmpBitCount},
      {"compressed", with([](auto& f) { f.compression = 1; }), kBmpCompressed},
      {"zero width", with([](auto& f) { f.width = 0; }), kBmpBadSize},
      {"zero height", with([](auto& f) { f.height = 0; }), kBmpBadSize},
      {"headers cut", Bytes(good.begin(), good.begin() + 40), kBmpBadSize},
      {"rows cut", truncated_rows, kBmpBadSize},
      {"offset past the end", offset_past_end, kBmpBadSize},
      {"too many pixels", huge, kBmpNoBitmap},
      // The height is read unsigned: a top-down file counts as far too many rows.
      {"top-down", with([](auto& f) { f.height = static_cast<std::uint32_t>(-2); }), kBmpNoBitmap},
  };
  // A known 1 x 1 picture goes in first, so that the loop can tell an untouched bitmap from one
  // that a refused file changed.
  ASSERT_EQ(LoadRawPicture(6, tools::MakeRawPicture(testing::RawHeader(1, 1, 8), Bytes{9})), 0u);
  for (const Case& c : cases) {
    EXPECT_EQ(LoadBmpPicture(6, c.bmp), c.code) << c.what;
    EXPECT_EQ(testing::Describe(6), "1 1 3 none none") << c.what;
  }
  EXPECT_EQ(LoadBmpPicture(16384, good), kBmpNoBitmap);
}

TEST_F(PictureReadersTest, LoadersTakeBmpThenRaw) {
  EXPECT_EQ(LoadPictureBytes(3, tools::MakeBmp(tools::BmpFieldsOf(1, 1, 24), Bytes{1, 2, 3})),
            kResultOk);
  EXPECT_EQ(testing::Describe(3), "1 1 1 none none");
  EXPECT_EQ(LoadPictureBytes(3, tools::MakeRawPicture(testing::RawHeader(1, 1, 8), Bytes{1})),
            kResultOk);
  EXPECT_EQ(testing::Describe(3), "1 1 3 none none");
  // A BMP refusal other than "not a BMP" is the answer; no raw picture is tried.
  tools::BmpFields planes = tools::BmpFieldsOf(1, 1, 24);
  // Zero planes are refused just as two are.
  planes.planes = 0;
  EXPECT_EQ(LoadPictureBytes(3, tools::MakeBmp(planes, Bytes{1, 2, 3})), kBmpPlanes);
  // Neither a BMP nor a raw picture.
  EXPECT_EQ(LoadPictureBytes(3, Bytes{'t', 'e', 'x', 't'}), kPictureUnsupported);
  // 65535 x 65535 pixels are far above the limit. The loader answers with its own code here,
  // whereas the BMP refusal above came through unchanged.
  Bytes huge(16, 0);
  WriteRawPictureHeader(huge.data(), testing::RawHeader(65535, 65535, 8));
  EXPECT_EQ(LoadPictureBytes(3, huge), kPictureNoBitmap);
  // This is still the raw picture loaded second; none of the three refusals since then replaced
  // it.
  EXPECT_EQ(testing::Describe(3), "1 1 3 none none");
}

}  // namespace
}  // namespace kve

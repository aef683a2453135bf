// The image-file module: the class of each kind of file and its decoded pixels, checked against
// files that the image libraries (and, for BMP, our own writer) made; refusals; the encoder list
// and the palette of GIF files.
#include "platform/images/image_files.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/image_library_files.h"
#include "tools/picture_writer.h"

namespace kve::platform {
namespace {

using testing::Bytes;

// The BGRA of the pixel at i.
std::vector<std::uint8_t> Pixel(const DecodedImage& image, std::size_t i) {
  // The index counts pixels row by row over the whole image, four bytes each with no gaps between
  // rows, so pixel 2 is bytes 8 to 11. Nothing checks the range, so a caller must know the image
  // holds pixel i.
  return {image.bgra.begin() + 4 * i, image.bgra.begin() + 4 * i + 4};
}

// Values wrap at 256 through the cast: with step 3, byte 85 is 255 and byte 86 is 2. A ramp that
// does not wrap has no two equal bytes, so a swapped channel or a shifted pixel shows up in a
// comparison.
Bytes Ramp(std::size_t count, int step, int start = 0) {
  Bytes bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(start + i * step);
  return bytes;
}

// The photometric value is the TIFF tag's own: 1 is grey with 0 as black, 2 is RGB and 3 is a
// palette.
testing::TiffLayout Tiff(std::uint32_t width, std::uint32_t height, int bits, int samples,
                         int photometric, bool alpha = false) {
  // Fields not set here, such as tiled and colour_map, keep the struct's defaults; a test that
  // needs them sets them on the copy it gets back.
  testing::TiffLayout layout;
  layout.width = width;
  layout.height = height;
  layout.bits = bits;
  layout.samples = samples;
  layout.photometric = photometric;
  layout.alpha = alpha;
  return layout;
}

// Expects the image's BGRA to be the RGB(A) samples in the other order (alpha 255 without).
void ExpectSamples(const DecodedImage& image, const Bytes& samples, int channels) {
  // The size must be checked before the loop, since Pixel reads without a range check. A failed
  // ASSERT leaves only this helper, and the calling test runs on.
  ASSERT_EQ(image.bgra.size(), std::size_t{image.width} * image.height * 4);
  for (std::size_t i = 0; i < std::size_t{image.width} * image.height; ++i) {
    // The samples must be packed without row padding and hold width x height x channels bytes;
    // that is not checked here.
    const std::uint8_t* s = samples.data() + i * channels;
    const std::vector<std::uint8_t> expected = {s[2], s[1], s[0],
                                                channels == 4 ? s[3] : std::uint8_t{255}};
    ASSERT_EQ(Pixel(image, i), expected) << "pixel " << i;
  }
}

TEST(ImageFilesTest, PngClassesAndPixels) {
  // 36 bytes ending at 35 * 7 = 245, so the ramp does not wrap and each sample is unique.
  const Bytes rgb = Ramp(4 * 3 * 3, 7);
  // The alpha samples run from 16 to 236 in steps of 20, so a decoder that dropped alpha and wrote
  // 255 would fail.
  const Bytes rgba = Ramp(4 * 3 * 4, 5, 1);
  {
    auto image = DecodeImage(testing::WritePngWithLibrary(4, 3, 8, 2, rgb));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->image_class, ImageClass::k24Bit);
    EXPECT_TRUE(image->indices.empty());
    ExpectSamples(*image, rgb, 3);
  }
  {
    auto image = DecodeImage(testing::WritePngWithLibrary(4, 3, 8, 6, rgba));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->image_class, ImageClass::kArgb);
    ExpectSamples(*image, rgba, 4);
  }
  {
    // A transparent colour makes an RGB image one with alpha.
    const Bytes key = {0, rgb[3], 0, rgb[4], 0, rgb[5]};
    // PNG stores the transparent colour as 16-bit samples, hence the zero high bytes in the key.
    // It names the colour of pixel 1, which is 21, 28, 35.
    auto image = DecodeImage(testing::WritePngWithLibrary(4, 3, 8, 2, rgb, {}, key));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->image_class, ImageClass::kArgb);
    // Byte 7 is the alpha of pixel 1, which matches the key; pixel 0 is 0, 7, 14 and stays opaque.
    EXPECT_EQ(image->bgra[4 + 3], 0);
    EXPECT_EQ(image->bgra[3], 255);
  }
  {
    const Bytes palette = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    const Bytes indices = {0, 1, 2, 1, 0, 2};
    // The alpha list may be shorter than the palette, and entries past its end are opaque: index 1
    // gets 128, while index 2 has no entry and gets 255.
    const Bytes alpha = {255, 128};
    auto image = DecodeImage(testing::WritePngWithLibrary(3, 2, 8, 3, indices, palette, alpha));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->image_class, ImageClass::kIndexed);
    EXPECT_EQ(image->indices, indices);
    EXPECT_EQ(Pixel(*image, 1), (std::vector<std::uint8_t>{60, 50, 40, 128}));
    EXPECT_EQ(Pixel(*image, 2), (std::vector<std::uint8_t>{90, 80, 70, 255}));
  }
  {
    const Bytes grey = {0, 17, 255, 128};
    auto image = DecodeImage(testing::WritePngWithLibrary(2, 2, 8, 0, grey));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->image_class, ImageClass::kIndexed);
    // An 8-bit grey image counts as indexed, with the grey level itself as the index.
    EXPECT_EQ(image->indices, grey);
    EXPECT_EQ(Pixel(*image, 1), (std::vector<std::uint8_t>{17, 17, 17, 255}));
  }
}

TEST(ImageFilesTest, PngOfOtherKindsStillDecode) {
  {
    // Two-bit palette: 4 pixels in one byte.
    const Bytes palette = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // 0x1B is 00 01 10 11 in binary, and the leftmost pixel sits in the high bits, so the pixels
    // use indices 0, 1, 2 and 3.
    auto image = DecodeImage(testing::WritePngWithLibrary(4, 1, 2, 3, Bytes{0x1B}, palette));
    ASSERT_TRUE(image);
    // Unlike the 8-bit palette image, this one is kOther and hands out no indices; its colours are
    // still resolved through the palette.
    EXPECT_EQ(image->image_class, ImageClass::kOther);
    EXPECT_TRUE(image->indices.empty());
    EXPECT_EQ(Pixel(*image, 1), (std::vector<std::uint8_t>{6, 5, 4, 255}));
    EXPECT_EQ(Pixel(*image, 3), (std::vector<std::uint8_t>{12, 11, 10, 255}));
  }
  {
    // 16-bit channels keep their high bytes.
    const Bytes rgb16 = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    auto image = DecodeImage(testing::WritePngWithLibrary(1, 1, 16, 2, rgb16));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->image_class, ImageClass::kOther);
    // PNG samples are big-endian, so red is 0x1234 and is cut to 0x12; blue, 0x9ABC, comes first
    // in the result as 0x9A.
    EXPECT_EQ(Pixel(*image, 0), (std::vector<std::uint8_t>{0x9A, 0x56, 0x12, 255}));
  }
  {
    const Bytes grey_alpha = {40, 100};
    auto image = DecodeImage(testing::WritePngWithLibrary(1, 1, 8, 4, grey_alpha));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->image_class, ImageClass::kOther);
    // The grey is copied to the three colours as it is, not multiplied by the alpha of 100.
    EXPECT_EQ(Pixel(*image, 0), (std::vector<std::uint8_t>{40, 40, 40, 100}));
  }
}

TEST(ImageFilesTest, JpegClasses) {
  const Bytes rgb(8 * 8 * 3, 200);
  {
    const Bytes file = testing::WriteJpegWithLibrary(8, 8, 3, rgb, 95);
    auto image = DecodeImage(file);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->image_class, ImageClass::k24Bit);
    // JPEG is lossy, so the expected pixels come from the library's own decoding of the same file,
    // not from the samples that went in.
    ExpectSamples(*image, testing::ReadJpegWithLibrary(file).samples, 3);
  }
  {
    const Bytes grey = Ramp(8 * 8, 4);
    const Bytes file = testing::WriteJpegWithLibrary(8, 8, 1, grey, 95);
    auto image = DecodeImage(file);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->image_class, ImageClass::kIndexed);
    EXPECT_EQ(image->indices, testing::ReadJpegWithLibrary(file).samples);
    EXPECT_EQ(image->bgra[0], image->indices[0]);
  }
  {
    // libjpeg marks CMYK files as Adobe's, whose inks are stored inverted: 255 is no ink.
    const Bytes cmyk(8 * 8 * 4, 255);
    auto image = DecodeImage(testing::WriteJpegWithLibrary(8, 8, 4, cmyk, 95));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->image_class, ImageClass::kOther);
    // No ink is white, but the lossy coding may shift it a little, so the test leaves some room
    // below 255.
    EXPECT_GE(image->bgra[0], 250);
    EXPECT_EQ(image->bgra[3], 255);
  }
}

TEST(ImageFilesTest, GifIsIndexedWithItsTransparentColour) {
  const Bytes palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
  const Bytes indices = {0, 1, 2, 3, 3, 2};
  // The last argument makes index 2, the blue entry, the transparent one.
  auto image = DecodeImage(testing::WriteGifWithLibrary(3, 2, palette, indices, 2));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->image_class, ImageClass::kIndexed);
  EXPECT_EQ(image->indices, indices);
  EXPECT_EQ(Pixel(*image, 0), (std::vector<std::uint8_t>{0, 0, 255, 255}));
  // A transparent pixel becomes four zero bytes, not blue with alpha 0. Its index is still
  // reported as 2, as the comparison of the indices shows.
  EXPECT_EQ(Pixel(*image, 2), (std::vector<std::uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(Pixel(*image, 3), (std::vector<std::uint8_t>{9, 9, 9, 255}));
}

TEST(ImageFilesTest, TiffClassesAndExactSamples) {
  const Bytes rgb = Ramp(20 * 18 * 3, 3);
  const Bytes rgba = Ramp(5 * 4 * 4, 11, 2);
  for (bool tiled : {false, true}) {
    // TIFF tile sides are multiples of 16, and neither 20 nor 18 is one, so the tiled file has
    // edge tiles that are only partly covered by the picture. Their padding must not reach the
    // pixels.
    testing::TiffLayout layout = Tiff(20, 18, 8, 3, 2);
    layout.tiled = tiled;
    auto image = DecodeImage(testing::WriteTiffWithLibrary(layout, rgb));
    ASSERT_TRUE(image) << tiled;
    EXPECT_EQ(image->image_class, ImageClass::k24Bit);
    ExpectSamples(*image, rgb, 3);
  }
  {
    testing::TiffLayout layout = Tiff(5, 4, 8, 4, 2, true);
    auto image = DecodeImage(testing::WriteTiffWithLibrary(layout, rgba));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->image_class, ImageClass::kArgb);
    ExpectSamples(*image, rgba, 4);
  }
  {
    testing::TiffLayout layout = Tiff(2, 2, 8, 1, 3);
    // A TIFF colour map holds 256 reds, then 256 greens, then 256 blues, each 16 bits wide. The
    // decoder keeps eight of them: 0xFFFF becomes 255 and 0x8000 becomes 128.
    layout.colour_map.assign(3 * 256, 0);
    layout.colour_map[1] = 0xFFFF;        // red of index 1
    layout.colour_map[256 + 2] = 0x8000;  // green of index 2
    auto image = DecodeImage(testing::WriteTiffWithLibrary(layout, Bytes{0, 1, 2, 1}));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->image_class, ImageClass::kIndexed);
    EXPECT_EQ(image->indices, (Bytes{0, 1, 2, 1}));
    EXPECT_EQ(Pixel(*image, 1), (std::vector<std::uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(Pixel(*image, 2), (std::vector<std::uint8_t>{0, 128, 0, 255}));
  }
  {
    testing::TiffLayout layout = Tiff(2, 1, 8, 1, 1);
    auto image = DecodeImage(testing::WriteTiffWithLibrary(layout, Bytes{7, 250}));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->image_class, ImageClass::kIndexed);
    EXPECT_EQ(image->indices, (Bytes{7, 250}));
  }
  {
    testing::TiffLayout layout = Tiff(1, 1, 16, 3, 2);
    const std::uint16_t samples[3] = {0x1234, 0x5678, 0x9ABC};
    // The samples go in as the bytes of native 16-bit numbers, which is how libtiff takes them.
    // The high byte of each number must survive whatever the machine's byte order.
    auto image = DecodeImage(testing::WriteTiffWithLibrary(
        layout, {reinterpret_cast<const std::uint8_t*>(samples), sizeof samples}));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->image_class, ImageClass::kOther);
    EXPECT_EQ(Pixel(*image, 0), (std::vector<std::uint8_t>{0x9A, 0x56, 0x12, 255}));
  }
}

TEST(ImageFilesTest, BmpKinds) {
  const Bytes bgr = Ramp(3 * 2 * 3, 13);
  {
    tools::BmpFields fields = tools::BmpFieldsOf(3, 2, 24);
    auto image = DecodeImage(tools::MakeBmp(fields, bgr));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->image_class, ImageClass::k24Bit);
    // Pixel 4 is the middle of the lower row, at bytes 12 to 14 of the input. The input is already
    // in blue, green, red order, so nothing is swapped.
    EXPECT_EQ(Pixel(*image, 4), (std::vector<std::uint8_t>{bgr[12], bgr[13], bgr[14], 255}));
    // Stored top-down (negative height), the same picture.
    fields.height = static_cast<std::uint32_t>(-2);
    // The unsigned field holds 0xFFFFFFFE, which a BMP reader takes as the signed height -2.
    auto top_down = DecodeImage(tools::MakeBmp(fields, bgr));
    ASSERT_TRUE(top_down);
    EXPECT_EQ(top_down->bgra, image->bgra);
  }
  {
    auto image = DecodeImage(tools::MakeBmp(tools::BmpFieldsOf(2, 2, 8), Bytes{0, 255, 17, 34}));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->image_class, ImageClass::kIndexed);
    EXPECT_EQ(image->indices, (Bytes{0, 255, 17, 34}));
    EXPECT_EQ(Pixel(*image, 2), (std::vector<std::uint8_t>{17, 17, 17, 255}));
  }
  {
    tools::BmpFields fields = tools::BmpFieldsOf(1, 1, 32);
    auto image = DecodeImage(tools::MakeBmp(fields, Bytes{1, 2, 3, 4}));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->image_class, ImageClass::kOther);
    // The fourth byte of a 32-bit pixel, here 4, is not taken as alpha: the pixel comes out opaque
    // and the class is kOther, not kArgb.
    EXPECT_EQ(Pixel(*image, 0), (std::vector<std::uint8_t>{1, 2, 3, 255}));
    fields.bit_count = 16;
    // The bytes form the little-endian word 0x7C1F, or 11111 00000 11111 in binary. A full
    // five-bit channel must widen to 255, where a plain shift by three would give 248.
    auto five = DecodeImage(tools::MakeBmp(fields, Bytes{0x1F, 0x7C}));  // 5-5-5: red and blue
    ASSERT_TRUE(five);
    EXPECT_EQ(five->image_class, ImageClass::kOther);
    EXPECT_EQ(Pixel(*five, 0), (std::vector<std::uint8_t>{255, 0, 255, 255}));
  }
  {
    // Run-length coded 8 bits: a run of three 5s, then a literal 1, 2, 3 on the bottom row.
    tools::BmpFields fields = tools::BmpFieldsOf(6, 2, 8);
    fields.compression = 1;
    Bytes file = tools::MakeBmp(fields, {});
    // Six one-byte pixels are padded to eight bytes a row, so two rows take 16 bytes.
    file.resize(file.size() - 16);  // the writer's rows are not the coded stream
    // In pairs: 3 5 is the run; 0 3 announces three literals, 1 2 3, with a zero to keep the
    // length even; 0 0 ends the row; 2 9 is a run of two 9s; 0 1 ends the picture.
    file.insert(file.end(), {3, 5, 0, 3, 1, 2, 3, 0, 0, 0, 2, 9, 0, 1});
    auto image = DecodeImage(file);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->image_class, ImageClass::kIndexed);
    // The first coded row is the bottom one, so it comes last here. The upper row has only two
    // coded pixels, and the rest stay 0.
    EXPECT_EQ(image->indices, (Bytes{9, 9, 0, 0, 0, 0, 5, 5, 5, 1, 2, 3}));
  }
}

TEST(ImageFilesTest, RefusesWhatItCannotRead) {
  const Bytes png = testing::WritePngWithLibrary(4, 3, 8, 2, Bytes(36, 1));
  const Bytes truncated(png.begin(), png.begin() + png.size() / 2);
  // A PNG header that promises 20000 x 20000 pixels.
  Bytes huge = testing::WritePngWithLibrary(1, 1, 8, 2, Bytes(3, 1));
  Bytes short_bmp = tools::MakeBmp(tools::BmpFieldsOf(2, 2, 24), Bytes(12, 1));
  // Each row is 6 bytes padded to 8. Cutting 4 bytes takes real pixel data and not just the
  // padding, of which a row has only 2.
  short_bmp.resize(short_bmp.size() - 4);
  const Bytes cases[] = {{},
                         Bytes{'h', 'e', 'l', 'l', 'o'},
                         truncated,
                         short_bmp,
                         Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}};
  for (const Bytes& bytes : cases) EXPECT_FALSE(DecodeImage(bytes)) << bytes.size();
  // Width and height sit at bytes 16-23, guarded by the header chunk's CRC: a library refuses a
  // damaged CRC, so the size is checked on a file whose CRC is made right.
  huge[18] = 0x4E;
  // 0x4E20 is 20000, big-endian. The two upper bytes of each size are already zero in a 1 x 1
  // file.
  huge[19] = 0x20;
  huge[22] = 0x4E;
  huge[23] = 0x20;
  std::uint32_t crc = 0xFFFFFFFF;
  // The CRC covers the chunk's type and its 13 data bytes, 12 to 28, but not the length before
  // them; it is stored in bytes 29 to 32.
  for (std::size_t i = 12; i < 29; ++i) {
    crc ^= huge[i];
    // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied only for a set bit.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  crc ^= 0xFFFFFFFF;
  for (int k = 0; k < 4; ++k) huge[29 + k] = static_cast<std::uint8_t>(crc >> (24 - 8 * k));
  EXPECT_FALSE(DecodeImage(huge));
  EXPECT_FALSE(DecodeImageFile("\\no\\such\\folder\\picture.png"));
}

// A header may claim any size; a picture larger than its data could ever cover is refused before
// its pixels are made, while the same files at their true size decode.
TEST(ImageFilesTest, RefusesSizesTheDataCannotCover) {
  const Bytes palette = {1, 2, 3, 4, 5, 6};
  const Bytes index = {0};
  const Bytes gif = testing::WriteGifWithLibrary(1, 1, palette, index);
  const Bytes jpeg = testing::WriteJpegWithLibrary(8, 8, 3, Bytes(8 * 8 * 3, 90), 95);
  // Both unchanged files must decode first, so that the refusals below can only come from the
  // altered sizes.
  ASSERT_TRUE(DecodeImage(gif));
  ASSERT_TRUE(DecodeImage(jpeg));
  // The logical screen: bytes 6-9, little-endian.
  Bytes gif_canvas = gif;
  gif_canvas[6] = 0x00, gif_canvas[7] = 0x20, gif_canvas[8] = 0x00, gif_canvas[9] = 0x20;
  // The frame's height and width follow the SOF0 marker's length and precision.
  Bytes jpeg_frame = jpeg;
  // The bound keeps i + 8, the last byte written, inside the file.
  for (std::size_t i = 0; i + 8 < jpeg_frame.size(); ++i) {
    if (jpeg_frame[i] == 0xFF && jpeg_frame[i + 1] == 0xC0) {
      jpeg_frame[i + 5] = 0x20, jpeg_frame[i + 6] = 0x00;
      jpeg_frame[i + 7] = 0x20, jpeg_frame[i + 8] = 0x00;
      break;
    }
  }
  // Without a marker the copy would be unchanged; stopping here tells that apart from a decoder
  // that accepts the size.
  ASSERT_NE(jpeg_frame, jpeg);
  EXPECT_FALSE(DecodeImage(gif_canvas)) << gif_canvas.size() << " bytes for 8192 x 8192";
  EXPECT_FALSE(DecodeImage(jpeg_frame)) << jpeg_frame.size() << " bytes for 8192 x 8192";
}

TEST(ImageFilesTest, EncoderListAndRefusals) {
  // The order is part of the contract: the position is the number EncodeImage takes, so below 1 is
  // JPEG, 2 is GIF and 4 is PNG.
  const char* types[] = {"image/bmp", "image/jpeg", "image/gif", "image/tiff", "image/png"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(FindImageEncoder(types[i]), i);
  EXPECT_EQ(FindImageEncoder("image/webp"), -1);
  // The type is matched with regard to case.
  EXPECT_EQ(FindImageEncoder("IMAGE/PNG"), -1);

  const Bytes pixel = {1, 2, 3, 4};
  const ImageRows one{pixel.data(), 1, 1, 4, false};
  EXPECT_TRUE(EncodeImage(1, one, 0));
  EXPECT_TRUE(EncodeImage(1, one, 100));
  // For JPEG the last argument runs from 0 to 100, both ends included.
  EXPECT_FALSE(EncodeImage(1, one, 101));
  EXPECT_FALSE(EncodeImage(1, one, -1));
  EXPECT_FALSE(EncodeImage(5, one, 0));
  EXPECT_FALSE(EncodeImage(-1, one, 0));
  EXPECT_FALSE(EncodeImage(4, ImageRows{pixel.data(), 0, 1, 4, false}, 0));
  const Bytes wide(65536 * 4, 0);
  // GIF stores its width in 16 bits, so 65535 is the largest that fits and 65536 must be refused,
  // not wrapped to 0.
  EXPECT_FALSE(EncodeImage(2, ImageRows{wide.data(), 65536, 1, wide.size(), false}, 0));
}

TEST(ImageFilesTest, GifPaletteIsExactUpTo256ColoursAndStableAbove) {
  // 256 distinct colours come back exactly; 4096 are cut to 256 the same way every time.
  for (std::uint32_t count : {256u, 4096u}) {
    Bytes pixels(std::size_t{count} * 4);
    for (std::uint32_t i = 0; i < count; ++i) {
      // 37 is odd, so the first 256 values of this byte all differ. Above that, i >> 4 separates
      // pixels whose low bytes repeat, so all 4096 colours are distinct too.
      pixels[4 * i] = static_cast<std::uint8_t>(i * 37);
      pixels[4 * i + 1] = static_cast<std::uint8_t>(i >> 4);
      pixels[4 * i + 2] = static_cast<std::uint8_t>(i * 5);
    }
    const ImageRows rows{pixels.data(), 64, count / 64, 64 * 4, false};
    const auto file = EncodeImage(2, rows, 0);
    ASSERT_TRUE(file);
    // Encoding the same rows again must give the same file, byte for byte.
    EXPECT_EQ(EncodeImage(2, rows, 0), file);
    const testing::LibraryImage read = testing::ReadGifWithLibrary(*file);
    std::size_t exact = 0;
    int worst = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint8_t* s = read.samples.data() + 3 * i;
      // The library returns three bytes a pixel in RGB order while the source has four in BGRA
      // order, so red is compared with offset 2 and blue with offset 0.
      exact += s[0] == pixels[4 * i + 2] && s[1] == pixels[4 * i + 1] && s[2] == pixels[4 * i];
      for (int c = 0; c < 3; ++c) {
        // The bytes are widened to int first so that a negative difference survives until abs.
        worst = std::max(worst, std::abs(int{s[c]} - int{pixels[4 * i + 2 - c]}));
      }
    }
    if (count == 256) {
      EXPECT_EQ(exact, count);
    } else {
      // Each box of the cut spans about 4096 / 256 colours of this gradient.
      EXPECT_LE(worst, 48);
    }
  }
}

}  // namespace
}  // namespace kve::platform

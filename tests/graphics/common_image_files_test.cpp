// Bitmaps saved as common image files, read back with the image libraries themselves, and image
// files loaded into bitmaps by class and flag, with every result code.
#include "graphics/pictures/common_image_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "graphics/bodies/bitmap_management.h"
#include "graphics/pictures/picture_readers.h"
#include "tests/graphics/picture_test_support.h"
#include "tests/support/image_library_files.h"
#include "tests/support/temp_folder.h"

namespace kve {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::Describe;
using testing::Pixels;

// Reads the file in binary mode, so that line endings and control bytes arrive unchanged. A file
// that cannot be opened gives an empty vector, which then fails in the caller's comparison rather
// than here.
Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

class CommonImageFilesTest : public testing::BitmapTableTest {
 protected:
  // Joins the name directly to the folder, so EnginePath must end with a separator. Tests hand
  // these strings to the engine and use folder_.path() for their own reading.
  std::string Path(std::string_view name) const { return folder_.EnginePath() + std::string(name); }

  // A 4-byte-pixel bitmap of at most 256 colours whose bytes all differ from pixel to pixel.
  void MakeBitmap(std::uint32_t bitmap, std::uint32_t format, std::uint32_t width = 16,
                  std::uint32_t height = 9) {
    Bytes pixels(std::size_t{width} * height * 4);
    for (std::size_t i = 0; i < pixels.size() / 4; ++i) {
      // Byte 1 alone tells pixels apart as long as there are at most 256, and the default 16 x 9
      // gives 144. A larger bitmap can pass 256 colours, and then the GIF comparison in
      // SavedFilesReadBackWithTheLibraries is no longer exact.
      pixels[4 * i] = static_cast<std::uint8_t>(i * 16);
      pixels[4 * i + 1] = static_cast<std::uint8_t>(255 - i);
      pixels[4 * i + 2] = static_cast<std::uint8_t>(i / 3 * 5);
      pixels[4 * i + 3] = static_cast<std::uint8_t>(i * 3 + 1);
    }
    // A failed ASSERT leaves this helper but not the test that called it, so a test goes on with
    // whatever the bitmap then holds.
    ASSERT_EQ(
        SetBitmapImage(bitmap, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                       kPixel32, pixels.data(), nullptr, false),
        1u);
    ASSERT_EQ(ChangeBitmapFormat(bitmap, format), 0u);
  }

  // The bitmap's pixels as a library reads them: RGB, or RGBA with alpha.
  Bytes Samples(std::uint32_t bitmap, bool alpha) const {
    Bytes out;
    const Bytes pixels = Pixels(bitmap);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
      // Bitmaps store blue first and the libraries deliver red first. Pixel 1 of MakeBitmap is
      // stored as 16, 254, 0, 4 and expected as 0, 254, 16, followed by 4 when alpha is asked for.
      out.insert(out.end(), {pixels[i + 2], pixels[i + 1], pixels[i]});
      if (alpha) out.push_back(pixels[i + 3]);
    }
    return out;
  }

  testing::TempFolder folder_;
};

TEST_F(CommonImageFilesTest, SavedFilesReadBackWithTheLibraries) {
  for (std::uint32_t format : {kPixel24, kPixel32}) {
    SCOPED_TRACE(format);
    const bool alpha = format == kPixel32;
    // Bitmap 1 is made anew for each format, and the files of the first pass are overwritten in
    // the second.
    MakeBitmap(1, format);
    ASSERT_EQ(SaveBitmapFile(Path("a.png").c_str(), kImageFilePng, 0, 1), kResultOk);
    const testing::LibraryImage png =
        testing::ReadPngWithLibrary(ReadFile(folder_.path() / "a.png"));
    EXPECT_EQ(png.channels, alpha ? 4u : 3u);
    EXPECT_EQ(png.samples, Samples(1, alpha));

    ASSERT_EQ(SaveBitmapFile(Path("a.tif").c_str(), kImageFileTiff, 0, 1), kResultOk);
    const testing::LibraryImage tiff =
        testing::ReadTiffWithLibrary(ReadFile(folder_.path() / "a.tif"));
    EXPECT_EQ(tiff.channels, alpha ? 4u : 3u);
    EXPECT_EQ(tiff.samples, Samples(1, alpha));

    ASSERT_EQ(SaveBitmapFile(Path("a.gif").c_str(), kImageFileGif, 0, 1), kResultOk);
    const testing::LibraryImage gif =
        testing::ReadGifWithLibrary(ReadFile(folder_.path() / "a.gif"));
    EXPECT_EQ(gif.samples, Samples(1, false));  // up to 256 colours: exact, alpha dropped

    // BMP: 24 bits, or 32 keeping the fourth byte; our own reader takes it back.
    ASSERT_EQ(SaveBitmapFile(Path("a.bmp").c_str(), kImageFileBmp, 0, 1), kResultOk);
    ASSERT_EQ(LoadBmpPicture(2, ReadFile(folder_.path() / "a.bmp")), kResultOk);
    // The description starts with width, height and format number: a 32-bit file comes back as
    // format 2, a 24-bit one as format 1.
    EXPECT_EQ(Describe(2), alpha ? "16 9 2 none none" : "16 9 1 none none");
    Bytes expected = Pixels(1);
    if (!alpha) {
      // A 24-bit file has no place for the fourth byte, so it reads back as 0, although the source
      // bitmap still holds a value there.
      for (std::size_t i = 3; i < expected.size(); i += 4) expected[i] = 0;
    }
    EXPECT_EQ(Pixels(2), expected);
  }
}

TEST_F(CommonImageFilesTest, JpegAtQualityHundredStaysClose) {
  // A smooth picture: at quality 100 no channel moves by more than 3.
  Bytes pixels(64 * 48 * 4);
  for (std::size_t y = 0; y < 48; ++y) {
    for (std::size_t x = 0; x < 64; ++x) {
      std::uint8_t* p = pixels.data() + (y * 64 + x) * 4;
      // The three ramps stay inside a byte: x * 4 reaches 252, y * 5 reaches 235, and 128 + x - y
      // runs from 81 to 191. A wrap would put a hard edge into the picture, and JPEG would miss
      // the bound of 3 there.
      p[0] = static_cast<std::uint8_t>(x * 4);
      p[1] = static_cast<std::uint8_t>(y * 5);
      p[2] = static_cast<std::uint8_t>(128 + x - y);
    }
  }
  ASSERT_EQ(SetBitmapImage(1, 64, 48, kPixel32, pixels.data(), nullptr, false), 1u);
  ChangeBitmapFormat(1, kPixel24);
  ASSERT_EQ(SaveBitmapFile(Path("a.jpg").c_str(), kImageFileJpeg, 100, 1), kResultOk);
  const testing::LibraryImage jpeg =
      testing::ReadJpegWithLibrary(ReadFile(folder_.path() / "a.jpg"));
  // Has to stop the test on a mismatch, because the loop below indexes the library's samples by
  // the expected size.
  ASSERT_EQ(jpeg.samples.size(), 64u * 48 * 3);
  const Bytes expected = Samples(1, false);
  int worst = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    worst = std::max(worst, std::abs(int{jpeg.samples[i]} - int{expected[i]}));
  }
  EXPECT_LE(worst, 3);
  // Quality 0 is the lowest accepted value; SaveRefusalsKeepTheOldFile covers -1 and 101, just
  // outside the range.
  EXPECT_EQ(SaveBitmapFile(Path("a.jpg").c_str(), kImageFileJpeg, 0, 1), kResultOk);
}

TEST_F(CommonImageFilesTest, SaveRefusalsKeepTheOldFile) {
  const std::filesystem::path old = folder_.Write("old.png", "old contents");
  // Nothing has been put into bitmap 1 yet, so this is the refusal for an empty bitmap. The next
  // one needs a bitmap that exists but has 8-bit pixels.
  EXPECT_EQ(SaveBitmapFile(Path("old.png").c_str(), kImageFilePng, 0, 1), kSaveBitmapEmpty);
  ASSERT_EQ(CreateBitmap(1, 4, 4, kPixel8), kResultOk);
  EXPECT_EQ(SaveBitmapFile(Path("old.png").c_str(), kImageFilePng, 0, 1), kSaveNotSupported);
  MakeBitmap(1, kPixel24);
  EXPECT_EQ(SaveBitmapFile(Path("old.png").c_str(), 5, 0, 1), kSaveNotSupported);
  EXPECT_EQ(SaveBitmapFile(Path("old.png").c_str(), kImageFileJpeg, 101, 1), kSaveFailed);
  EXPECT_EQ(SaveBitmapFile(Path("old.png").c_str(), kImageFileJpeg, -1, 1), kSaveFailed);
  // Checked after five refusals on the same path: none of them may truncate or replace the file,
  // so a refusal has to come before the target is touched.
  EXPECT_EQ(ReadFile(old), (Bytes{'o', 'l', 'd', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't', 's'}));
  EXPECT_EQ(SaveBitmapFile(Path("no folder\\a.png").c_str(), kImageFilePng, 0, 1), kSaveFailed);
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "no folder"));
  // A format-7 source is held as format 1 and saves.
  ASSERT_EQ(SaveBitmapFile(Path("old.png").c_str(), kImageFilePng, 0, 1), kResultOk);
  // Reading the file as a PNG shows that a successful save does replace the old contents.
  EXPECT_EQ(testing::ReadPngWithLibrary(ReadFile(old)).channels, 3u);
}

TEST_F(CommonImageFilesTest, LoadByClassAndFlag) {
  const Bytes rgb = {10, 20, 30, 40, 50, 60};
  const Bytes rgba = {10, 20, 30, 40, 50, 60, 70, 80};
  folder_.Write("rgb.png", testing::WritePngWithLibrary(2, 1, 8, 2, rgb));
  folder_.Write("rgba.png", testing::WritePngWithLibrary(2, 1, 8, 6, rgba));
  // PNG stores 16-bit samples high byte first, so red, green and blue are 0x0102, 0x0304 and
  // 0x0506. Loading keeps the high bytes, which gives the 5, 3, 1 expected below.
  folder_.Write("deep.png", testing::WritePngWithLibrary(1, 1, 16, 2, Bytes{1, 2, 3, 4, 5, 6}));
  folder_.Write("grey.jpg", testing::WriteJpegWithLibrary(8, 8, 1, Bytes(64, 90), 100));
  // The palette has black as entry 0 and (255, 128, 0) as entry 1, and the pixels are 1, 0. Loaded
  // as format 3 the bitmap holds these indices; loaded with flag 2 it holds the colours, blue
  // first: 0, 128, 255, 255 and then black.
  folder_.Write("indexed.gif",
                testing::WriteGifWithLibrary(2, 1, Bytes{0, 0, 0, 255, 128, 0}, Bytes{1, 0}));
  struct Case {
    const char* name;
    std::int32_t flag;
    ResultCode code;
    std::string description;
    Bytes pixels;
  };
  // Flag -1 lets the picture decide: RGB becomes format 1, RGBA format 2, indexed and grey format
  // 3. Flags 1 to 3 name the format wanted.
  const Case cases[] = {
      // Opaque pictures are taken with alpha 255, which format 1 keeps in its fourth byte.
      {"rgb.png", -1, kResultOk, "2 1 1 none none", {30, 20, 10, 255, 60, 50, 40, 255}},
      {"rgb.png", 1, kResultOk, "2 1 1 none none", {30, 20, 10, 255, 60, 50, 40, 255}},
      {"rgb.png", 2, kResultOk, "2 1 2 none none", {30, 20, 10, 255, 60, 50, 40, 255}},
      {"rgba.png", -1, kResultOk, "2 1 2 none none", {30, 20, 10, 40, 70, 60, 50, 80}},
      {"indexed.gif", -1, kResultOk, "2 1 3 none none", {1, 0}},
      {"indexed.gif", 3, kResultOk, "2 1 3 none none", {1, 0}},
      {"indexed.gif", 2, kResultOk, "2 1 2 none none", {0, 128, 255, 255, 0, 0, 0, 255}},
      {"grey.jpg", -1, kResultOk, "8 8 3 none none", Bytes(64, 90)},
      {"deep.png", 2, kResultOk, "1 1 2 none none", {5, 3, 1, 255}},
  };
  // All cases load into bitmap 3, so each one also replaces a bitmap of another size or format.
  for (const Case& c : cases) {
    EXPECT_EQ(LoadImageFile(3, Path(c.name).c_str(), c.flag), c.code) << c.name << c.flag;
    EXPECT_EQ(Describe(3), c.description) << c.name << c.flag;
    EXPECT_EQ(Pixels(3), c.pixels) << c.name << c.flag;
  }
}

TEST_F(CommonImageFilesTest, LoadFailuresKeepTheBitmap) {
  folder_.Write("rgb.png", testing::WritePngWithLibrary(1, 1, 8, 2, Bytes{1, 2, 3}));
  folder_.Write("deep.png", testing::WritePngWithLibrary(1, 1, 16, 2, Bytes(6, 1)));
  folder_.Write("text.png", "not a picture");
  struct Case {
    const char* name;
    std::int32_t flag;
    ResultCode code;
  };
  // The flag decides how a failure is told. With 1, 2 or 3 each failure here, a missing file
  // included, gives kLoadImageNotLocked; other flags separate a missing file from an unsupported
  // one. The 16-bit picture, which flag 2 accepts in LoadByClassAndFlag, is refused with -1.
  const Case cases[] = {
      {"missing.png", -1, kLoadImageMissing},  {"missing.png", 1, kLoadImageNotLocked},
      {"missing.png", 2, kLoadImageNotLocked}, {"missing.png", 3, kLoadImageNotLocked},
      {"missing.png", 7, kLoadImageMissing},   {"text.png", -1, kLoadImageUnsupported},
      {"text.png", 2, kLoadImageNotLocked},    {"text.png", 0, kLoadImageUnsupported},
      {"deep.png", -1, kLoadImageUnsupported}, {"rgb.png", 3, kLoadImageNotLocked},
      {"rgb.png", 4, kLoadImageUnsupported},
  };
  // Made once before the loop, so every case must leave this same 5 x 5 bitmap in place; a load
  // that cleared it first would show in the description.
  ASSERT_EQ(CreateBitmap(3, 5, 5, kPixel8), kResultOk);
  for (const Case& c : cases) {
    EXPECT_EQ(LoadImageFile(3, Path(c.name).c_str(), c.flag), c.code) << c.name << c.flag;
    EXPECT_EQ(Describe(3), "5 5 3 none none") << c.name << c.flag;
  }
}

}  // namespace
}  // namespace kve

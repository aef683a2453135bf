// Image characters cut from bitmaps and drawn in place of glyphs, and the wait-mark frames.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "tests/text/message_test_support.h"
#include "text/layout/owned_image.h"
#include "text/messages/image_characters.h"
#include "text/messages/message_settings.h"
#include "text/messages/wait_mark.h"

namespace kve::messages {
namespace {

constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kBlue = 0xFF0000FF;

class ImageCharactersTest : public testing::MessageTest {
 protected:
  // Bitmap 1: 64 x 8, each pixel (x, y) as 0xFF000000 | x << 8 | y.
  void MakeGradient() {
    // Each pixel names its own source position, so a cut image can be checked for its offset as
    // well as its content.
    MakeBitmap(1, 64, 8, [](std::int32_t x, std::int32_t y) {
      return 0xFF000000u | static_cast<std::uint32_t>(x) << 8 | static_cast<std::uint32_t>(y);
    });
  }
  // A failed allocation is reported but does not stop the test, since the fatal ASSERT macros
  // cannot be used in a function that returns a value.
  layout::OwnedImage Target(std::uint32_t width, std::uint32_t height) {
    layout::OwnedImage image;
    EXPECT_TRUE(image.Allocate(width, height, kPixel32));
    return image;
  }
};

TEST_F(ImageCharactersTest, BitmapCutIntoColumns) {
  MakeGradient();
  // 256 does not divide 64 either, yet the result is not the 0x80000003 of an uneven cut, so the
  // column count is checked before the division.
  EXPECT_EQ(SetMessageImageChars(256, 1), 0x80000001u);
  EXPECT_EQ(SetMessageImageChars(4, 99), 0x80000002u);
  EXPECT_EQ(SetMessageImageChars(5, 1), 0x80000003u);  // 64 is not divisible by 5
  EXPECT_EQ(GetImageCharWidth(0xF001), 0u);

  EXPECT_EQ(SetMessageImageChars(4, 1), 0u);
  for (std::uint32_t code = 0xF001; code <= 0xF004; ++code) {
    EXPECT_EQ(GetImageCharWidth(code), 16u) << std::hex << code;
    // The top bit of a code is ignored in the lookup.
    EXPECT_EQ(GetImageCharHeight(code | 0x80000000), 8u) << std::hex << code;
  }
  EXPECT_EQ(GetImageCharWidth(0xF005), 0u);
  // Column 2 starts at x = 32 of the bitmap.
  const ImageDescriptor* third = FindImageChar(0xF003);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(testing::PixelAt(*third, 0, 5), 0xFF000000u | 32 << 8 | 5);
  EXPECT_EQ(testing::PixelAt(*third, 15, 0), 0xFF000000u | 47 << 8);

  MakeBitmap(2, 65, 8, [](std::int32_t, std::int32_t) { return kRed; });
  EXPECT_EQ(SetMessageImageChars(4, 2), 0x80000003u);
  EXPECT_EQ(GetImageCharWidth(0xF001), 16u);  // a refusal changes nothing
  // A count of 0 removes the characters and reports success.
  EXPECT_EQ(SetMessageImageChars(0, 2), 0u);
  EXPECT_EQ(GetImageCharWidth(0xF001), 0u);
}

TEST_F(ImageCharactersTest, SingleCharacters) {
  MakeGradient();
  EXPECT_EQ(SetMessageImageChar(0xF000, 1, 0, 0, 4, 4), 0x80000006u);
  EXPECT_EQ(SetMessageImageChar(0xF800, 1, 0, 0, 4, 4), 0x80000006u);
  EXPECT_EQ(SetMessageImageChar(0xF001, 99, 0, 0, 4, 4), 0x80000002u);
  EXPECT_EQ(SetMessageImageChar(0xF001, 1, 0, 0, 0, 4), 0x80000007u);
  EXPECT_EQ(SetMessageImageChar(0xF001, 1, 0, 0, 4, -1), 0x80000007u);
  // A Shift-JIS user-defined code counts as U+F000 + its low byte.
  EXPECT_EQ(SetMessageImageChar(0xFF22, 1, 10, 2, 3, 5), 0u);
  EXPECT_EQ(GetImageCharWidth(0xF022), 3u);
  EXPECT_EQ(GetImageCharHeight(0xF022), 5u);
  // The rectangle starts at (10, 2), so its pixel (2, 4) is the bitmap's (12, 6).
  EXPECT_EQ(testing::PixelAt(*FindImageChar(0xF022), 2, 4), 0xFF000000u | 12 << 8 | 6);
  // Replaced, then removed.
  EXPECT_EQ(SetMessageImageChar(0x8000F022, 1, 0, 0, 7, 7), 0u);
  EXPECT_EQ(GetImageCharWidth(0xF022), 7u);
  // Bitmap number 0xFFFFFFFF asks for removal, and this is settled before the size check: a width
  // of 0 would otherwise give 0x80000007 as above.
  EXPECT_EQ(SetMessageImageChar(0xF022, 0xFFFFFFFF, 0, 0, 0, 0), 0u);
  EXPECT_EQ(FindImageChar(0xF022), nullptr);
}

TEST_F(ImageCharactersTest, RectangleHalfOutsideItsBitmapKeepsItsSizeAndClearsTheRest) {
  MakeGradient();
  // 8 x 8 from (60, -4): columns 60..63 of rows 0..3 lie inside.
  EXPECT_EQ(SetMessageImageChar(0xF010, 1, 60, -4, 8, 8), 0u);
  const ImageDescriptor* image = FindImageChar(0xF010);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 8u);
  EXPECT_EQ(image->height, 8u);
  for (std::uint32_t y = 0; y < 8; ++y) {
    for (std::uint32_t x = 0; x < 8; ++x) {
      // The first four rows of the rectangle lie above the bitmap and its last four columns beyond
      // the right edge. Inside, pixel (x, y) comes from (60 + x, y - 4), so (3, 7) reads (63, 3).
      // Outside, the value is 0, which is transparent as well as black.
      const std::uint32_t expected = x < 4 && y >= 4 ? 0xFF000000u | (60 + x) << 8 | (y - 4) : 0;
      ASSERT_EQ(testing::PixelAt(*image, x, y), expected) << x << "," << y;
    }
  }
  // Wholly outside: an empty image of the asked size.
  EXPECT_EQ(SetMessageImageChar(0xF011, 1, 200, 200, 5, 6), 0u);
  EXPECT_EQ(GetImageCharWidth(0xF011), 5u);
  EXPECT_EQ(testing::PixelAt(*FindImageChar(0xF011), 4, 5), 0u);
}

TEST_F(ImageCharactersTest, DrawnAsTheyAreOrScaledToTheCharacterBox) {
  // 16 x 16: the left half red, the right half blue.
  MakeBitmap(1, 16, 16, [](std::int32_t x, std::int32_t) { return x < 8 ? kRed : kBlue; });
  ASSERT_EQ(SetMessageImageChar(0xF001, 1, 0, 0, 16, 16), 0u);
  const FontRecord font = FontInfo(Font(testing::kLayoutFace, 20));
  ASSERT_NE(font.font, nullptr);

  layout::OwnedImage target = Target(40, 40);
  GlyphRecord box;
  // Scaling is off here, so the image keeps its 16 x 16 pixels although the font size is 20. The
  // box edges are inclusive, hence 15. The colour argument of 0 leaves no trace, as a 32-bit image
  // brings its own colours.
  EXPECT_TRUE(DrawGlyphOrImage(target.descriptor(), &box, 0xF001, font.font, 0));
  EXPECT_EQ(box.right, 15);
  EXPECT_EQ(box.bottom, 15);
  const ImageDescriptor* image = FindImageChar(0xF001);
  for (std::uint32_t y = 0; y < 16; ++y) {
    for (std::uint32_t x = 0; x < 16; ++x) {
      ASSERT_EQ(testing::PixelAt(target.descriptor(), x, y), testing::PixelAt(*image, x, y));
    }
  }
  EXPECT_EQ(testing::PixelAt(target.descriptor(), 16, 0), 0u);

  // Scaled to (size x width rate / 100) by size: 20 x 20, the halves kept.
  SetMessageFunction(kSwitchScaleImageChars, 1);
  layout::OwnedImage scaled = Target(40, 40);
  EXPECT_TRUE(DrawGlyphOrImage(scaled.descriptor(), &box, 0xF001, font.font, 0));
  EXPECT_EQ(box.right, 19);
  EXPECT_EQ(box.bottom, 19);
  // The halves now meet at x = 10. The samples stay away from that seam and from the outermost
  // rows and columns, where scaling may mix neighbouring pixels.
  for (std::uint32_t y = 1; y < 19; ++y) {
    EXPECT_EQ(testing::PixelAt(scaled.descriptor(), 2, y), kRed) << y;
    EXPECT_EQ(testing::PixelAt(scaled.descriptor(), 8, y), kRed) << y;
    EXPECT_EQ(testing::PixelAt(scaled.descriptor(), 11, y), kBlue) << y;
    EXPECT_EQ(testing::PixelAt(scaled.descriptor(), 17, y), kBlue) << y;
  }
  EXPECT_EQ(testing::PixelAt(scaled.descriptor(), 21, 5), 0u);
  EXPECT_EQ(testing::PixelAt(scaled.descriptor(), 5, 21), 0u);
  // The box a layout measures is the drawn one; a narrow font gives (size x rate + 50) / 100.
  GlyphRecord measured;
  EXPECT_TRUE(GetGlyphOrImageBox(&measured, 0xF001, font.font));
  EXPECT_EQ(measured.right, 19);
  const FontRecord narrow = FontInfo(Font(testing::kLayoutFace, 20, 33));
  ASSERT_NE(narrow.font, nullptr);
  EXPECT_TRUE(GetGlyphOrImageBox(&measured, 0xF001, narrow.font));
  // The rounding matters here: without the added 50, 660 / 100 would be cut to 6 pixels and the
  // inclusive edge would be 5.
  EXPECT_EQ(measured.right, 6);  // (660 + 50) / 100 = 7 pixels

  // A much larger image is halved first and still lands in the box with its halves.
  MakeBitmap(2, 64, 64, [](std::int32_t x, std::int32_t) { return x < 32 ? kRed : kBlue; });
  ASSERT_EQ(SetMessageImageChar(0xF002, 2, 0, 0, 64, 64), 0u);
  layout::OwnedImage shrunk = Target(40, 40);
  EXPECT_TRUE(DrawGlyphOrImage(shrunk.descriptor(), &box, 0xF002, font.font, 0));
  EXPECT_EQ(testing::PixelAt(shrunk.descriptor(), 3, 10), kRed);
  EXPECT_EQ(testing::PixelAt(shrunk.descriptor(), 16, 10), kBlue);
  EXPECT_EQ(testing::PixelAt(shrunk.descriptor(), 20, 10), 0u);
}

TEST_F(ImageCharactersTest, MasksAreDrawnAsCoverageInTheColour) {
  ASSERT_EQ(graphics().CreateBitmap(1, 4, 2, kPixel8), 1u);
  const ImageDescriptor* mask = graphics().GetDescriptorPtr(1);
  // An 8-bit bitmap holds one byte of coverage per pixel. One pixel is set to full and one to
  // about half, in different rows and columns, so a misplaced read shows up.
  mask->Row(0)[1] = 255;
  mask->Row(1)[2] = 128;
  ASSERT_EQ(SetMessageImageChar(0xF001, 1, 0, 0, 4, 2), 0u);
  layout::OwnedImage target = Target(4, 2);
  GlyphRecord box;
  const FontRecord font = FontInfo(Font(testing::kLayoutFace, 20));
  EXPECT_TRUE(DrawGlyphOrImage(target.descriptor(), &box, 0xF001, font.font, 0x123456));
  // The mask byte becomes the alpha and the colour argument supplies the rest: 255 gives
  // 0xFF123456 and 128 gives 0x80123456.
  EXPECT_EQ(testing::PixelAt(target.descriptor(), 1, 0), 0xFF123456u);
  EXPECT_EQ(testing::PixelAt(target.descriptor(), 2, 1), 0x80123456u);
  EXPECT_EQ(testing::PixelAt(target.descriptor(), 0, 0) >> 24, 0u);
}

TEST_F(ImageCharactersTest, OutlinedImagesSumTheCoverageAroundEachPixel) {
  // Alpha 0x80 makes the sum visible: one pixel stays at half, and two already reach 128 + 128 =
  // 256, which has to be capped at 255. White in the image and green in the call show that the
  // outline takes the image's coverage but not its colour.
  MakeBitmap(1, 2, 2, [](std::int32_t, std::int32_t) { return 0x80FFFFFFu; });
  ASSERT_EQ(SetMessageImageChar(0xF001, 1, 0, 0, 2, 2), 0u);
  const FontRecord font = FontInfo(Font(testing::kLayoutFace, 20));
  layout::OwnedImage target = Target(4, 4);
  DrawOutlinedGlyphOrImage(target.descriptor(), 0xF001, font.font, 1, 1, 0x00FF00);
  // The image stands at (1, 1); a corner pixel sees one of its pixels, the inside all four.
  EXPECT_EQ(testing::PixelAt(target.descriptor(), 0, 0), 0x8000FF00u);
  // Pixel (1, 0) has two image pixels next to it, at (1, 1) and (2, 1), and so already reaches the
  // cap.
  EXPECT_EQ(testing::PixelAt(target.descriptor(), 1, 0), 0xFF00FF00u);
  EXPECT_EQ(testing::PixelAt(target.descriptor(), 1, 1), 0xFF00FF00u);
  // A code without an image is the font's glyph.
  GlyphRecord glyph;
  layout::OwnedImage drawn = Target(64, 64);
  // False says that the code was drawn as a glyph, where true in the tests above means that an
  // image was found.
  EXPECT_FALSE(DrawGlyphOrImage(drawn.descriptor(), &glyph, u'あ', font.font, 0xFFFFFF));
  EXPECT_EQ(glyph.code, static_cast<std::uint32_t>(u'あ'));
  EXPECT_GT(glyph.right, glyph.left);
}

TEST_F(ImageCharactersTest, WaitMarkFrames) {
  MakeBitmap(1, 6, 4, [](std::int32_t, std::int32_t) { return kRed; });
  MakeBitmap(2, 3, 3, [](std::int32_t, std::int32_t) { return kBlue; });
  std::uint32_t failing = 0;
  // kNoBitmap gives a blank frame and is no error, unlike a number that has no bitmap.
  const std::array<std::uint32_t, 3> numbers = {1, kNoBitmap, 2};
  // One frame keeps none.
  EXPECT_EQ(SetMessageWaitMarkFrames(1, numbers, &failing), 1u);
  EXPECT_TRUE(GetMessageWaitMarkFrames().empty());
  EXPECT_EQ(GetWaitMarkFrameHeight(), 0u);

  EXPECT_EQ(SetMessageWaitMarkFrames(3, numbers, &failing), 1u);
  ASSERT_EQ(GetMessageWaitMarkFrames().size(), 3u);
  EXPECT_EQ(GetWaitMarkFrameWidth(), 6u);
  EXPECT_EQ(GetWaitMarkFrameHeight(), 4u);
  EXPECT_TRUE(GetMessageWaitMarkFrames()[1].empty());
  EXPECT_EQ(testing::PixelAt(GetMessageWaitMarkFrames()[2].descriptor(), 1, 1), kBlue);

  // A missing bitmap keeps the frames before it, leaves the rest empty and reports its number.
  const std::array<std::uint32_t, 3> broken = {2, 77, 1};
  // The old frames are gone even though the call fails: the width falls from 6 to the 3 of bitmap
  // 2, now in front. Setting stops at the missing number, so the last frame stays empty although
  // bitmap 1 exists.
  EXPECT_EQ(SetMessageWaitMarkFrames(3, broken, &failing), 0u);
  EXPECT_EQ(failing, 77u);
  ASSERT_EQ(GetMessageWaitMarkFrames().size(), 3u);
  EXPECT_EQ(GetWaitMarkFrameWidth(), 3u);
  EXPECT_TRUE(GetMessageWaitMarkFrames()[1].empty());
  EXPECT_TRUE(GetMessageWaitMarkFrames()[2].empty());

  FreeMessageWaitMark();
  EXPECT_TRUE(GetMessageWaitMarkFrames().empty());
}

}  // namespace
}  // namespace kve::messages

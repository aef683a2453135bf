// Channel and mask kernels, the outline mask, the mosaic and the shrinking kernels: result codes,
// the hand-computed edge values, and clipping to the common area.
#include <gtest/gtest.h>

#include "graphics/compose.h"
#include "graphics/image_library.h"
#include "graphics/image_result.h"
#include "graphics/kernels/channel_kernels.h"
#include "graphics/kernels/mosaic.h"
#include "graphics/kernels/outline_mask.h"
#include "graphics/kernels/shrink_kernels.h"
#include "tests/graphics/image_test_support.h"

namespace kve {
namespace {

using testing_images::RandomImage;
using testing_images::TestImage;

// The tables are built before each test, so a test can run alone or in any order.
class ChannelKernelsTest : public ::testing::Test {
 protected:
  void SetUp() override { BuildImageTables(); }
};

// The results chain: the luminance written into grey is what the inversion later turns round, so
// the refused calls in between must leave grey as it was.
TEST_F(ChannelKernelsTest, LuminanceAndInversion) {
  TestImage grey(2, 1, kPixel8);
  TestImage white24(2, 1, kPixel24);
  white24.Fill(0x00FFFFFF);
  TestImage white32(2, 1, kPixel32);
  white32.Fill(0x80FFFFFF);
  EXPECT_EQ(LuminanceTo8(grey.view, white24.view), kImageOk);
  EXPECT_EQ(grey.Get(1), 255u);
  EXPECT_EQ(LuminanceTo8(grey.view, white32.view), kImageOk);
  // A 32-bit source is weighted by its alpha: 255 x 128 >> 8 = 127. Dividing by 255 instead would
  // give 128, so this value pins the rounding.
  EXPECT_EQ(grey.Get(1), 127u);
  EXPECT_EQ(LuminanceTo8(white24.view, white32.view), kImageDestinationFormat);
  EXPECT_EQ(LuminanceTo8(grey.view, grey.view), kImageFormatsDiffer);
  EXPECT_TRUE(InvertMask8(grey.view));
  // 255 - 127 = 128, which also shows that the refused call with grey as its own source wrote
  // nothing.
  EXPECT_EQ(grey.Get(0), 128u);
  EXPECT_FALSE(InvertMask8(white24.view));
  // White24 was the destination of one refused luminance call and of the refused inversion, and
  // neither touched it.
  EXPECT_EQ(white24.Get(0), 0x00FFFFFFu);
}

TEST_F(ChannelKernelsTest, FillColourThroughMask) {
  std::mt19937 random(3);
  const TestImage mask = RandomImage(7, 3, kPixel8, &random);
  const TestImage start = RandomImage(7, 3, kPixel24, &random);
  for (std::uint32_t shift : {0u, 3u, 7u}) {
    // The copy constructor points the view at the copy's own buffer, so drawing on image leaves
    // start as it was for the comparisons.
    TestImage image = start;
    FillColorThroughMask(image.view, 0x123456, mask.view, shift, 0);
    EXPECT_EQ(image.bytes, start.bytes) << "level 0 changes nothing";
    FillColorThroughMask(image.view, 0x123456, mask.view, shift, 256);
    for (std::uint32_t y = 0; y < 3; ++y) {
      // At level 256 the colour replaces the pixel whatever the random mask byte and the shift
      // are. The fourth byte becomes 0, as in the colour passed.
      for (std::uint32_t x = 0; x < 7; ++x) EXPECT_EQ(image.Get(x, y), 0x00123456u);
    }
  }
  // Weight 128 (mask 128, shift 0, level 128) moves halfway: c + (((d - c) x 64) >> 7).
  TestImage pixel(1, 1, kPixel24);
  TestImage half(1, 1, kPixel8);
  half.Fill(128);
  // Top colour byte: 255 + ((-255 x 64) >> 7) = 255 - 128 = 127, or 0x7F, because the shift rounds
  // down. The fourth byte 0x77 is cleared.
  pixel.Fill(0x77FF0000);
  FillColorThroughMask(pixel.view, 0x000000, half.view, 0, 128);
  EXPECT_EQ(pixel.Get(0), 0x007F0000u);
  // A 32-bit destination is left.
  TestImage argb = RandomImage(7, 3, kPixel32, &random);
  // The whole buffer is kept, so the comparison covers the row padding as well as the pixels.
  const TestImage before = argb;
  FillColorThroughMask(argb.view, 0x123456, mask.view, 0, 256);
  EXPECT_EQ(argb.bytes, before.bytes);
}

TEST_F(ChannelKernelsTest, AlphaExtraction) {
  TestImage mask(3, 2, kPixel8);
  TestImage a(3, 2, kPixel32);
  TestImage b(3, 2, kPixel32);
  a.Fill(0x10000000);
  b.Fill(0xF0000000);
  EXPECT_EQ(AlphaToMask(mask.view, a.view, nullptr, 0), kImageOk);
  EXPECT_EQ(mask.Get(2, 1), 0x10u);
  EXPECT_EQ(AlphaToMask(mask.view, a.view, &b.view, 128), kImageOk);
  // Level 128 is halfway between the two alphas: 16 + (240 - 16) x 128 / 256 = 128.
  EXPECT_EQ(mask.Get(2, 1), 0x80u);
  b.Fill(0x00000000);
  EXPECT_EQ(AlphaToMask(mask.view, a.view, &b.view, 1), kImageOk);
  // Rounding towards zero would give 0x10 here, so this value tells floor from truncation when the
  // second alpha is the smaller one.
  EXPECT_EQ(mask.Get(0, 0), 0x0Fu);  // 16 + floor(-16 / 256)
  TestImage rgb(3, 2, kPixel24);
  EXPECT_EQ(AlphaToMask(a.view, a.view, nullptr, 0), kImageWrongMaskFormat);
  // With a second image the two sources must match: 32-bit with 24-bit is refused, although a
  // 24-bit image is accepted below when it is the only source.
  EXPECT_EQ(AlphaToMask(mask.view, a.view, &rgb.view, 0), kImagePairNotAllowed);
  // The highest level is 256, so 257 is the first one refused.
  EXPECT_EQ(AlphaToMask(mask.view, a.view, &b.view, 257), kImageLevelTooHigh);
  EXPECT_EQ(AlphaToMask(mask.view, rgb.view, nullptr, 0), kImageOk);

  // Placed at x = -10: the mask area starts at destination column 0, the rest becomes 0.
  TestImage wide(20, 1, kPixel32);
  // Each pixel's alpha is its own column number, so a value found in the target names the source
  // column it came from.
  for (std::uint32_t x = 0; x < 20; ++x) wide.Set(x, 0, x << 24);
  TestImage target(16, 3, kPixel8);
  // The fill is neither 0 nor a column number, so a pixel the call did not write cannot pass for a
  // cleared or a copied one.
  target.Fill(0x77);
  EXPECT_EQ(ExtractAlphaIntoMask(target.view, -10, 1, wide.view, nullptr, 0), kImageOk);
  for (std::uint32_t x = 0; x < 16; ++x) {
    EXPECT_EQ(target.Get(x, 0), 0u);
    // Target column x takes source column x + 10. The source ends at column 19, so columns 0 to 9
    // get the values 10 to 19 and columns 10 to 15 are cleared.
    EXPECT_EQ(target.Get(x, 1), x < 10 ? x + 10 : 0u) << x;
    EXPECT_EQ(target.Get(x, 2), 0u);
  }
  target.Fill(0x77);
  for (const auto& [x, y] :
       {std::pair{100, 0}, std::pair{INT32_MIN, INT32_MIN}, std::pair{INT32_MAX, 0}}) {
    // Refilled on every pass, because the pass before left zeros that would hide a call that
    // cleared nothing.
    target.Fill(0x77);
    EXPECT_EQ(ExtractAlphaIntoMask(target.view, x, y, wide.view, nullptr, 0), kImageOk);
    // A source placed wholly outside still clears the target. At the ends of the int32 range,
    // adding the width 20 to INT32_MAX does not fit in 32 bits, so the clipping has to cope with
    // such positions.
    EXPECT_EQ(target.Get(5, 1), 0u);
  }
  EXPECT_TRUE(target.PaddingIntact());
  target.Fill(0x77);
  EXPECT_EQ(ExtractAlphaIntoMask(target.view, 0, 0, wide.view, &rgb.view, 0), kImagePairNotAllowed);
  // The pair is refused before anything is cleared: the fill is still there, unlike in the
  // accepted calls above.
  EXPECT_EQ(target.Get(5, 1), 0x77u);

  // The destination's own area only, for every extraction.
  TestImage small(2, 1, kPixel8);
  ExtractAlphaTo8(small.view, wide.view);
  EXPECT_EQ(small.Get(1), 1u);
  EXPECT_TRUE(small.PaddingIntact());
  TestImage coloured(2, 1, kPixel32);
  CopyAlphaWithColor(coloured.view, wide.view, 0xFF123456);
  // The alpha comes from source column 1 and the rest from the colour, whose own top byte 0xFF is
  // dropped.
  EXPECT_EQ(coloured.Get(1), 0x01123456u);
  EXPECT_TRUE(coloured.PaddingIntact());
}

TEST_F(ChannelKernelsTest, ChannelViews) {
  TestImage source(2, 1, kPixel32);
  source.Fill(0x80123456);
  // Levels 0 to 2 show one colour byte in its own place, from the lowest up, and level 3 shows the
  // alpha as a grey. The top byte is 0xFF in each, even on a 24-bit destination.
  const std::uint32_t expected[] = {0xFF000056, 0xFF003400, 0xFF120000, 0xFF808080};
  for (std::uint32_t level = 0; level < 4; ++level) {
    TestImage destination(2, 1, kPixel24);
    ComposeChannelView(destination.view, source.view, level);
    EXPECT_EQ(destination.Get(1), expected[level]);
  }
  // Level 4 and above draw the source (op 0).
  TestImage destination(2, 1, kPixel24);
  // Over black, the result is the source weighted by its alpha of 128: 0x12, 0x34 and 0x56 become
  // 0x09, 0x1A and 0x2B. Without the fill, the constructor's 0x5A bytes would be mixed in.
  destination.Fill(0);
  ComposeChannelView(destination.view, source.view, 4);
  EXPECT_EQ(destination.Get(0), 0x00091A2Bu);
}

TEST_F(ChannelKernelsTest, OutlineMask) {
  TestImage source(10, 10, kPixel32);
  source.Fill(0);
  // The destination is 16 larger than the source in both directions. The 24-wide one below is too
  // narrow.
  TestImage destination(26, 26, kPixel8);
  destination.Fill(0x77);
  const TestImage before = destination;
  EXPECT_EQ(DrawOutlineMask(destination.view, source.view, 4), kImageOutlineWidth);
  EXPECT_EQ(DrawOutlineMask(destination.view, source.view, 0), kImageOutlineWidth);
  TestImage narrow(24, 26, kPixel8);
  EXPECT_EQ(DrawOutlineMask(narrow.view, source.view, 1), kImageDestinationTooSmall);
  EXPECT_EQ(DrawOutlineMask(source.view, source.view, 1), kImageWrongMaskFormat);
  TestImage rgb(10, 10, kPixel24);
  EXPECT_EQ(DrawOutlineMask(destination.view, rgb.view, 1), kImageFormatChange);
  TestImage empty(0, 10, kPixel32);
  EXPECT_EQ(DrawOutlineMask(destination.view, empty.view, 1), kImageDestinationTooSmall);
  // One comparison at the end covers all the refused calls on this destination.
  EXPECT_EQ(destination.bytes, before.bytes);

  // One opaque pixel with width 1: a ring of eight 255 bytes around an empty centre.
  for (KernelForm form : {KernelForm::kScalar, KernelForm::kSse2}) {
    source.Set(4, 5, 0xFF000000);
    EXPECT_EQ(DrawOutlineMask(destination.view, source.view, 1, form), kImageOk);
    for (std::uint32_t y = 0; y < 26; ++y) {
      for (std::uint32_t x = 0; x < 26; ++x) {
        // Source pixel (4, 5) lands 8 further in both directions, at (12, 13). The ring is the 3 x
        // 3 square around that point without its centre.
        const bool ring = x >= 11 && x <= 13 && y >= 12 && y <= 14 && !(x == 12 && y == 13);
        EXPECT_EQ(destination.Get(x, y), ring ? 255u : 0u) << x << "," << y;
      }
    }
  }
}

TEST_F(ChannelKernelsTest, Mosaic) {
  std::mt19937 random(8);
  const TestImage source = RandomImage(9, 7, kPixel32, &random);
  const TestImage start = RandomImage(9, 7, kPixel32, &random);
  TestImage by_mosaic = start;
  TestImage by_draw = start;
  // With block 0, mode 0 and level 0 the mosaic gives the same bytes as drawing the source over
  // the destination.
  EXPECT_EQ(MosaicImage(by_mosaic.view, source.view, 0, 0, 0), kImageOk);
  ComposeOver(by_draw.view, source.view);
  EXPECT_EQ(by_mosaic.bytes, by_draw.bytes);
  for (std::uint32_t block : {0u, 1u, 5u}) {
    TestImage image = start;
    // The level counts towards the old destination: 0 gives the full effect and 256 keeps every
    // byte, whatever the block size.
    EXPECT_EQ(MosaicImage(image.view, source.view, block, 1, 256), kImageOk);
    EXPECT_EQ(image.bytes, start.bytes);
  }
  TestImage image = start;
  EXPECT_EQ(MosaicImage(image.view, source.view, 1, 2, 0), kImageFilterType);
  TestImage rgb(9, 7, kPixel24);
  EXPECT_EQ(MosaicImage(image.view, rgb.view, 1, 0, 0), kImagePairNotAllowed);

  // Mode 1 over 3 x 3 with block 1: the right column's tiles are one pixel wide; in them a value
  // v >= 1 stays v and 0 becomes 1.
  TestImage small_source(3, 3, kPixel24);
  small_source.Fill(0x00000000);
  // Both rows of the two-pixel-high tile hold the same value, so averaging them cannot change it.
  // Its bytes 5, 255, 1 and 128 cover both ends of v >= 1.
  small_source.Set(2, 0, 0x05FF0180);
  small_source.Set(2, 1, 0x05FF0180);
  TestImage small(3, 3, kPixel24);
  EXPECT_EQ(MosaicImage(small.view, small_source.view, 1, 1, 0), kImageOk);
  EXPECT_EQ(small.Get(2, 0), 0x05FF0180u);
  EXPECT_EQ(small.Get(2, 1), 0x05FF0180u);
  EXPECT_EQ(small.Get(2, 2), 0x01010101u);
  EXPECT_EQ(small.Get(0, 0), 0u);  // wider tiles keep their 0
  // Mode 0 takes the tile's top-left pixel; level 128 leaves half the old destination.
  TestImage corner(3, 1, kPixel24);
  corner.Fill(0x00000000);
  // Block 2 makes one tile of the three columns, so its colour comes from source pixel (0, 0),
  // which is still black here.
  EXPECT_EQ(MosaicImage(corner.view, small_source.view, 2, 0, 128), kImageOk);
  EXPECT_EQ(corner.Get(1), 0x00000000u);
  small_source.Set(0, 0, 0x80FE0080);
  EXPECT_EQ(MosaicImage(corner.view, small_source.view, 2, 0, 128), kImageOk);
  // Half of 0x80FE0080 over black is 0x407F0040. Source column 2 holds 0x05FF0180, so a pixel that
  // took its own column would show a different value.
  EXPECT_EQ(corner.Get(2), 0x407F0040u);
}

TEST_F(ChannelKernelsTest, HalveImage) {
  TestImage source(3, 3, kPixel24);
  for (std::uint32_t y = 0; y < 3; ++y) {
    // The digits of the value give row and column, as in 21 for row 2, column 1. The largest is
    // 22, so the multiplication never carries from one byte into the next.
    for (std::uint32_t x = 0; x < 3; ++x) source.Set(x, y, 0x01010101 * (10 * y + x));
  }
  TestImage destination(2, 2, kPixel24);
  HalveImage(destination.view, source.view);
  // avg(avg(0, 10), avg(1, 11)) = avg(5, 6) = 6.
  EXPECT_EQ(destination.Get(0, 0), 0x06060606u);
  EXPECT_EQ(destination.Get(1, 0), 0x07070707u);       // avg(2, 12)
  // Averages round up: 20.5 becomes 21, or 0x15. The last row of an odd height has no row below it
  // and is averaged sideways only.
  EXPECT_EQ(destination.Get(0, 1), 0x15151515u);       // avg(20, 21)
  EXPECT_EQ(destination.Get(1, 1), source.Get(2, 2));  // the corner
  TestImage too_small(1, 1, kPixel24);
  HalveImage(too_small.view, source.view);
  EXPECT_EQ(too_small.Get(0), 0x06060606u);
  EXPECT_TRUE(too_small.PaddingIntact());
  TestImage other(2, 2, kPixel32);
  const TestImage before = other;
  HalveImage(other.view, source.view);
  EXPECT_EQ(other.bytes, before.bytes);
}

TEST_F(ChannelKernelsTest, ZoomSplat) {
  std::mt19937 random(12);
  const TestImage source = RandomImage(6, 5, kPixel24, &random);
  // No shrink and level 0: each pixel lands on itself, colour copied, fourth byte 0.
  TestImage copy(6, 5, kPixel24);
  ZoomSplatImage(copy.view, source.view, 0, 0, 0);
  for (std::uint32_t y = 0; y < 5; ++y) {
    // The mask is needed because the random source has arbitrary fourth bytes while the copy has 0
    // there.
    for (std::uint32_t x = 0; x < 6; ++x) EXPECT_EQ(copy.Get(x, y), source.Get(x, y) & 0xFFFFFF);
  }
  // Shrinking concentrates brightness: a white image shrunk to half stays white in its middle.
  TestImage white(8, 8, kPixel24);
  white.Fill(0x00FFFFFF);
  TestImage shrunk(8, 8, kPixel24);
  // A shrink of 32768 is half of the largest value, 65536.
  ZoomSplatImage(shrunk.view, white.view, 32768, 32768, 0);
  EXPECT_EQ(shrunk.Get(4, 4), 0x00FFFFFFu);
  // The corner is 0 and not the constructor's 0x5A, so pixels that the shrunk image does not reach
  // are written as black.
  EXPECT_EQ(shrunk.Get(0, 0), 0u);
  // Anything but two images of one size (at least 2 x 2, 24-bit, with shrinks up to 65536 and a
  // level up to 256) writes nothing.
  const struct {
    std::uint32_t width, height, format, shrink, level;
  } refused[] = {{6, 4, kPixel24, 0, 0},
                 {5, 5, kPixel24, 0, 0},
                 {6, 5, kPixel32, 0, 0},
                 {6, 5, kPixel24, 65537, 0},
                 {6, 5, kPixel24, 0, 257}};
  // The source stays 6 x 5 and 24-bit, and each row departs from an accepted call in one value
  // only, so each condition is tested by itself.
  for (const auto& r : refused) {
    TestImage destination = RandomImage(r.width, r.height, r.format, &random);
    const TestImage before = destination;
    ZoomSplatImage(destination.view, source.view, r.shrink, 0, r.level);
    EXPECT_EQ(destination.bytes, before.bytes);
  }
  TestImage line(1, 1, kPixel24);
  TestImage line_source(1, 1, kPixel24);
  ZoomSplatImage(line.view, line_source.view, 0, 0, 0);
  EXPECT_TRUE(line.PaddingIntact());
}

}  // namespace
}  // namespace kve

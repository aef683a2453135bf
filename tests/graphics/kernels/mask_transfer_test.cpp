// Mask transfers, the transition blend and the masked transfer: codes, clipping and the values
// that pin the formulas down.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/filters/masked_transfer.h"
#include "graphics/image_result.h"
#include "graphics/kernels/mask_transfer.h"
#include "graphics/kernels/transition_blend.h"
#include "tests/graphics/image_test_support.h"

namespace kve {
namespace {

using testing_images::RandomImage;
using testing_images::TestImage;

// The calls build on each other: destination keeps the result of the last accepted call and is
// itself the source in the in-place step, so reordering them changes the expected values.
TEST(MaskTransferTest, ApplyMask) {
  TestImage destination(2, 1, kPixel32);
  TestImage source(2, 1, kPixel32);
  TestImage mask(2, 1, kPixel32);
  source.Fill(0xFF123456);
  mask.Fill(0xFF000000);
  EXPECT_EQ(ApplyMask32(destination.view, source.view, mask.view, 256), kImageOk);
  // Level 256 leaves a weight of 256 - 256 = 0, so the alpha is 0 while the source colour is still
  // written.
  EXPECT_EQ(destination.Get(1), 0x00123456u);
  // Level 0, opaque mask: the source alpha scaled by 65280 / 65536.
  EXPECT_EQ(ApplyMask32(destination.view, source.view, mask.view, 0), kImageOk);
  // (255 x 255 x 256) >> 16 is 254, so even full alpha under a full mask loses one step.
  EXPECT_EQ(destination.Get(1), 0xFE123456u);
  // In place: the colour stays, the alpha is scaled.
  mask.Fill(0x80000000);
  EXPECT_EQ(ApplyMask32(destination.view, destination.view, mask.view, 128), kImageOk);
  EXPECT_EQ(destination.Get(0), 0x3F123456u);  // (254 x 128 x 128) >> 16
  TestImage rgb(2, 1, kPixel24);
  rgb.Fill(0x00ABCDEF);
  EXPECT_EQ(ApplyMask32(destination.view, rgb.view, mask.view, 0), kImageOk);
  // A 24-bit source has no alpha to multiply, so the mask's 0x80 arrives unchanged at level 0.
  EXPECT_EQ(destination.Get(0), 0x80ABCDEFu);
  TestImage grey(2, 1, kPixel8);
  // Each of these four calls has one bad argument, so the code belongs to that check alone. Level
  // 256 was accepted above, which makes 257 the first one refused.
  EXPECT_EQ(ApplyMask32(rgb.view, source.view, mask.view, 0), kImageDestinationFormat);
  EXPECT_EQ(ApplyMask32(destination.view, grey.view, mask.view, 0), kImageFormatsDiffer);
  EXPECT_EQ(ApplyMask32(destination.view, source.view, grey.view, 0), kImageWrongMaskFormat);
  EXPECT_EQ(ApplyMask32(destination.view, source.view, mask.view, 257), kImageLevelTooHigh);

  // 8-bit masks: 255 keeps an 8-bit source byte, 0 in either gives 0.
  TestImage values(3, 1, kPixel8);
  // 200 under a mask of 255 must stay 200, whereas (200 x 255) >> 8 would give 199.
  values.Set(0, 0, 200);
  values.Set(1, 0, 0);
  values.Set(2, 0, 200);
  TestImage grey_mask(3, 1, kPixel8);
  grey_mask.Set(0, 0, 255);
  grey_mask.Set(1, 0, 255);
  grey_mask.Set(2, 0, 0);
  TestImage out(3, 1, kPixel8);
  EXPECT_EQ(ApplyMask(out.view, values.view, grey_mask.view), kImageOk);
  EXPECT_EQ(out.Get(0), 200u);
  EXPECT_EQ(out.Get(1), 0u);
  EXPECT_EQ(out.Get(2), 0u);
  // The mask is 3 pixels wide and the images 2, which is accepted. An alpha of 255 becomes (255 x
  // 128) >> 8 = 127, or 0x7F, while the 24-bit source takes the mask's 0x80 as it is.
  grey_mask.Fill(0x80);
  EXPECT_EQ(ApplyMask(destination.view, source.view, grey_mask.view), kImageOk);
  EXPECT_EQ(destination.Get(1), 0x7F123456u);
  EXPECT_EQ(ApplyMask(destination.view, rgb.view, grey_mask.view), kImageOk);
  EXPECT_EQ(destination.Get(1), 0x80ABCDEFu);
  EXPECT_EQ(ApplyMask(destination.view, source.view, mask.view), kImageOk);  // 32-bit mask
  EXPECT_EQ(ApplyMask(rgb.view, source.view, grey_mask.view), kImageDestinationFormat);
  EXPECT_EQ(ApplyMask(out.view, source.view, grey_mask.view), kImageFormatsDiffer);
  EXPECT_EQ(ApplyMask(destination.view, grey.view, grey_mask.view), kImageFormatsDiffer);
  EXPECT_EQ(ApplyMask(destination.view, source.view, rgb.view), kImageWrongMaskFormat);
}

TEST(MaskTransferTest, TransitionBlend) {
  // The seed is fixed, so a failure repeats with the same pictures and levels.
  std::mt19937 random(9);
  const TestImage source = RandomImage(13, 4, kPixel24, &random);
  const TestImage start = RandomImage(13, 4, kPixel24, &random);
  const TestImage mask = RandomImage(13, 4, kPixel8, &random);
  // Transparency 0 is the plain blend for every shift.
  for (std::uint32_t shift = 0; shift < 16; ++shift) {
    const std::uint32_t level = random() % 257;
    // The blend mixes into its destination, so each call needs its own copy of the same starting
    // picture.
    TestImage plain = start;
    TestImage faded = start;
    EXPECT_EQ(TransitionBlendPlain(plain.view, source.view, mask.view, shift, level), kImageOk);
    EXPECT_EQ(TransitionBlend(faded.view, source.view, mask.view, shift, level, 0), kImageOk);
    EXPECT_EQ(plain.bytes, faded.bytes) << shift;
  }
  // Level 0 copies the source wherever the mask lies; level 256 leaves the destination; a
  // transparency of 256 draws nothing.
  TestImage image = start;
  TransitionBlendPlain(image.view, source.view, mask.view, 3, 0);
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 13; ++x) EXPECT_EQ(image.Get(x, y), source.Get(x, y));
  }
  image = start;
  TransitionBlendPlain(image.view, source.view, mask.view, 3, 256);
  EXPECT_EQ(image.bytes, start.bytes);
  // image still equals start here, and level 0 by itself would copy the source, so only the
  // transparency of 256 can keep it unchanged.
  TransitionBlend(image.view, source.view, mask.view, 3, 0, 256);
  EXPECT_EQ(image.bytes, start.bytes);
  TestImage argb(13, 4, kPixel32);
  EXPECT_EQ(TransitionBlend(argb.view, source.view, mask.view, 0, 0, 0), kImagePairNotAllowed);
  EXPECT_EQ(TransitionBlend(argb.view, argb.view, mask.view, 0, 0, 0), kImageOk);

  // Shift 9 (three segments): as the level rises a pixel shows the source, the destination, the
  // source again and the destination again.
  TestImage white(1, 1, kPixel24);
  // White over black makes the low byte a direct reading of the source's share: 255 is all source,
  // 0 all destination.
  white.Fill(0x00FFFFFF);
  TestImage grey(1, 1, kPixel8);
  grey.Fill(100);
  for (std::uint32_t transparency : {0u, 1u}) {
    std::vector<char> seen;
    // Each level starts on a new black pixel, because blending onto the former result would mix
    // the levels.
    for (std::uint32_t level = 0; level <= 256; ++level) {
      TestImage black(1, 1, kPixel24);
      black.Fill(0);
      TransitionBlend(black.view, white.view, grey.view, 9, level, transparency);
      const std::uint32_t v = black.Get(0) & 0xFF;
      // Values from 6 to 249 belong to a ramp and count as neither kind.
      const char kind = v >= 250 ? 's' : v <= 5 ? 'd' : '-';
      // Only a change is recorded, so the string gives the order of the segments and not their
      // length.
      if (kind != '-' && (seen.empty() || seen.back() != kind)) seen.push_back(kind);
    }
    EXPECT_EQ(std::string(seen.begin(), seen.end()), "sdsd") << transparency;
  }
}

TEST(MaskTransferTest, MaskedTransfer) {
  std::mt19937 random(10);
  const TestImage source = RandomImage(6, 5, kPixel24, &random);
  const TestImage mask = RandomImage(6, 5, kPixel8, &random);
  const TestImage start = RandomImage(8, 8, kPixel24, &random);
  TestImage destination = start;
  // One column narrower than the source, which is refused while the mask lies over the source.
  const TestImage wrong_size = RandomImage(5, 5, kPixel8, &random);
  const TestImage rgb_mask = RandomImage(6, 5, kPixel24, &random);
  EXPECT_EQ(MaskedTransfer(destination.view, 0, 0, source.view, rgb_mask.view, 0, 0, 0, false),
            kImageWrongMaskFormat);
  EXPECT_EQ(MaskedTransfer(destination.view, 0, 0, source.view, wrong_size.view, 0, 0, 0, false),
            kImageDestinationTooSmall);
  EXPECT_EQ(MaskedTransfer(destination.view, 0, 0, source.view, mask.view, 0, 257, 0, false),
            kImageLevelTooHigh);
  // The source is 6 x 5: at x = -6 it ends at column -1, at x = 8 it starts just past the right
  // edge, at y = -5 it ends above the top. At the INT32 limits the clipping must not overflow, as
  // INT32_MAX + 6 doesn't fit in 32 bits.
  for (const auto& [x, y] : {std::pair{-6, 0}, std::pair{8, 0}, std::pair{0, -5},
                             std::pair{INT32_MAX, INT32_MAX}, std::pair{INT32_MIN, 0}}) {
    EXPECT_EQ(MaskedTransfer(destination.view, x, y, source.view, mask.view, 0, 0, 0, false),
              kImageNoOverlap);
  }
  EXPECT_EQ(destination.bytes, start.bytes);

  // Level 0 at (-2, 3) copies the visible part of the source, mask over the source.
  EXPECT_EQ(MaskedTransfer(destination.view, -2, 3, source.view, mask.view, 0, 0, 0, false),
            kImageOk);
  for (std::uint32_t y = 0; y < 8; ++y) {
    for (std::uint32_t x = 0; x < 8; ++x) {
      // The source spans columns -2 to 3 and rows 3 to 7, so pixel (0, 3) shows source pixel (2,
      // 0).
      const bool inside = x < 4 && y >= 3;
      EXPECT_EQ(destination.Get(x, y), inside ? source.Get(x + 2, y - 3) : start.Get(x, y));
    }
  }
  EXPECT_TRUE(destination.PaddingIntact());

  // With the mask at the destination, it clips too and is read at destination positions.
  TestImage gate(3, 8, kPixel8);
  gate.Fill(0);
  destination = start;
  EXPECT_EQ(MaskedTransfer(destination.view, 1, 1, source.view, gate.view, 0, 0, 0, true),
            kImageOk);
  EXPECT_EQ(destination.Get(2, 2), source.Get(1, 1));
  // The source covers column 3, but the gate ends at column 2, so the pixel keeps its old value.
  EXPECT_EQ(destination.Get(3, 2), start.Get(3, 2));
  // Column 4 lies inside the destination but past the gate's three columns, so nothing is left to
  // draw.
  EXPECT_EQ(MaskedTransfer(destination.view, 4, 0, source.view, gate.view, 0, 0, 0, true),
            kImageNoOverlap);
}

}  // namespace
}  // namespace kve

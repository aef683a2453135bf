// The mask bodies: masks laid on bitmaps at an offset, the masked and the cross-faded transfer,
// the outline ring, the screen-sized alpha mask and the grey-level services.
#include "graphics/bodies/mask_bodies.h"

#include <gtest/gtest.h>

#include "graphics/bodies/screen_size_source.h"
#include "shell/screen_size_table.h"
#include "tests/graphics/bodies/body_test_support.h"

namespace kve {
namespace {

using MaskBodiesTest = testing::BodyTest;

TEST_F(MaskBodiesTest, MaskPixelAtTheOffsetPairsWithTheTargetCorner) {
  Make(1, 4, 4, kPixel32, [](std::uint32_t, std::uint32_t) { return 0xFF112233u; });
  Make(2, 4, 4, kPixel8, [](std::uint32_t x, std::uint32_t y) { return 16 * x + 64 * y + 3; });
  EXPECT_EQ(ApplyMaskToBitmap(1, 2, 1, 2), 0u);
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 4; ++x) {
      const bool covered = x + 1 < 4 && y + 2 < 4;
      const std::uint32_t alpha = covered ? (255 * (16 * (x + 1) + 64 * (y + 2) + 3)) >> 8 : 255;
      EXPECT_EQ(Get(1, x, y), alpha << 24 | 0x112233) << x << "," << y;
    }
  }
  EXPECT_EQ(ApplyMaskToBitmap(1, 2, 4, 0), 0u);  // no overlap
  EXPECT_EQ(ApplyMaskToBitmap(1, 2, -0x7FFFFFFF - 1, 0), 0u);
  Make(3, 4, 4, kPixel24);
  EXPECT_EQ(ApplyMaskToBitmap(1, 3, 0, 0), 3u);
}

TEST_F(MaskBodiesTest, WithoutAMaskTheTransferCrossFades) {
  const auto destination = [](std::uint32_t, std::uint32_t) { return 0x40404040u; };
  Make(2, 4, 4, kPixel32, [](std::uint32_t, std::uint32_t) { return 0xC0C0C0C0u; });
  struct Case {
    std::uint32_t level;
    std::uint32_t inside;
  };
  // Halfway, the colours weigh by their alphas: 0x40 of 0x40 against 0xC0 of 0xC0 gives a
  // quarter of the way back from 0xC0, and the alphas average.
  const Case cases[] = {{0, 0x40404040}, {256, 0xC0C0C0C0}, {128, 0x80A0A0A0}};
  for (const Case& c : cases) {
    Make(1, 6, 6, kPixel32, destination);
    EXPECT_EQ(MaskedTransferBitmap(1, 3, 4, 2, 77, 0, c.level), 0u);
    EXPECT_EQ(Get(1, 3, 4), c.inside) << c.level;
    EXPECT_EQ(Get(1, 5, 5), c.inside) << c.level;
    EXPECT_EQ(Get(1, 2, 4), 0x40404040u) << c.level;
    EXPECT_EQ(Get(1, 3, 3), 0x40404040u) << c.level;
  }
  EXPECT_EQ(MaskedTransferBitmap(1, 6, 0, 2, 77, 0, 0), 7u);
}

TEST_F(MaskBodiesTest, MaskedTransferCodes) {
  Make(1, 6, 6, kPixel24);
  Make(2, 4, 4, kPixel24, [](std::uint32_t, std::uint32_t) { return 0x808080u; });
  Make(3, 4, 4, kPixel8, [](std::uint32_t, std::uint32_t) { return 200u; });
  Make(4, 4, 4, kPixel32);
  Make(5, 3, 4, kPixel8);
  struct Case {
    std::int32_t x;
    std::uint32_t mask, level, code;
  };
  const Case cases[] = {
      {0, 3, 0, 0}, {0, 4, 0, 5}, {0, 5, 0, 6}, {0, 3, 257, 8}, {6, 3, 0, 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MaskedTransferBitmap(1, c.x, 0, 2, c.mask, 0, c.level), c.code) << c.mask;
  }
}

TEST_F(MaskBodiesTest, OutlineRingAroundTheShape) {
  Make(1, 4, 3, kPixel32, [](std::uint32_t, std::uint32_t) { return 0xFF000000u; });
  EXPECT_EQ(CreateOutlineBitmap(2, 1, 2), kResultOk);
  const ImageDescriptor ring = View(2);
  EXPECT_EQ(ring.width, 20u);
  EXPECT_EQ(ring.height, 19u);
  EXPECT_EQ(ring.format, kPixel8);
  EXPECT_EQ(Get(2, 9, 9), 0u);    // the shape itself is erased
  EXPECT_EQ(Get(2, 7, 9), 255u);  // one pixel left of it
  EXPECT_EQ(Get(2, 5, 9), 0u);    // three pixels left: beyond width 2
  EXPECT_EQ(CreateOutlineBitmap(3, 1, 0), 0x80000018u);
  EXPECT_EQ(CreateOutlineBitmap(3, 1, 4), 0x80000018u);
  EXPECT_FALSE(Exists(3));
  Make(4, 4, 3, kPixel24);
  EXPECT_EQ(CreateOutlineBitmap(3, 4, 1), 0x80000011u);
  EXPECT_EQ(CreateOutlineBitmap(16384, 1, 1), 0x80000009u);
}

bool FortyByThirty(ImageDescriptor* screen) {
  screen->width = 40;
  screen->height = 30;
  return true;
}

TEST_F(MaskBodiesTest, ScreenMaskTakesTheScreensSize) {
  Make(1, 4, 4, kPixel32, [](std::uint32_t x, std::uint32_t) { return (x + 1) * 0x10000000u; });
  SetScreenDescriptorSource(FortyByThirty);
  EXPECT_EQ(CreateScreenMaskBitmap(2, 10, 20, 1, kNoMaskBitmap, 0), kResultOk);
  EXPECT_EQ(View(2).width, 40u);
  EXPECT_EQ(View(2).height, 30u);
  EXPECT_EQ(Get(2, 13, 20), 0x40u);
  EXPECT_EQ(Get(2, 9, 20), 0u);
  // Mixed toward a second source's alpha by the level; sources of two formats are refused.
  Make(3, 4, 4, kPixel32, [](std::uint32_t, std::uint32_t) { return 0xFF000000u; });
  EXPECT_EQ(CreateScreenMaskBitmap(2, 0, 0, 1, 3, 256), kResultOk);
  EXPECT_EQ(Get(2, 0, 0), 0xFFu);
  Make(4, 4, 4, kPixel24);
  EXPECT_EQ(CreateScreenMaskBitmap(2, 0, 0, 1, 4, 0), 0x8000000Cu);

  SetScreenDescriptorSource(nullptr);
  EXPECT_EQ(CreateScreenMaskBitmap(2, 0, 0, 1, kNoMaskBitmap, 0), kResultOk);
  EXPECT_EQ(View(2).width, static_cast<std::uint32_t>(GetScreenWidth()));
  EXPECT_EQ(View(2).height, static_cast<std::uint32_t>(GetScreenHeight()));
}

TEST_F(MaskBodiesTest, GreyLevels) {
  Make(1, 3, 1, kPixel8, [](std::uint32_t x, std::uint32_t) { return x * 100; });
  EXPECT_EQ(InvertGrayBitmap(1), 0u);
  EXPECT_EQ(Get(1, 0, 0), 255u);
  EXPECT_EQ(Get(1, 2, 0), 55u);
  Make(2, 2, 2, kPixel24,
       [](std::uint32_t x, std::uint32_t) { return x == 0 ? 0x102030u : 0xFFFFFFu; });
  EXPECT_EQ(InvertGrayBitmap(2), 7u);
  EXPECT_EQ(CreateGrayBitmap(3, 2), 0u);
  EXPECT_EQ(View(3).format, kPixel8);
  EXPECT_EQ(Get(3, 0, 1), (77u * 0x10 + 151u * 0x20 + 28u * 0x30) >> 8);
  EXPECT_EQ(Get(3, 1, 0), 255u);
  // An 8-bit source is refused by the luminance: the grey bitmap is made and stays zero.
  EXPECT_EQ(CreateGrayBitmap(4, 1), 0u);
  EXPECT_EQ(Get(4, 1, 0), 0u);
  EXPECT_EQ(CreateGrayBitmap(16384, 1), 10u);
}

}  // namespace
}  // namespace kve

// The compose rows the effect kernels provide, run through the dispatcher: ops 6-9 (and 36-39 at
// 256 - level), op 5 on 16-bit pixels, op 128 from 8 to 32 bits, op 193 and op 255, with the
// hand-computed values that pin each formula down.
#include <gtest/gtest.h>

#include "graphics/compose.h"
#include "graphics/image_library.h"
#include "graphics/image_result.h"
#include "graphics/kernels/blend_ops.h"
#include "graphics/kernels/colour_filters.h"
#include "tests/graphics/image_test_support.h"

namespace kve {
namespace {

using testing_images::RandomImage;
using testing_images::TestImage;

class EffectComposeTest : public ::testing::Test {
 protected:
  void SetUp() override { BuildImageTables(); }
};

struct ComposeCase {
  const char* what;
  std::uint32_t op, level, destination_format, source_format, width;
  std::uint32_t source, destination, expected;
};

TEST_F(EffectComposeTest, HandComputedPixels) {
  const ComposeCase cases[] = {
      {"overlay of 50% grey over 100", 8, 256, 1, 1, 2, 0x80808080, 0x64646464, 0x64646464},
      {"hard light of 200 over 100", 9, 256, 1, 1, 2, 0xC8C8C8C8, 0x64646464, 0xBDBDBDBD},
      {"overlay at level 0", 8, 0, 1, 1, 2, 0x80808080, 0x12345678, 0x12345678},
      {"op 38 at level 0 is full strength", 38, 0, 1, 1, 2, 0x80808080, 0x64646464, 0x64646464},
      {"op 39 at level 0 is full strength", 39, 0, 1, 1, 2, 0xC8C8C8C8, 0x64646464, 0xBDBDBDBD},
      {"op 36 at level 256 draws nothing", 36, 256, 1, 1, 2, 0xFFFFFFFF, 0x12345678, 0x12345678},
      // Overlay at 128: d + floor((r - d) x 128 / 256); r = (200 x 100) >> 7 = 156.
      {"overlay at half strength", 8, 128, 1, 1, 2, 0xC8C8C8C8, 0x64646464, 0x80808080},
      {"screen of black", 6, 256, 1, 1, 2, 0x00000000, 0x12345678, 0x12345678},
      {"screen of white", 6, 256, 1, 1, 2, 0xFFFFFFFF, 0x12345678, 0xFFFFFFFF},
      {"op 36 at level 0 is full screen", 36, 0, 1, 1, 2, 0xFFFFFFFF, 0x12345678, 0xFFFFFFFF},
      // From 32 bits: s' = (((255 x 256) >> 8) x 255) >> 8 = 254; the alpha byte stays.
      {"screen of opaque white", 6, 256, 1, 2, 2, 0xFFFFFFFF, 0x77000000, 0x77FEFEFE},
      {"screen of a transparent source", 6, 256, 1, 2, 2, 0x00FFFFFF, 0x77000000, 0x77000000},
      // Hard light from 32 bits, alpha 255: T = (255 x 256) >> 4 = 4080.
      {"hard light from 32 bits", 9, 256, 1, 2, 2, 0xFFC8C8C8, 0x77646464, 0x77BCBCBC},
      {"erase an 8-bit mask", 7, 256, 3, 2, 2, 0xFF000000, 0xC8, 0x00},
      {"erase a 32-bit alpha", 7, 256, 2, 2, 2, 0xFF000000, 0x80123456, 0x00123456},
      {"erase a 24-bit pixel to black", 7, 256, 1, 2, 2, 0xFF000000, 0x77123456, 0x00000000},
      {"op 37 at level 0 erases fully", 37, 0, 1, 2, 2, 0xFF000000, 0x77123456, 0x00000000},
      {"a transparent source erases nothing", 7, 256, 1, 2, 2, 0x00FFFFFF, 0x77123456, 0x77123456},
      // Level 128, alpha 255: keep 256 - 127 = 129; 200 x 129 >> 8 = 100.
      {"erase at half strength", 7, 128, 3, 2, 2, 0xFF000000, 0xC8, 0x64},
      // The lone last pixel of an odd row takes its amount in one step: (65535 x 200) >> 16.
      {"erase, paired pixel", 7, 1, 3, 2, 2, 0x01000000, 0xC8, 0xC8},
      {"erase, lone last pixel", 7, 1, 3, 2, 1, 0x01000000, 0xC8, 0xC7},
      {"fade to black on 16-bit pixels", 5, 128, 0, 0, 2, 0x7FFF, 0x0000, 0x3DEF},
      {"fade to white", 193, 128, 1, 1, 2, 0x12000000, 0x00000000, 0x127F7F7F},
      {"fade to white on 16-bit pixels", 193, 256, 0, 0, 2, 0x0000, 0x1234, 0x7FFF},
      {"channel view of green", 255, 1, 1, 2, 2, 0x80123456, 0x00000000, 0xFF003400},
      {"channel view of alpha", 255, 3, 2, 2, 2, 0x80123456, 0x00000000, 0xFF808080},
  };
  for (const ComposeCase& c : cases) {
    TestImage destination(c.width, 1, c.destination_format);
    TestImage source(c.width, 1, c.source_format);
    destination.Fill(c.destination);
    source.Fill(c.source);
    EXPECT_EQ(ComposeBitmap(destination.view, source.view, c.op, c.level, false), kImageOk);
    EXPECT_EQ(destination.Get(c.width - 1), c.expected) << c.what;
    EXPECT_TRUE(destination.PaddingIntact()) << c.what;
  }
}

TEST_F(EffectComposeTest, MaskCopiedAsAlphaUnderTheColour) {
  TestImage destination(3, 2, kPixel32);
  TestImage mask(3, 2, kPixel8);
  mask.Set(1, 1, 0x9A);
  EXPECT_EQ(CopyConvertPixels(destination.view, mask.view, 0xEE123456), kImageOk);
  EXPECT_EQ(destination.Get(1, 1), 0x9A123456u);
  EXPECT_EQ(destination.Get(0, 0), 0x5A123456u);
}

// Fading to white is the mix filter with 0xFFFFFF, and every format pair the tables name for
// ops 6-9 has a kernel: it changes some pixel of a random image.
TEST_F(EffectComposeTest, EveryRowDraws) {
  std::mt19937 random(6);
  for (std::uint32_t format : {kPixel555, kPixel24, kPixel32}) {
    TestImage source = RandomImage(9, 3, format, &random);
    TestImage by_compose = RandomImage(9, 3, format, &random);
    TestImage by_filter = by_compose;
    ComposeBitmap(by_compose.view, source.view, kComposeFadeWhite, 77, false);
    MixColorFilter(by_filter.view, source.view, 0xFFFFFF, 77);
    EXPECT_EQ(by_compose.bytes, by_filter.bytes) << format;
  }
  const struct {
    std::uint32_t op, destination, source;
  } rows[] = {{6, 1, 1}, {6, 1, 2}, {7, 3, 2}, {7, 2, 2}, {7, 1, 2},   {8, 1, 1},
              {8, 1, 2}, {9, 1, 1}, {9, 1, 2}, {5, 0, 0}, {255, 1, 1}, {255, 2, 1}};
  for (const auto& row : rows) {
    TestImage source = RandomImage(9, 3, row.source, &random);
    source.Fill(0xFFC08040);
    TestImage destination = RandomImage(9, 3, row.destination, &random);
    const TestImage before = destination;
    ComposeBitmap(destination.view, source.view, row.op, 200, false);
    EXPECT_NE(destination.bytes, before.bytes)
        << row.op << " " << row.destination << "<-" << row.source;
  }
}

}  // namespace
}  // namespace kve

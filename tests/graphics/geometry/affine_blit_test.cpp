// The affine blit: the mapping's geometry, the exact-copy shortcut and its edges, nearest and
// bilinear sampling at their boundaries, the kernels by level and format pair, and the entry
// points' checks.
#include "graphics/geometry/affine_blit.h"

#include <gtest/gtest.h>

#include "graphics/image_library.h"
#include "graphics/image_result.h"
#include "tests/graphics/geometry/numbered_image.h"

namespace kve {
namespace {

using testing_images::Numbered;
using testing_images::NumberedImage;
using testing_images::TestImage;

constexpr std::int32_t kOne = 0x10000;
constexpr std::int32_t kTurn = 0x1680000;

TEST(AffineBlitTest, ZeroScaleAndNarrowRangeAreRefusedUntouched) {
  const TestImage source = NumberedImage(8, 8);
  TestImage destination(8, 8, kPixel32);
  destination.Fill(0x12345678);
  const TestImage before = destination;
  EXPECT_EQ(AffineBlit(destination.view, 0, 0, source.view, 0, 0, 0, 0, kOne, 0, true, false),
            kImageZeroScale);
  EXPECT_EQ(AffineBlitOver(destination.view, 0, 0, source.view, 0, 0, 0, kOne, 0, 0, true, false),
            kImageZeroScale);
  // The range is tested before the scales.
  EXPECT_EQ(StretchImageRange(destination.view, source.view, 0, 0, 0x1FFFF, 0x40000, 0, 0),
            kImageStretchTooSmall);
  EXPECT_EQ(StretchImageRange(destination.view, source.view, 0, 0, 0x40000, 0x40000, 0, kOne),
            kImageZeroScale);
  EXPECT_EQ(RotateZoomImage(destination.view, source.view, 0, 0, 0, 0), kImageZeroScale);
  EXPECT_EQ(destination.bytes, before.bytes);
  const TestImage other = NumberedImage(8, 8, kPixel24);
  EXPECT_EQ(StretchImageRange(destination.view, other.view, 0, 0, 0x40000, 0x40000, kOne, kOne),
            kImagePairNotAllowed);
  EXPECT_EQ(RotateZoomAboutCentre(destination.view, other.view, kOne, 0), kImagePairNotAllowed);
}

TEST(AffineBlitTest, WholeTurnsWithUnitScaleCopyTheWindowExactly) {
  const TestImage source = NumberedImage(20, 16);
  for (std::int32_t angle : {0, kTurn, -kTurn, 3 * kTurn}) {
    TestImage destination(6, 5, kPixel32);
    // Destination anchor (2, 1) on source anchor (9, 7): the window starts at (7, 6).
    ASSERT_EQ(AffineBlit(destination.view, 2 * kOne, kOne, source.view, 9 * kOne, 7 * kOne, angle,
                         kOne, kOne, 0, true, false),
              kImageOk);
    for (std::uint32_t y = 0; y < 5; ++y) {
      for (std::uint32_t x = 0; x < 6; ++x) {
        EXPECT_EQ(destination.Get(x, y), Numbered(x + 7, y + 6)) << angle;
      }
    }
    EXPECT_TRUE(destination.PaddingIntact());
    EXPECT_EQ(GetTrivialBlitWindow(nullptr, destination.view, 2 * kOne, kOne, source.view, 9 * kOne,
                                   7 * kOne, angle, kOne, kOne),
              1u);
  }
  TestImage destination(6, 5, kPixel32);
  // One 65536th of a pixel, a fraction of a degree or a scale step leaves the shortcut.
  EXPECT_EQ(GetTrivialBlitWindow(nullptr, destination.view, 2 * kOne + 1, kOne, source.view,
                                 9 * kOne, 7 * kOne, 0, kOne, kOne),
            0u);
  EXPECT_EQ(GetTrivialBlitWindow(nullptr, destination.view, 2 * kOne, kOne, source.view, 9 * kOne,
                                 7 * kOne, 1, kOne, kOne),
            0u);
  EXPECT_EQ(GetTrivialBlitWindow(nullptr, destination.view, 2 * kOne, kOne, source.view, 9 * kOne,
                                 7 * kOne, 0, kOne + 1, kOne),
            0u);
  // A destination that the source does not cover.
  EXPECT_EQ(GetTrivialBlitWindow(nullptr, destination.view, 2 * kOne, kOne, source.view, 17 * kOne,
                                 7 * kOne, 0, kOne, kOne),
            0u);
}

TEST(AffineBlitTest, SmallerSourceIsFramedByZeroOrLeftAloneOver) {
  const TestImage source = NumberedImage(3, 2);
  TestImage destination(7, 6, kPixel32);
  destination.Fill(0x11223344);
  ASSERT_EQ(AffineBlit(destination.view, 2 * kOne, 2 * kOne, source.view, 0, 0, 0, kOne, kOne, 0,
                       false, false),
            kImageOk);
  for (std::uint32_t y = 0; y < 6; ++y) {
    for (std::uint32_t x = 0; x < 7; ++x) {
      const bool inside = x >= 2 && x < 5 && y >= 2 && y < 4;
      EXPECT_EQ(destination.Get(x, y), inside ? Numbered(x - 2, y - 2) : 0u) << x << "," << y;
    }
  }
  TestImage frame(7, 6, kPixel24);
  frame.Fill(0x11223344);
  ASSERT_EQ(AffineBlitOver(frame.view, 2 * kOne, 2 * kOne, source.view, 0, 0, 0, kOne, kOne, 0,
                           false, false),
            kImageOk);
  for (std::uint32_t y = 0; y < 6; ++y) {
    for (std::uint32_t x = 0; x < 7; ++x) {
      const bool inside = x >= 2 && x < 5 && y >= 2 && y < 4;
      EXPECT_EQ(frame.Get(x, y) & 0xFFFFFF, inside ? Numbered(x - 2, y - 2) & 0xFFFFFF : 0x223344u);
    }
  }
}

TEST(AffineBlitTest, NinetyDegreesSendsPlusXUpward) {
  const TestImage source = NumberedImage(9, 9);
  TestImage destination(9, 9, kPixel32);
  ASSERT_EQ(AffineBlit(destination.view, 4 * kOne, 4 * kOne, source.view, 4 * kOne, 4 * kOne,
                       0x5A0000, kOne, kOne, 0, false, false),
            kImageOk);
  for (std::uint32_t k = 0; k < 5; ++k) {
    EXPECT_EQ(destination.Get(4, 4 - k), Numbered(4 + k, 4)) << k;  // +x goes up
    EXPECT_EQ(destination.Get(4 + k, 4), Numbered(4, 4 + k)) << k;  // +y goes right
  }
}

TEST(AffineBlitTest, NearestRoundsHalvesUpward) {
  const TestImage source = NumberedImage(8, 1);
  TestImage destination(1, 1, kPixel32);
  // Destination pixel 0 maps to u = 2.5 exactly.
  AffineBlit(destination.view, 0, 0, source.view, 2 * kOne + 0x8000, 0, 0, kOne, kOne, 0, false,
             false);
  EXPECT_EQ(destination.Get(0), Numbered(3, 0));
  AffineBlit(destination.view, 0, 0, source.view, 2 * kOne + 0x7FFF, 0, 0, kOne, kOne, 0, false,
             false);
  EXPECT_EQ(destination.Get(0), Numbered(2, 0));
}

TEST(AffineBlitTest, BilinearEdgesFadeBySixteenths) {
  TestImage source(4, 3, kPixel24);
  source.Fill(0xC8B4A090);
  TestImage destination(1, 1, kPixel32);
  const auto floor16 = [](std::uint32_t p, std::uint32_t k) {
    std::uint32_t out = 0;
    for (int s = 0; s < 32; s += 8) out |= ((((p >> s) & 0xFF) * k) / 16) << s;
    return out;
  };
  // c0 = w - 1 with fraction 0xF000: floor(p / 16); the alpha 0xFF of the converted source too.
  AffineBlit(destination.view, 0, 0, source.view, 3 * kOne + 0xF000, kOne, 0, kOne, kOne, 0, true,
             false);
  EXPECT_EQ(destination.Get(0), floor16(0xFFB4A090, 1));
  // c0 = -1 with fraction 0xF000: floor(15 p / 16).
  AffineBlit(destination.view, 0, 0, source.view, -kOne + 0xF000, kOne, 0, kOne, kOne, 0, true,
             false);
  EXPECT_EQ(destination.Get(0), floor16(0xFFB4A090, 15));
}

TEST(AffineBlitTest, LevelsAndFormatPairs) {
  const TestImage source32 = NumberedImage(6, 6, kPixel32);
  const TestImage source24 = NumberedImage(6, 6, kPixel24);
  const std::int32_t a = 0x18000;  // a non-integral anchor keeps to the general path
  TestImage d32(4, 4, kPixel32);
  d32.Fill(0x55555555);
  AffineBlit(d32.view, a, a, source32.view, a, a, 0, kOne, kOne, 256, false, false);
  for (std::uint32_t x = 0; x < 4; ++x) EXPECT_EQ(d32.Get(x, 2), 0u);
  // 24 onto 32 at level 256: black with alpha 0xFF where the source lands.
  AffineBlit(d32.view, a, a, source24.view, a, a, 0, kOne, kOne, 256, false, false);
  EXPECT_EQ(d32.Get(1, 1), 0xFF000000u);
  // Level 128 darkens the colour by half and keeps the fourth byte.
  AffineBlit(d32.view, a, a, source32.view, a, a, 0, kOne, kOne, 128, false, false);
  EXPECT_EQ(d32.Get(3, 2), 0xFF500101u);
  // The converting exact copy at a level other than 0 draws the darkened source too.
  d32.Fill(0x55555555);
  AffineBlit(d32.view, 0, 0, source24.view, 0, 0, 0, kOne, kOne, 128, false, false);
  EXPECT_EQ(d32.Get(3, 2), 0xFF500101u);
  // Over: level 256 draws nothing; an 8-bit source draws nothing and still succeeds.
  TestImage d24(4, 4, kPixel24);
  d24.Fill(0x00336699);
  const TestImage before = d24;
  EXPECT_EQ(AffineBlitOver(d24.view, a, a, source32.view, a, a, 0, kOne, kOne, 256, false, false),
            kImageOk);
  const TestImage mask(6, 6, kPixel8);
  EXPECT_EQ(AffineBlitOver(d24.view, a, a, mask.view, a, a, 0, kOne, kOne, 0, false, false),
            kImageOk);
  EXPECT_EQ(AffineBlit(d24.view, a, a, mask.view, a, a, 0, kOne, kOne, 0, false, false), kImageOk);
  EXPECT_EQ(d24.bytes, before.bytes);
  // Over at level 0 with an opaque 32-bit source replaces the colour, the fourth byte stays.
  AffineBlitOver(d24.view, a, a, source32.view, a, a, 0, kOne, kOne, 0, false, false);
  EXPECT_EQ(d24.Get(3, 2), 0x00A00203u);
  // The cross-fade at level 128: s + ((d - s) x 64 >> 7) on every byte.
  d24.Fill(0x00336699);
  AffineBlitOver(d24.view, a, a, source24.view, a, a, 0, kOne, kOne, 128, false, false);
  const std::uint32_t s = Numbered(3, 2);
  std::uint32_t expected = 0;
  for (int k = 0; k < 32; k += 8) {
    const int sb = static_cast<int>((s >> k) & 0xFF);
    const int db = static_cast<int>((0x00336699u >> k) & 0xFF);
    expected |= static_cast<std::uint32_t>(sb + (((db - sb) * 64) >> 7)) << k;
  }
  EXPECT_EQ(d24.Get(3, 2), expected);
}

TEST(AffineBlitTest, StretchRangeCentresShrinkingSamples) {
  // Shrinking 8 -> 4 by half: each destination pixel lies between a source pair's pixels.
  TestImage source(8, 2, kPixel32);
  for (std::uint32_t x = 0; x < 8; ++x) {
    source.Set(x, 0, 0xFF000000u | (x * 16));
    source.Set(x, 1, 0xFF000000u | (x * 16));
  }
  TestImage destination(4, 1, kPixel32);
  ASSERT_EQ(
      StretchImageRange(destination.view, source.view, 0, 0, 8 * kOne, 2 * kOne, 0x8000, kOne << 1),
      kImageOk);
  // With the centring of half a pixel, destination column x reads u = 2x + 0.5.
  for (std::uint32_t x = 0; x < 4; ++x) {
    EXPECT_EQ(destination.Get(x) & 0xFF, 2 * x * 16 + 8) << x;
  }
}

}  // namespace
}  // namespace kve

// The effect bodies: their code mappings, the tone-curve effect into a new bitmap, and the
// displacement with one or two maps.
#include "graphics/bodies/effect_bodies.h"

#include <gtest/gtest.h>

#include "tests/graphics/bodies/body_test_support.h"

namespace kve {
namespace {

using EffectBodiesTest = testing::BodyTest;

// Both values of each point are equal, which makes the curve straight: applied at level 0, it
// gives the colours back.
const ToneCurvePoint kStraight[3] = {{128, 128}, {128, 128}, {128, 128}};

TEST_F(EffectBodiesTest, ToneCurves) {
  const ToneCurvePoint invalid[3] = {{0, 10}, {128, 128}, {128, 128}};
  EXPECT_EQ(SetToneCurve(5, invalid), 22u);  // a plain value, not a status code
  // Null is an error while number 5 holds no curve; the same call at the end of the test succeeds
  // because a curve has been set by then.
  EXPECT_EQ(SetToneCurve(5, nullptr), 0x8000000Fu);
  EXPECT_EQ(SetToneCurve(5, kStraight), kResultOk);
  EXPECT_NE(manager_->FindToneCurve(5), nullptr);

  Make(1, 3, 2, kPixel24, [](std::uint32_t x, std::uint32_t y) { return 0x102030u * (x + y + 1); });
  // Bitmap 2 does not exist yet: the effect makes it with the source's size and format.
  EXPECT_EQ(ApplyToneCurveEffect(2, 1, 0, 0, 5, 0, 8, 0), kResultOk);
  EXPECT_EQ(View(2).width, 3u);
  EXPECT_EQ(View(2).format, kPixel24);
  // The factor at (2, 1) is 2 + 1 + 1 = 4, giving 0x4080C0. No factor is larger, so the channels
  // do not carry into one another.
  EXPECT_EQ(Get(2, 2, 1), 0x102030u * 4);  // a straight curve at level 0 keeps the colours

  struct Case {
    std::uint32_t curve, mono_level, op, level;
    ResultCode code;
  };
  // Each refused row changes one argument of the accepted call above: the op, the level, a curve
  // number that was not set, or the mono level. The last row shows that op 38 is accepted as well.
  const Case cases[] = {
      {5, 0, 7, 0, 0x80000013},   {5, 0, 8, 257, 0x80000014}, {6, 0, 8, 0, 0x8000000F},
      {5, 257, 8, 0, 0x80000015}, {5, 0, 38, 0, kResultOk},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ApplyToneCurveEffect(2, 1, 0, c.mono_level, c.curve, 0, c.op, c.level), c.code)
        << c.curve << " " << c.op;
  }
  Make(3, 2, 2, kPixel8);
  EXPECT_EQ(ApplyToneCurveEffect(2, 3, 0, 0, 5, 0, 8, 0), 0x80000011u);
  EXPECT_EQ(ApplyToneCurveEffect(16384, 1, 0, 0, 5, 0, 8, 0), 0x80000009u);
  EXPECT_EQ(SetToneCurve(5, nullptr), kResultOk);
}

TEST_F(EffectBodiesTest, CodeMappings) {
  Make(1, 4, 4, kPixel24);
  Make(2, 4, 4, kPixel24);
  Make(3, 5, 4, kPixel24);
  Make(4, 4, 4, kPixel32);
  EXPECT_EQ(FilterBitmap(1, 2, 3, 0xFFFFFF, 128), 0u);
  EXPECT_EQ(FilterBitmap(1, 2, 6, 0, 0), 6u);
  // A level above 256 shares code 6 with the refused third argument of the call before.
  EXPECT_EQ(FilterBitmap(1, 2, 3, 0, 257), 6u);
  // Both limits are inclusive: 0x10000 and 256 pass, while one more on either of the first two
  // values gives 4 and one more on the level gives 5.
  EXPECT_EQ(ZoomSplatBitmap(1, 2, 0x10000, 0x10000, 256), 0u);
  EXPECT_EQ(ZoomSplatBitmap(1, 2, 0x10001, 0, 0), 4u);
  EXPECT_EQ(ZoomSplatBitmap(1, 2, 0, 0x10001, 0), 4u);
  EXPECT_EQ(ZoomSplatBitmap(1, 2, 0, 0, 257), 5u);
  EXPECT_EQ(GradationBlurBitmap(1, 2, 4, 3), 0u);
  // Bitmap 3 is one pixel wider than the source, and the sizes must match.
  EXPECT_EQ(GradationBlurBitmap(1, 3, 0, 3), 3u);
  EXPECT_EQ(GradationBlurBitmap(1, 2, 6, 3), 4u);
  EXPECT_EQ(GradationBlurBitmap(1, 2, 0, 257), 5u);
}

TEST_F(EffectBodiesTest, DisplacementWithOneOrTwoMaps) {
  // The source row reads 0x10, 0x20, 0x30, 0x40, so a result pixel names the column it was fetched
  // from.
  Make(1, 4, 1, kPixel24, [](std::uint32_t x, std::uint32_t) { return 0x10u * (x + 1); });
  Make(2, 4, 1, kPixel24);
  // One pixel to the right (16 sixteenths) in the first map, two in the second.
  Make(3, 4, 1, kPixelVector, [](std::uint32_t, std::uint32_t) { return 16u; });
  Make(4, 4, 1, kPixelVector, [](std::uint32_t, std::uint32_t) { return 32u; });
  EXPECT_EQ(DisplaceBitmapByVectorMaps(2, 1, 3, kNoSecondMap, 256, false), 0u);
  // Pixel 0 reads column 0 + 16 / 16 = 1. Pixel 3 would read column 4, which lies past the row.
  EXPECT_EQ(Get(2, 0, 0), 0x20u);
  EXPECT_EQ(Get(2, 3, 0), 0u);  // outside the source
  EXPECT_EQ(DisplaceBitmapByVectorMaps(2, 1, 3, 4, 256, false), 0u);
  // At level 256 the second map alone decides: column 2 gives 0x30, where adding both shifts would
  // have given 0x40.
  EXPECT_EQ(Get(2, 0, 0), 0x30u);

  Make(5, 4, 1, kPixel32);
  Make(6, 3, 1, kPixelVector);
  Make(7, 5, 1, kPixelVector);
  struct Case {
    std::uint32_t destination, first, second, level, code;
  };
  // In order: a destination of another format, a level above 256, a first map that is too narrow,
  // a second map that is too wide, and a second map that is not a vector map. The last two share
  // code 7.
  const Case cases[] = {
      {5, 3, kNoSecondMap, 0, 3}, {2, 3, kNoSecondMap, 257, 8},
      {2, 6, kNoSecondMap, 0, 5}, {2, 3, 7, 128, 7},
      {2, 3, 2, 128, 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DisplaceBitmapByVectorMaps(c.destination, 1, c.first, c.second, c.level, true),
              c.code)
        << c.destination << " " << c.first << " " << c.second;
  }
}

}  // namespace
}  // namespace kve

// Logical sprites: the kind setter's codes and the set-up that changes nothing on refusal, the
// trivial logical sprite that draws as a plain or pair sprite, the perspective scale, sub-pixel
// placement and projection centre, the reductions, the cross-fade cache and the wave image, each
// equal to its kernels called directly, the hit test through the turn, and the changed area.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <vector>

#include "display/objects/dsp_obj_sprite.h"
#include "graphics/compose.h"
#include "graphics/filters/sine_wave.h"
#include "graphics/geometry/affine_blit.h"
#include "graphics/geometry/perspective_scale.h"
#include "graphics/kernels/shrink_kernels.h"
#include "tests/display/sprite_test_support.h"

namespace kve {
namespace {

using testing::kScreenHeight;
using testing::kScreenWidth;
using testing::SpriteTest;
using testing::View;

// The logical x or y that puts a sprite's centre on screen column or line v (the screen's middle
// is the origin).
std::int32_t LogicalX(std::int32_t x) {
  return (x - static_cast<std::int32_t>(kScreenWidth / 2)) << 16;
}
std::int32_t LogicalY(std::int32_t y) {
  return (y - static_cast<std::int32_t>(kScreenHeight / 2)) << 16;
}

// A distance of 300 and a depth of 100 scale by 0.75; 100 and 300 by 0.25.
constexpr std::uint32_t kDistance300 = 300;
constexpr std::int32_t kDepth100 = 100 << 16;

class LogicalSpriteTest : public SpriteTest {
 protected:
  // A logical sprite of bitmap 1 (and 2), centre (cx, cy), mode 1 at level 30.
  CDspObjSprite& NewLogical(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t bitmap2,
                            std::int32_t cx, std::int32_t cy, std::int32_t angle,
                            std::uint32_t distance, std::uint32_t fade = 0,
                            std::int32_t drive = kDriveNone) {
    CDspObjSprite& sprite = NewSprite();
    EXPECT_EQ(sprite.SetupLogical(x, y, z, 1, bitmap2, fade, drive, cx, cy, angle, distance, 0, 1,
                                  1, 30, 0),
              0u);
    return sprite;
  }
  // What the sprite draws through the over-blit of the source at the transform it reports.
  static std::vector<std::uint8_t> ExpectedBlit(const CDspObjSprite& sprite,
                                                const ImageDescriptor& source,
                                                std::int32_t origin_x, std::int32_t origin_y,
                                                std::int32_t angle, std::uint32_t scale) {
    View view;
    const ScreenPoint at = sprite.GetBoundingOffset();
    const ScreenPoint fraction = sprite.GetSubPixelFraction();
    AffineBlitOver(view.image, (at.x << 16) + fraction.x, (at.y << 16) + fraction.y, source,
                   origin_x, origin_y, angle, scale, scale, sprite.ComputeEffectiveLevel(), true,
                   false);
    return view.Bytes();
  }
};

TEST_F(LogicalSpriteTest, KindSetterCodesAndARefusedSetupChangesNothing) {
  MakePattern(1, 20, 10, kPixel32, 1);
  MakePattern(2, 20, 10, kPixel32, 2);
  MakePattern(3, 21, 10, kPixel32, 3);
  MakePattern(4, 20, 10, kPixel24, 4);
  CDspObjSprite& sprite = NewSprite();
  ASSERT_EQ(sprite.SetupPlain(5, 6, 1, 1, 0, 0), 0u);
  struct Case {
    const char* what;
    std::function<std::uint32_t()> call;
    std::uint32_t code;
  };
  const std::vector<Case> cases = {
      {"no bitmap", [&] { return sprite.SetLogicalKind(9, -1, 0, -1, 0, 0, 0, 0, 0, 0); },
       kSpriteBitmapEmpty},
      {"no second", [&] { return sprite.SetLogicalKind(1, 9, 0, -1, 0, 0, 0, 0, 0, 0); },
       kSpriteSecondEmpty},
      {"sizes differ", [&] { return sprite.SetLogicalKind(1, 3, 0, -1, 0, 0, 0, 0, 0, 0); },
       kSpriteSizesDiffer},
      {"formats differ", [&] { return sprite.SetLogicalKind(1, 4, 0, -1, 0, 0, 0, 0, 0, 0); },
       kSpriteSizesDiffer},
      // Far behind a short distance the box shrinks under 2 pixels.
      {"box under 2",
       [&] {
         return sprite.SetupLogical(1 << 16, 1 << 16, 200 << 16, 1, -1, 0, -1, 0, 0, 0, 1, 0, 1, 2,
                                    9, 3);
       },
       kSpriteBoundsTooSmall},
      {"set-up without bitmap",
       [&] { return sprite.SetupLogical(1, 1, 1, 9, -1, 0, -1, 0, 0, 0, 0, 0, 1, 2, 9, 3); },
       kSpriteBitmapEmpty},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), c.code) << c.what;
    EXPECT_EQ(sprite.GetKind(), kSpritePlain) << c.what;
    EXPECT_EQ(sprite.GetBitmap(), 1) << c.what;
    EXPECT_EQ(sprite.GetPosition().x, 5) << c.what;
    EXPECT_EQ(sprite.GetLogicalPosition().z, 0) << c.what;
    EXPECT_EQ(sprite.GetEffectMode(), 1u) << c.what;
    EXPECT_EQ(sprite.GetPriority(), 0u) << c.what;
    EXPECT_FALSE(sprite.UsesLogicalCoordinates()) << c.what;
  }
}

TEST_F(LogicalSpriteTest, TrivialLogicalSpriteDrawsAsPlainOrPair) {
  MakePattern(1, 24, 18, kPixel32, 1);
  MakePattern(2, 24, 18, kPixel32, 9);
  CDspObjSprite& plain = NewSprite();
  ASSERT_EQ(plain.SetupPlain(10, 8, 1, 1, 30, 0), 0u);
  // The centre (7, 5) lands on (17, 13): the sprite's box starts at (10, 8).
  CDspObjSprite& logical = NewLogical(LogicalX(17), LogicalY(13), 0, -1, 7, 5, 0, 500);
  EXPECT_TRUE(logical.UsesLogicalCoordinates());
  EXPECT_EQ(logical.GetPosition().x, 17);
  ScreenPoint at;
  logical.GetAbsolutePosition(&at);
  EXPECT_EQ(at.x, 10);
  EXPECT_EQ(at.y, 8);
  EXPECT_EQ(logical.GetBoundingWidth(), 24u);
  View plain_view, logical_view;
  EXPECT_EQ(RenderAlone(logical, logical_view), RenderAlone(plain, plain_view));
  // In the composed frame too.
  logical.SetVisibility(0);
  const std::vector<std::uint32_t> plain_frame = Frame();
  logical.SetVisibility(1);
  plain.SetVisibility(0);
  EXPECT_EQ(Frame(), plain_frame);

  // With a second bitmap: the pair.
  CDspObjSprite& pair = NewSprite();
  ASSERT_EQ(pair.SetupPair(0, 0, 1, 2, 90, 30, 0, kDriveNone), 0u);
  CDspObjSprite& logical_pair = NewLogical(0, 0, 0, 2, 7, 5, 0, 500, 90);
  EXPECT_EQ(logical_pair.GetCrossFadeLevel(), 90u);
  View pair_view, logical_pair_view;
  EXPECT_EQ(RenderAlone(logical_pair, logical_pair_view), RenderAlone(pair, pair_view));
}

TEST_F(LogicalSpriteTest, PerspectiveTurnAndSubPixelPlaceEqualTheAffineBlit) {
  MakePattern(1, 24, 18, kPixel32, 1);
  const ImageDescriptor a = Bitmap(1);
  CDspObjSprite& sprite = NewLogical(LogicalX(20) + 0x8000, LogicalY(30) + 0x4000, kDepth100, -1,
                                     12, 9, 30 << 16, kDistance300);
  EXPECT_EQ(sprite.GetPosition().x, 20);
  EXPECT_EQ(sprite.GetPosition().y, 30);
  EXPECT_EQ(sprite.GetSubPixelFraction().x, 0x8000);
  EXPECT_EQ(sprite.GetSubPixelFraction().y, 0x4000);
  EXPECT_EQ(Values(sprite, 0x10000000, 5),
            (std::vector<std::uint32_t>{12 << 16, 9 << 16, 30 << 16, 0xC000, 0xC000}));
  EXPECT_EQ(
      Values(sprite, 0x10000100, 4),
      (std::vector<std::uint32_t>{24, 18, sprite.GetBoundingWidth(), sprite.GetBoundingHeight()}));
  // A scale of 0.75 moves the origin by (1 - 0.75) / 2 for the sampling of the smaller image.
  View drawn;
  EXPECT_EQ(RenderAlone(sprite, drawn),
            ExpectedBlit(sprite, a, (12 << 16) + 0x2000, (9 << 16) + 0x2000, 30 << 16, 0xC000));

  // Another mode goes through a temporary drawn at level 0.
  sprite.SetEffectMode(2);
  View added, added_expected;
  ImageDescriptor temporary;
  AllocImage(&temporary, sprite.GetBoundingWidth(), sprite.GetBoundingHeight(), kPixel32);
  const ScreenPoint at = sprite.GetBoundingOffset();
  AffineBlit(temporary, (at.x << 16) + 0x8000, (at.y << 16) + 0x4000, a, (12 << 16) + 0x2000,
             (9 << 16) + 0x2000, 30 << 16, 0xC000, 0xC000, 0, true, false);
  ComposeBitmap(added_expected.image, temporary, 2, sprite.ComputeEffectiveLevel(), false);
  FreeImage(&temporary);
  EXPECT_EQ(RenderAlone(sprite, added), added_expected.Bytes());

  // The distance follows SetPerspectiveDistance; no perspective means scale 1.
  sprite.SetPerspectiveDistance(100);
  EXPECT_EQ(Values(sprite, 0x10000000, 5)[3], 0x8000u);
  sprite.SetNoPerspective(1);
  sprite.SetPerspectiveDistance(100);
  EXPECT_EQ(Values(sprite, 0x10000000, 5)[3], 0x10000u);
}

TEST_F(LogicalSpriteTest, ReductionLevelPerScaleAndDrawingFromAReduction) {
  MakePattern(1, 64, 48, kPixel32, 3);
  MakePattern(2, 6, 6, kPixel32, 4);
  CDspObjSprite& large = NewLogical(0, 0, 0, -1, 32, 24, 0, 0);
  EXPECT_EQ(large.GetReductionCount(), 4u);
  struct Case {
    std::int32_t scale;
    std::uint32_t level;
  };
  for (const Case& c : std::vector<Case>{{0x10000, 0},
                                         {0x8001, 0},
                                         {0x8000, 1},
                                         {0x4001, 1},
                                         {0x4000, 2},
                                         {0x2000, 3},
                                         {0x1000, 4},
                                         {0x100, 4}}) {
    EXPECT_EQ(large.GetReductionLevel(c.scale), c.level) << c.scale;
  }
  // 6 x 6 halves to 3 x 3, 2 x 2 and 1 x 1, then stops.
  CDspObjSprite& small = NewSprite();
  ASSERT_EQ(small.SetLogicalKind(2, -1, 0, -1, 3, 3, 0, 0, 0, 1), 0u);
  EXPECT_EQ(small.GetReductionCount(), 3u);
  EXPECT_EQ(small.GetReductionLevel(0x100), 3u);

  // A quarter size draws from the second halving at scale 1.0 about the centre's place in it.
  CDspObjSprite& quarter = NewLogical(0, 0, 300 << 16, -1, 32, 24, 20 << 16, 100);
  ImageDescriptor half, quarter_image;
  AllocImage(&half, 32, 24, kPixel32);
  AllocImage(&quarter_image, 16, 12, kPixel32);
  HalveImage(half, Bitmap(1));
  HalveImage(quarter_image, half);
  View drawn;
  EXPECT_EQ(RenderAlone(quarter, drawn),
            ExpectedBlit(quarter, quarter_image, 8 << 16, 6 << 16, 20 << 16, 0x10000));

  // A changed area of the bitmap is halved again; the sprite marks where it lands.
  const ImageDescriptor bitmap = Bitmap(1);
  const PixelRect area{10, 6, 21, 15};
  FillImageRect(bitmap, &area, 0xFF00FF00);
  EXPECT_EQ(quarter.InvalidateArea(&area), 1u);
  HalveImage(half, bitmap);
  HalveImage(quarter_image, half);
  View redrawn;
  EXPECT_EQ(RenderAlone(quarter, redrawn),
            ExpectedBlit(quarter, quarter_image, 8 << 16, 6 << 16, 20 << 16, 0x10000));
  const PixelRect outside{70, 70, 80, 80};
  EXPECT_EQ(quarter.InvalidateArea(&outside), 0u);
  FreeImage(&half);
  FreeImage(&quarter_image);
}

TEST_F(LogicalSpriteTest, CrossFadeCacheFollowsTheDrives) {
  MakePattern(1, 24, 18, kPixel32, 1);
  MakePattern(2, 24, 18, kPixel32, 9);
  const ImageDescriptor a = Bitmap(1), b = Bitmap(2);
  CDspObjSprite& sprite = NewLogical(0, 0, 0, 2, 12, 9, 10 << 16, 0, 100, kDriveCrossFade);
  auto expected_cache = [&](std::uint32_t fade) {
    ImageDescriptor image;
    AllocImage(&image, 24, 18, kPixel32);
    CrossFadeImages(image, a, b, fade, false);
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t y = 0; y < 18; ++y)
      bytes.insert(bytes.end(), image.Row(y), image.Row(y) + 96);
    FreeImage(&image);
    return bytes;
  };
  auto cache = [&] {
    const ImageDescriptor& image = sprite.GetCrossFadeCache();
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t y = 0; y < image.height; ++y)
      bytes.insert(bytes.end(), image.Row(y), image.Row(y) + image.width * 4);
    return bytes;
  };
  EXPECT_EQ(cache(), expected_cache(100));
  View drawn;
  EXPECT_EQ(RenderAlone(sprite, drawn),
            ExpectedBlit(sprite, sprite.GetCrossFadeCache(), 12 << 16, 9 << 16, 10 << 16, 0x10000));
  // Drive 1: the effect level is the cross-fade level.
  sprite.SetEffectLevel(200);
  EXPECT_EQ(sprite.GetCrossFadeLevel(), 200u);
  EXPECT_EQ(sprite.GetEffectLevel(), 200u);
  EXPECT_EQ(cache(), expected_cache(200));
  // Drive 3: the transform parameter.
  CDspObjSprite& driven = NewLogical(0, 0, 0, 2, 12, 9, 10 << 16, 0, 100, kDriveParameter);
  driven.SetTransformParam(0, 40);
  EXPECT_EQ(driven.GetCrossFadeLevel(), 40u);
  const ImageDescriptor& driven_cache = driven.GetCrossFadeCache();
  ImageDescriptor forty;
  AllocImage(&forty, 24, 18, kPixel32);
  CrossFadeImages(forty, a, b, 40, false);
  EXPECT_EQ(std::memcmp(driven_cache.Row(5), forty.Row(5), 96), 0);
  FreeImage(&forty);
  // A single bitmap has no cache, and ChangeBitmap drops the second bitmap.
  EXPECT_EQ(sprite.ChangeBitmap(2), 0u);
  EXPECT_EQ(sprite.GetSecondBitmap(), -1);
  EXPECT_EQ(sprite.GetCrossFadeCache().pixels, nullptr);
  EXPECT_EQ(Values(sprite, 65, 1)[0], static_cast<std::uint32_t>(10 << 16));
}

TEST_F(LogicalSpriteTest, WaveImageWidensTheSpriteAndEqualsTheSineWave) {
  MakePattern(1, 24, 18, kPixel32, 1);
  CDspObjSprite& sprite = NewLogical(0, 0, 0, -1, 12, 9, 0, 0);
  EXPECT_EQ(sprite.GetBoundingWidth(), 24u);
  // Period 8 rows, phase 3, a quarter of the width: the image is 6 pixels wider.
  EXPECT_EQ(sprite.SetProperty(96, (8u << 16) | 3, 0x4000), kPropertyDone);
  const ImageDescriptor& wave = sprite.GetWaveImage();
  ASSERT_EQ(wave.width, 30u);
  EXPECT_EQ(sprite.GetBoundingWidth(), 30u);
  ImageDescriptor expected;
  AllocImage(&expected, 30, 18, kPixel32);
  SineWaveDistort(expected, Bitmap(1), 8, 3, 0x4000, false);
  for (std::uint32_t y = 0; y < 18; ++y)
    EXPECT_EQ(std::memcmp(wave.Row(y), expected.Row(y), 30 * 4), 0) << y;
  FreeImage(&expected);
  View drawn;
  EXPECT_EQ(RenderAlone(sprite, drawn), ExpectedBlit(sprite, wave, 15 << 16, 9 << 16, 0, 0x10000));
  EXPECT_EQ(sprite.SetProperty(96, 0, 0), kPropertyDone);
  EXPECT_EQ(sprite.GetWaveImage().pixels, nullptr);
  EXPECT_EQ(sprite.GetBoundingWidth(), 24u);
}

TEST_F(LogicalSpriteTest, PlacementByProjectionCentrePerspectiveAndPixelSnap) {
  MakePattern(1, 10, 10, kPixel32, 1);
  // The projection centre on the screen replaces the screen's middle; off it, it does not.
  manager().SetProjectionCentre(10, 12);
  CDspObjSprite& centred = NewLogical(5 << 16, 0, 0, -1, 5, 5, 0, 0);
  EXPECT_EQ(centred.GetPosition().x, 15);
  EXPECT_EQ(centred.GetPosition().y, 12);
  centred.SetUseProjectionCentre(0);
  centred.SetLogicalPosition(5 << 16, 0, 0);
  EXPECT_EQ(centred.GetPosition().x, 37);
  manager().SetProjectionCentre(100, 12);
  centred.SetUseProjectionCentre(1);
  centred.SetLogicalPosition(5 << 16, 0, 0);
  EXPECT_EQ(centred.GetPosition().x, 37);

  // Perspective positioning scales the logical x, y by the depth, each axis at its own distance.
  CDspObjSprite& placed = NewSprite();
  ASSERT_EQ(placed.SetupLogical(40 << 16, 8 << 16, kDepth100, 1, -1, 0, -1, 5, 5, 0, kDistance300,
                                1, 1, 1, 0, 0),
            0u);
  EXPECT_EQ(placed.GetPosition().x, 32 + 30);
  EXPECT_EQ(placed.GetPosition().y, 24 + 6);
  EXPECT_EQ(placed.SetProperty(40, 0x20000, 0x10000), kPropertyDone);
  placed.SetLogicalPosition(40 << 16, 8 << 16, kDepth100);
  std::int32_t scale = 0;
  CalcPerspectiveScale(&scale, kDepth100, 600);
  const std::int32_t x = static_cast<std::int32_t>((std::int64_t{40 << 16} * scale) >> 16);
  EXPECT_EQ(placed.GetPosition().x, 32 + (x >> 16));
  EXPECT_EQ(placed.GetSubPixelFraction().x, x & 0xFFFF);
  // Pixel snap keeps whole pixels in mode 1 at any depth.
  placed.SetPixelSnap(1, 1);
  placed.SetLogicalPosition(40 << 16, 8 << 16, kDepth100);
  EXPECT_EQ(placed.GetSubPixelFraction().x, 0);

  // Logical sprites sort by their depth: the nearer one is drawn over the farther one.
  CDspObjSprite& near_one = NewLogical(0, 0, 10 << 16, -1, 5, 5, 0, 0);
  CDspObjSprite& far_one = NewLogical(0, 0, 20 << 16, -1, 5, 5, 0, 0);
  EXPECT_GT(near_one.GetSortKey(), far_one.GetSortKey());
}

TEST_F(LogicalSpriteTest, HitTestMapsDrawnPixelsBackIntoTheBitmap) {
  // Opaque white in x 5..19, y 4..13 of a clear 30 x 20 bitmap.
  MakeBitmap(1, 30, 20, kPixel32,
             [](int x, int y) { return x >= 5 && x < 20 && y >= 4 && y < 14 ? 0xFFFFFFFFu : 0u; });
  const ImageDescriptor bitmap = Bitmap(1);
  for (const std::int32_t angle : {0, 40 << 16, -115 << 16}) {
    CDspObjSprite& sprite = NewSprite();
    ASSERT_EQ(sprite.SetupLogical(0, 0, kDepth100, 1, -1, 0, -1, 15, 10, angle, kDistance300, 0, 1,
                                  1, 0, 0),
              0u);
    sprite.SetHitMask(&bitmap);
    View view;
    view.Fill(0);
    RenderAlone(sprite, view);
    auto colour = [&](int x, int y) {
      if (x < 0 || y < 0 || x >= static_cast<int>(kScreenWidth) ||
          y >= static_cast<int>(kScreenHeight))
        return 0u;
      const std::uint8_t* p = view.image.Row(static_cast<std::uint32_t>(y)) + x * 4;
      return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16);
    };
    // Only points whose whole neighbourhood is one colour: their mapping is unambiguous.
    auto uniform = [&](int x, int y, std::uint32_t value) {
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (colour(x + dx, y + dy) != value) return false;
      return true;
    };
    int hits = 0, misses = 0;
    for (int y = 0; y < static_cast<int>(sprite.GetBoundingHeight()); ++y) {
      for (int x = 0; x < static_cast<int>(sprite.GetBoundingWidth()); ++x) {
        if (uniform(x, y, 0xFFFFFF)) {
          EXPECT_EQ(sprite.HitTest(x, y, true), 1u) << angle << " " << x << "," << y;
          ++hits;
        } else if (uniform(x, y, 0)) {
          EXPECT_EQ(sprite.HitTest(x, y, true), 0u) << angle << " " << x << "," << y;
          ++misses;
        }
      }
    }
    EXPECT_GT(hits, 30) << angle;
    EXPECT_GT(misses, 30) << angle;
  }
}

TEST_F(LogicalSpriteTest, PropertiesAnimateTheLogicalTransform) {
  MakePattern(1, 20, 12, kPixel32, 4);
  MakePattern(2, 30, 8, kPixel32, 5);
  CDspObjSprite& sprite = NewLogical(0, 0, 0, -1, 10, 6, 0, 0);
  // A quarter turn swaps the sides; the second scale doubles them.
  EXPECT_EQ(sprite.SetProperty(65, 90 << 16, 0), kPropertyDone);
  EXPECT_EQ(sprite.GetBoundingWidth(), 12u);
  EXPECT_EQ(sprite.GetBoundingHeight(), 20u);
  EXPECT_EQ(sprite.SetProperty(65, 0, 0), kPropertyDone);
  EXPECT_EQ(sprite.SetProperty(66, 0x20000, 0), kPropertyDone);
  EXPECT_EQ(sprite.GetBoundingWidth(), 40u);
  EXPECT_EQ(sprite.SetProperty(66, 0x10000, 0), kPropertyDone);
  // Deltas reached at the parameter: the centre moves, the angle turns, the scale grows.
  EXPECT_EQ(sprite.SetProperty(128, 4 << 16, 0), kPropertyDone);
  EXPECT_EQ(sprite.SetProperty(129, 90 << 16, 0), kPropertyDone);
  EXPECT_EQ(sprite.SetProperty(130, 0x10000, 0x10000), kPropertyDone);
  sprite.SetTransformParam(0, 256);
  EXPECT_EQ(Values(sprite, 0x10000000, 5),
            (std::vector<std::uint32_t>{14 << 16, 6 << 16, 90 << 16, 0x20000, 0x20000}));
  EXPECT_EQ(sprite.GetBoundingWidth(), 24u);
  EXPECT_EQ(sprite.GetBoundingHeight(), 40u);
  // The centre of property 64 waits for the next update.
  EXPECT_EQ(sprite.SetProperty(64, 0, 0), kPropertyDone);
  EXPECT_EQ(Values(sprite, 0x10000000, 1)[0], 14u << 16);
  sprite.SetTransformParam(0, 0);
  EXPECT_EQ(Values(sprite, 0x10000000, 1)[0], 0u);
  // A new set-up clears the deltas; ChangeBitmap keeps the kind and its values.
  CDspObjSprite& fresh = NewLogical(0, 0, 0, -1, 10, 6, 0, 0);
  EXPECT_EQ(fresh.SetProperty(16, 2, 0), kPropertyDone);
  EXPECT_EQ(fresh.GetKind(), kSpriteLogical);
  EXPECT_EQ(Values(fresh, 0x10000100, 4), (std::vector<std::uint32_t>{30, 8, 30, 8}));
  // Ids of the quad only change nothing here.
  EXPECT_EQ(fresh.SetProperty(67, 5, 5), kPropertyDone);
  EXPECT_EQ(fresh.SetProperty(131, 5, 5), kPropertyDone);
  EXPECT_EQ(Values(fresh, 0x10000000, 5)[2], 0u);
}

TEST_F(LogicalSpriteTest, AReplacedPictureStopsLogicalAndQuadSpritesUntilSetAgain) {
  MakePattern(1, 24, 18, kPixel32, 1);
  MakePattern(2, 24, 18, kPixel32, 2);
  CDspObjSprite& logical = NewLogical(0, 0, kDepth100, -1, 12, 9, 20 << 16, kDistance300);
  CDspObjSprite& pair = NewLogical(0, 0, 0, 2, 12, 9, 20 << 16, 0, 70);
  CDspObjSprite& quad = NewSprite();
  ASSERT_EQ(
      quad.SetupQuad(0, 0, 0, 1, -1, 0, kDriveNone, 12, 9, 20 << 16, 0, 0, 0, 200, 0, 1, 1, 30, 0),
      0u);
  auto draws = [](const CDspObjSprite& sprite) {
    View drawn, untouched;
    return RenderAlone(sprite, drawn) != untouched.Bytes();
  };
  EXPECT_TRUE(draws(logical));
  EXPECT_TRUE(draws(pair));
  EXPECT_TRUE(draws(quad));
  // The second picture of the pair is replaced: only the pair stops.
  MakePattern(2, 24, 18, kPixel32, 3);
  EXPECT_TRUE(draws(logical));
  EXPECT_FALSE(draws(pair));
  // The first picture: all stop, also after an update, until each is set again.
  MakePattern(1, 24, 18, kPixel32, 4);
  logical.SetLogicalPosition(1 << 16, 0, kDepth100);
  quad.SetTransformParam(0, 3);
  EXPECT_FALSE(draws(logical));
  EXPECT_FALSE(draws(quad));
  EXPECT_EQ(logical.ChangeBitmap(1), 0u);
  EXPECT_EQ(quad.ChangeBitmap(1), 0u);
  EXPECT_TRUE(draws(logical));
  EXPECT_TRUE(draws(quad));
  // A quad's changed area redraws the whole sprite.
  EXPECT_EQ(quad.InvalidateArea(nullptr), 0u);
  const PixelRect area{0, 0, 3, 3};
  EXPECT_EQ(quad.InvalidateArea(&area), 0u);
  EXPECT_TRUE(draws(quad));
}

}  // namespace
}  // namespace kve

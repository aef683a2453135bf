// Sprites: the kind setters and their codes, the degenerate kinds that must draw exactly like the
// simple ones, each drawing case against its kernels called directly, stamps, masks and their
// links, filter passes, the properties, the drive rules, and the same pixels banded and unbanded
// on one and on four workers.
#include "display/objects/dsp_obj_sprite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "display/manager/dsp_obj_mngr.h"
#include "foundation/threads/worker_pool.h"
#include "graphics/compose.h"
#include "graphics/filters/filter_image.h"
#include "graphics/geometry/affine_blit.h"
#include "graphics/graphic_mngr.h"
#include "graphics/warps/displacement_warps.h"
#include "graphics/warps/transition_masks.h"
#include "graphics/waves/wave_tables.h"
#include "tests/display/sprite_test_support.h"

namespace kve {
namespace {

using testing::kScreenHeight;
using testing::kScreenWidth;
using testing::SpriteTest;
using testing::View;

TEST_F(SpriteTest, KindSettersRefuseWithTheirCodesAndKeepThePreviousKind) {
  MakePattern(1, 20, 10, kPixel32, 1);
  MakePattern(2, 20, 10, kPixel32, 2);
  MakePattern(3, 21, 10, kPixel32, 3);
  MakeBitmap(4, 20, 10, kPixel8, [](int x, int) { return x * 12; });
  CDspObjSprite& sprite = NewSprite();
  ASSERT_EQ(sprite.SetPairKind(1, 2, 100, kDriveNone), 0u);
  struct Case {
    const char* what;
    std::function<std::uint32_t()> call;
    std::uint32_t code;
  };
  const std::vector<Case> cases = {
      {"plain, no bitmap", [&] { return sprite.SetPlainKind(9); }, kSpriteBitmapEmpty},
      {"pair, no first", [&] { return sprite.SetPairKind(9, 2, 0, 0); }, kSpriteBitmapEmpty},
      {"pair, no second", [&] { return sprite.SetPairKind(1, 9, 0, 0); }, kSpriteSecondEmpty},
      {"pair, sizes differ", [&] { return sprite.SetPairKind(1, 3, 0, 0); }, kSpriteSizesDiffer},
      {"transformed, no bitmap",
       [&] { return sprite.SetTransformedKind(9, 0, 0, 0, 0x10000, 0x10000, 0); },
       kSpriteBitmapEmpty},
      {"transformed, box under 2 wide",
       [&] { return sprite.SetTransformedKind(1, 0, 0, 0, 0x800, 0x10000, 0); },
       kSpriteBoundsTooSmall},
      {"transformed, box under 2 high",
       [&] { return sprite.SetTransformedKind(1, 0, 0, 0, 0x10000, 0x100, 0); },
       kSpriteBoundsTooSmall},
      {"wipe, no bitmap", [&] { return sprite.SetWipeKind(9, 4); }, kSpriteBitmapEmpty},
      {"wipe, no mask", [&] { return sprite.SetWipeKind(1, 9); }, kSpriteSecondEmpty},
      {"wipe, mask not 8-bit", [&] { return sprite.SetWipeKind(1, 2); }, kSpriteBadFormat},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), c.code) << c.what;
    EXPECT_EQ(sprite.GetKind(), kSpritePair) << c.what;
    EXPECT_EQ(sprite.GetBitmap(), 1) << c.what;
    EXPECT_EQ(sprite.GetSecondBitmap(), 2) << c.what;
  }
  // ChangeBitmap leaves a pair as it is.
  EXPECT_EQ(sprite.ChangeBitmap(3), 0u);
  EXPECT_EQ(sprite.GetSecondBitmap(), 2);

  // A refused transformed set-up changes nothing, not even the position.
  ASSERT_EQ(sprite.SetupPlain(5, 6, 1, 1, 0, 0), 0u);
  EXPECT_EQ(sprite.SetupTransformed(30, 30, 1, 0, 0, 0, 0x100, 0x100, 0, 1, 0, 0),
            kSpriteBoundsTooSmall);
  EXPECT_EQ(sprite.GetPosition().x, 5);
  EXPECT_EQ(sprite.GetKind(), kSpritePlain);
}

TEST_F(SpriteTest, DegenerateKindsDrawLikeThePlainSprite) {
  MakePattern(1, 24, 18, kPixel32, 1);
  MakeBitmap(2, 24, 18, kPixel8, [](int x, int y) { return (x * 9 + y * 5) & 0xFF; });
  CDspObjSprite& reference = NewSprite();
  ASSERT_EQ(reference.SetupPlain(0, 0, 1, 1, 40, 0), 0u);
  View plain_view;
  const std::vector<std::uint8_t> plain = RenderAlone(reference, plain_view);

  CDspObjSprite& transformed = NewSprite();
  ASSERT_EQ(transformed.SetupTransformed(0, 0, 1, 7, 5, 0, 0x10000, 0x10000, 1, 1, 40, 0), 0u);
  EXPECT_EQ(transformed.GetBoundingWidth(), 24u);
  View transformed_view;
  EXPECT_EQ(RenderAlone(transformed, transformed_view), plain);

  CDspObjSprite& wipe = NewSprite();
  ASSERT_EQ(wipe.SetupWipe(0, 0, 1, 2, 2, 256, 1, 40, 0), 0u);
  View wipe_view;
  EXPECT_EQ(RenderAlone(wipe, wipe_view), plain);
  wipe.SetTransformParam(0, 900);
  View wipe_view2;
  EXPECT_EQ(RenderAlone(wipe, wipe_view2), plain);
}

TEST_F(SpriteTest, EachCaseEqualsItsKernelsCalledDirectly) {
  MakePattern(1, 24, 18, kPixel32, 1);
  MakePattern(2, 24, 18, kPixel32, 9);
  MakeBitmap(3, 24, 18, kPixel8, [](int x, int y) { return (x * 9 + y * 5) & 0xFF; });
  const ImageDescriptor a = Bitmap(1), b = Bitmap(2), mask = Bitmap(3);

  // The pair's fast path is the cross-fade into a temporary composed at the level.
  CDspObjSprite& pair = NewSprite();
  ASSERT_EQ(pair.SetupPair(0, 0, 1, 2, 90, 30, 0, kDriveNone), 0u);
  View fast;
  const std::vector<std::uint8_t> drawn = RenderAlone(pair, fast);
  View expected;
  ImageDescriptor temporary;
  AllocImage(&temporary, 24, 18, kPixel32);
  CrossFadeImages(temporary, a, b, 90, false);
  ComposeBitmap(expected.image, temporary, 1, pair.ComputeEffectiveLevel(), false);
  EXPECT_EQ(drawn, expected.Bytes());
  // The temporary path (a 32-bit view takes it) gives the same.
  View fast32(kPixel32), slow32(kPixel32);
  ComposeBitmap(fast32.image, temporary, 1, pair.ComputeEffectiveLevel(), false);
  EXPECT_EQ(RenderAlone(pair, slow32), fast32.Bytes());
  FreeImage(&temporary);

  // The wipe below 256: the transition mask kernel directly onto the view.
  CDspObjSprite& wipe = NewSprite();
  ASSERT_EQ(wipe.SetupWipe(0, 0, 1, 3, 2, 100, 1, 30, 0), 0u);
  View wiped, wiped_expected;
  DrawThroughTransitionMask(wiped_expected.image, a, mask, 2, 100, wipe.ComputeEffectiveLevel());
  EXPECT_EQ(RenderAlone(wipe, wiped), wiped_expected.Bytes());
  // Another mode: the wipe into a 32-bit temporary, composed with that mode.
  wipe.SetEffectMode(2);
  View wiped2, wiped2_expected;
  AllocImage(&temporary, 24, 18, kPixel32);
  TransitionMaskToAlpha(temporary, a, mask, 2, 100);
  ComposeBitmap(wiped2_expected.image, temporary, 2, wipe.ComputeEffectiveLevel(), false);
  FreeImage(&temporary);
  EXPECT_EQ(RenderAlone(wipe, wiped2), wiped2_expected.Bytes());
}

TEST_F(SpriteTest, TransformedSpriteEqualsTheAffineKernels) {
  MakePattern(1, 24, 18, kPixel32, 1);
  const ImageDescriptor a = Bitmap(1);
  CDspObjSprite& turned = NewSprite();
  ASSERT_EQ(turned.SetupTransformed(0, 0, 1, 12, 9, 30 << 16, 0x18000, 0xC000, 1, 1, 20, 0), 0u);
  const PixelRect box = turned.GetLocalRect();
  const ScreenPoint at = turned.GetBoundingOffset();
  EXPECT_EQ(static_cast<std::uint32_t>(box.right + 1), turned.GetBoundingWidth());
  View drawn, expected;
  AffineBlitOver(expected.image, at.x << 16, at.y << 16, a, 12 << 16, 9 << 16, 30 << 16, 0x18000,
                 0xC000, turned.ComputeEffectiveLevel(), true, false);
  EXPECT_EQ(RenderAlone(turned, drawn), expected.Bytes());
  // Another mode goes through a temporary drawn at level 0.
  turned.SetEffectMode(2);
  View added, added_expected;
  ImageDescriptor temporary;
  AllocImage(&temporary, turned.GetBoundingWidth(), turned.GetBoundingHeight(), kPixel32);
  AffineBlit(temporary, at.x << 16, at.y << 16, a, 12 << 16, 9 << 16, 30 << 16, 0x18000, 0xC000, 0,
             true, false);
  ComposeBitmap(added_expected.image, temporary, 2, turned.ComputeEffectiveLevel(), false);
  FreeImage(&temporary);
  EXPECT_EQ(RenderAlone(turned, added), added_expected.Bytes());
  // Never hit.
  EXPECT_EQ(turned.HitTest(3, 3, false), 0u);
}

TEST_F(SpriteTest, AReplacedPictureStopsTheSpriteUntilItIsSetAgain) {
  MakeBitmap(1, 10, 10, kPixel24, [](int, int) { return 0x00FF0000; });
  CDspObjSprite& sprite = NewSprite();
  ASSERT_EQ(sprite.SetupPlain(4, 4, 1, 128, 0, 0), 0u);
  EXPECT_EQ(Frame()[5 * kScreenWidth + 5] & 0xFFFFFF, 0x00FF0000u);
  MakeBitmap(1, 10, 10, kPixel24, [](int, int) { return 0x0000FF00; });
  EXPECT_EQ(Frame()[5 * kScreenWidth + 5] & 0xFFFFFF, 0u);  // the black background
  ASSERT_EQ(sprite.ChangeBitmap(1), 0u);
  EXPECT_EQ(Frame()[5 * kScreenWidth + 5] & 0xFFFFFF, 0x0000FF00u);

  // The same for the second picture of a pair and for a screen mask.
  MakeBitmap(2, 10, 10, kPixel24, [](int, int) { return 0x000000FF; });
  ASSERT_EQ(sprite.SetupPair(4, 4, 1, 2, 256, 0, 0, kDriveNone), 0u);
  EXPECT_EQ(Frame()[5 * kScreenWidth + 5] & 0xFFFFFF, 0x000000FFu);
  MakeBitmap(2, 10, 10, kPixel24, [](int, int) { return 0x000000FF; });
  EXPECT_EQ(Frame()[5 * kScreenWidth + 5] & 0xFFFFFF, 0u);
  ASSERT_EQ(sprite.SetupPlain(4, 4, 1, 1, 0, 0), 0u);
  MakeBitmap(3, kScreenWidth, kScreenHeight, kPixel8, [](int, int) { return 255; });
  ASSERT_EQ(sprite.SetScreenMask(3), 0u);
  EXPECT_NE(Frame()[5 * kScreenWidth + 5] & 0xFFFFFF, 0u);
  MakeBitmap(3, kScreenWidth, kScreenHeight, kPixel8, [](int, int) { return 255; });
  EXPECT_EQ(Frame()[5 * kScreenWidth + 5] & 0xFFFFFF, 0u);
}

TEST_F(SpriteTest, MaskSpritesAndScreenMasks) {
  MakeBitmap(1, 16, 16, kPixel24, [](int, int) { return 0x00FFFFFF; });
  // The mask: opaque left half, transparent right half.
  MakeBitmap(2, 16, 16, kPixel32, [](int x, int) { return x < 8 ? 0xFF000000u : 0u; });
  const std::uint32_t shown_handle = manager().CreateSprite();
  auto& shown = *static_cast<CDspObjSprite*>(manager().FindSprite(shown_handle));
  shown.SetDisplayState(1);
  const std::uint32_t mask_handle = manager().CreateSprite();
  auto& mask = *static_cast<CDspObjSprite*>(manager().FindSprite(mask_handle));
  mask.SetDisplayState(1);
  ASSERT_EQ(shown.SetupPlain(10, 10, 1, 1, 0, 0), 0u);
  ASSERT_EQ(mask.SetupPlain(14, 10, 2, 1, 0, 0), 0u);  // covers x 14..29

  EXPECT_EQ(mask.SetMaskSprite(nullptr), kSpriteNoMaskSprite);
  EXPECT_EQ(mask.ReleaseMaskedSprite(), kSpriteMasksNothing);
  ASSERT_EQ(shown.SetMaskSprite(&mask), 0u);
  EXPECT_EQ(shown.SetMaskSprite(&mask), kSpriteStillMasked);
  CDspObjSprite& third = NewSprite();
  EXPECT_EQ(third.SetMaskSprite(&mask), kSpriteMaskInUse);

  std::vector<std::uint32_t> frame = Frame();
  auto at = [&](int x, int y) { return frame[y * kScreenWidth + x] & 0xFFFFFF; };
  EXPECT_EQ(at(12, 12), 0u);         // left of the mask: masked away
  EXPECT_EQ(at(16, 12), 0xFFFFFFu);  // under the opaque half
  EXPECT_EQ(at(24, 12), 0u);         // the mask sprite itself is hidden, its clear half too
  EXPECT_EQ(at(25, 12), 0u);

  // Unlinked from the mask's side: both draw again.
  ASSERT_EQ(mask.ReleaseMaskedSprite(), 0u);
  frame = Frame();
  EXPECT_EQ(at(12, 12), 0xFFFFFFu);
  EXPECT_EQ(at(24, 12), 0xFFFFFFu);  // the white sprite shows through the clear half

  // Deleting either sprite drops the link on the other (the sanitizer watches the pointers).
  ASSERT_EQ(shown.SetMaskSprite(&mask), 0u);
  ASSERT_EQ(manager().DeleteSprite(mask_handle), 1u);
  EXPECT_EQ(shown.GetMaskSprite(), nullptr);
  EXPECT_FALSE(shown.IsMasked());
  const std::uint32_t reused = manager().CreateSprite();  // the same slot, another serial
  EXPECT_EQ(reused, mask_handle);
  auto& newcomer = *static_cast<CDspObjSprite*>(manager().FindSprite(reused));
  EXPECT_EQ(newcomer.GetMaskedSprite(), nullptr);
  ASSERT_EQ(shown.SetMaskSprite(&newcomer), 0u);
  ASSERT_EQ(manager().DeleteSprite(shown_handle), 1u);
  EXPECT_EQ(newcomer.GetMaskedSprite(), nullptr);
  EXPECT_EQ(newcomer.ReleaseMaskedSprite(), kSpriteMasksNothing);

  // Screen masks: formats 2 and 3 only, and a screen mask replaces a mask sprite.
  MakeBitmap(5, kScreenWidth, kScreenHeight, kPixel24, [](int, int) { return 0; });
  MakeBitmap(6, kScreenWidth, kScreenHeight, kPixel8, [](int x, int) { return x < 30 ? 255 : 0; });
  MakeBitmap(7, kScreenWidth, kScreenHeight, kPixel32,
             [](int x, int) { return x < 30 ? 0xFF000000u : 0u; });
  CDspObjSprite& plain = NewSprite();
  ASSERT_EQ(plain.SetupPlain(20, 20, 1, 1, 0, 0), 0u);
  EXPECT_EQ(plain.SetScreenMask(9), kSpriteBitmapEmpty);
  EXPECT_EQ(plain.SetScreenMask(5), kSpriteBadFormat);
  EXPECT_FALSE(plain.IsMasked());
  for (std::int32_t screen_mask : {6, 7}) {
    ASSERT_EQ(plain.SetScreenMask(screen_mask), 0u);
    frame = Frame();
    EXPECT_NE(at(25, 22), 0u) << screen_mask;
    EXPECT_EQ(at(33, 22), 0u) << screen_mask;
  }
  ASSERT_EQ(plain.SetScreenMask(-1), 0u);
  frame = Frame();
  EXPECT_EQ(at(33, 22), 0xFFFFFFu);

  // Links left in place go with a reset of the scene and with the manager itself.
  ASSERT_EQ(plain.SetMaskSprite(&newcomer), 0u);
  manager().Reset();
  CDspObjSprite& last = NewSprite();
  ASSERT_EQ(NewSprite().SetMaskSprite(&last), 0u);
}

TEST_F(SpriteTest, FilterPassesRunInOrderBeforeComposing) {
  MakePattern(1, 20, 12, kPixel32, 4);
  CDspObjSprite& sprite = NewSprite();
  ASSERT_EQ(sprite.SetupPlain(0, 0, 1, 1, 10, 0), 0u);
  EXPECT_FALSE(sprite.SetFilterPass(16, 1, 0, 0));
  EXPECT_FALSE(sprite.SetFilterPass(0, 6, 0, 0));
  // Through the property: index 3, type 1 (xor), level 200, colour in b.
  EXPECT_EQ(sprite.SetProperty(17, 3 | (1 << 8) | (200u << 16), 0x00123456), kPropertyDone);
  EXPECT_EQ(sprite.SetProperty(17, 5 | (4 << 8) | (90u << 16), 0x00302010), kPropertyDone);
  View drawn, expected;
  RenderAlone(sprite, drawn);
  ImageDescriptor temporary;
  AllocImage(&temporary, 20, 12, kPixel32);
  CopyConvertPixels(temporary, Bitmap(1), 0);
  FilterImage(temporary, temporary, 1, 0x00123456, 200, false);
  FilterImage(temporary, temporary, 4, 0x00302010, 90, false);
  ComposeBitmap(expected.image, temporary, 1, sprite.ComputeEffectiveLevel(), false);
  FreeImage(&temporary);
  EXPECT_EQ(drawn.Bytes(), expected.Bytes());
}

TEST_F(SpriteTest, PropertiesAndGetIds) {
  MakePattern(1, 20, 12, kPixel32, 4);
  MakePattern(2, 30, 8, kPixel32, 5);
  CDspObjSprite& sprite = NewSprite();
  ASSERT_EQ(sprite.SetupPlain(0, 0, 1, 1, 0, 0), 0u);
  struct Case {
    std::uint32_t id, a, b, result;
  };
  for (const Case& c : std::vector<Case>{{40, 4095, 0x10000, kPropertyRefused},
                                         {40, 0x10000, 0x100001, kPropertyRefused},
                                         {40, 0x100000, 4096, kPropertyDone},
                                         {64, 3, 3, kPropertyDone},  // no effect on a plain one
                                         {65, 90 << 16, 0, kPropertyDone},
                                         {66, 0, 0, kPropertyDone},
                                         {128, 1, 1, kPropertyDone},
                                         {129, 1, 1, kPropertyDone},
                                         {130, 1, 1, kPropertyDone},
                                         {143, 2, 0, kPropertyDone},
                                         {16, 9, 0, kPropertyRefused},
                                         {16, 2, 0, kPropertyDone}}) {
    EXPECT_EQ(sprite.SetProperty(c.id, c.a, c.b), c.result) << c.id << " " << c.a;
  }
  PropertyValues values = {};
  EXPECT_EQ(sprite.GetProperty(16, values), kPropertyDone);
  EXPECT_EQ(values[0], 2u);
  EXPECT_EQ(sprite.GetProperty(65, values), kPropertyUnknown);
  ASSERT_EQ(sprite.GetProperty(0x10000100, values), kPropertyDone);
  EXPECT_EQ((std::vector<std::uint32_t>{values[0], values[1], values[2], values[3]}),
            (std::vector<std::uint32_t>{30, 8, 30, 8}));

  // A transformed sprite: the angle, the second scale and the deltas at the parameter.
  ASSERT_EQ(sprite.SetupTransformed(0, 0, 1, 10, 6, 0, 0x10000, 0x10000, 0, 1, 0, 0), 0u);
  EXPECT_EQ(sprite.SetProperty(65, 90 << 16, 0), kPropertyDone);
  EXPECT_EQ(sprite.GetProperty(65, values), kPropertyDone);
  EXPECT_EQ(values[0], 90u << 16);
  EXPECT_EQ(sprite.GetBoundingWidth(), 12u);  // turned a quarter: the sides swap
  EXPECT_EQ(sprite.GetBoundingHeight(), 20u);
  EXPECT_EQ(sprite.SetProperty(65, 0, 0), kPropertyDone);
  EXPECT_EQ(sprite.SetProperty(66, 0x20000, 0), kPropertyDone);  // twice as large both ways
  EXPECT_EQ(sprite.GetBoundingWidth(), 40u);
  EXPECT_EQ(sprite.GetBoundingHeight(), 24u);
  // Property 66 with a = 0 keeps the raw 1/65536: about a corner the box is under 2 pixels, so
  // the old one stays; about an inner centre the box rounds out to 2 x 2.
  EXPECT_EQ(sprite.SetProperty(64, 0, 0), kPropertyDone);
  EXPECT_EQ(sprite.SetProperty(66, 0, 0), kPropertyDone);
  EXPECT_EQ(sprite.GetBoundingWidth(), 40u);
  EXPECT_EQ(sprite.SetProperty(64, 10, 6), kPropertyDone);
  EXPECT_EQ(sprite.SetProperty(66, 0, 0), kPropertyDone);
  EXPECT_EQ(sprite.GetBoundingWidth(), 2u);
  EXPECT_EQ(sprite.SetProperty(66, 0x10000, 0), kPropertyDone);
  EXPECT_EQ(sprite.GetBoundingWidth(), 20u);
  // A scale delta of +1.0 reached at parameter 256 doubles the width.
  EXPECT_EQ(sprite.SetProperty(130, 0x10000, 0), kPropertyDone);
  sprite.SetTransformParam(0, 256);
  EXPECT_EQ(sprite.GetBoundingWidth(), 40u);
  EXPECT_EQ(sprite.GetBoundingHeight(), 12u);
  sprite.SetTransformParam(0, 128);
  EXPECT_EQ(sprite.GetBoundingWidth(), 30u);
  // ChangeBitmap keeps the transformed values.
  EXPECT_EQ(sprite.SetProperty(16, 2, 0), kPropertyDone);
  EXPECT_EQ(sprite.GetKind(), kSpriteTransformed);
  ASSERT_EQ(sprite.GetProperty(0x10000100, values), kPropertyDone);
  EXPECT_EQ(values[0], 30u);
  EXPECT_EQ(values[2], sprite.GetBoundingWidth());
}

TEST_F(SpriteTest, CrossFadeDriveRules) {
  MakePattern(1, 8, 8, kPixel32, 1);
  MakePattern(2, 8, 8, kPixel32, 2);
  struct Case {
    std::int32_t drive;
    std::uint32_t level_after, fade_after, read_back;
  };
  // The base level starts at 10 and the cross-fade at 20; SetEffectLevel(100) then.
  for (const Case& c : std::vector<Case>{{kDriveNone, 100, 20, 100},
                                         {kDriveLevel, 100, 20, 100},
                                         {kDriveCrossFade, 10, 100, 100},
                                         {kDriveBoth, 100, 100, 100},
                                         {kDriveParameter, 100, 20, 100},
                                         {7, 10, 20, 10}}) {
    CDspObjSprite& sprite = NewSprite();
    ASSERT_EQ(sprite.SetupPair(0, 0, 1, 2, 20, 10, 0, c.drive), 0u);
    sprite.SetEffectLevel(100);
    EXPECT_EQ(sprite.CDspObj::GetEffectLevel(), c.level_after) << c.drive;
    EXPECT_EQ(sprite.GetCrossFadeLevel(), c.fade_after) << c.drive;
    EXPECT_EQ(sprite.GetEffectLevel(), c.read_back) << c.drive;
  }
  // Drive 3: the transform parameter's whole part is the cross-fade level.
  CDspObjSprite& driven = NewSprite();
  ASSERT_EQ(driven.SetupPair(0, 0, 1, 2, 20, 10, 0, kDriveParameter), 0u);
  driven.SetTransformParam(0, 77);
  EXPECT_EQ(driven.GetCrossFadeLevel(), 77u);
}

TEST_F(SpriteTest, RippleSpritesEqualTheDistanceMapWarp) {
  MakePattern(1, 24, 18, kPixel24, 1);
  MakeDistanceMap(2, 24, 18);
  MakeDistanceMap(3, 20, 18);
  MakeBitmap(4, 24, 18, kPixel24, [](int, int) { return 0; });
  ASSERT_EQ(GenerateWaveTable(1, 4, 3000, 1, 4), 0u);
  CDspObjSprite& sprite = NewSprite();
  ASSERT_EQ(sprite.SetupPlain(0, 0, 1, 1, 0, 0), 0u);
  struct Case {
    std::int32_t bitmap, map;
    std::uint32_t count, slot, code;
  };
  for (const Case& c : std::vector<Case>{{9, 2, 3, 1, kSpriteBitmapEmpty},
                                         {1, 9, 3, 1, kSpriteMapEmpty},
                                         {1, 3, 3, 1, kSpriteMapUnfit},
                                         {1, 4, 3, 1, kSpriteMapUnfit},
                                         {1, 2, 0, 1, kSpriteCountZero},
                                         {1, 2, 3, 6, kSpriteWaveTableUnusable},
                                         {1, 2, 1000, 1, kSpriteOffsetsDoNotFit}}) {
    EXPECT_EQ(sprite.SetRippleKind(c.bitmap, c.map, c.count, c.slot, 100), c.code) << c.map;
    EXPECT_EQ(sprite.GetKind(), kSpritePlain);
  }
  ASSERT_EQ(sprite.SetupRipple(0, 0, 1, 2, 3, 1, 200, 40, 0), 0u);
  EXPECT_EQ(sprite.GetRippleOffsets().size(), 12u);
  auto expected = [&](std::int32_t start, std::int32_t level) {
    std::vector<std::uint32_t> offsets(12);
    EXPECT_EQ(ReadWaveOffsets(offsets.data(), 1, start, level, 3), 0u);
    View view;
    ImageDescriptor temporary;
    AllocImage(&temporary, 24, 18, kPixel24);
    DisplaceThroughDistanceMap(temporary, Bitmap(1), Bitmap(1), Bitmap(2), offsets.data(), 12,
                               true);
    ComposeBitmap(view.image, temporary, 1, 256 - ((256 - 40) * 256 >> 8), false);
    FreeImage(&temporary);
    return view.Bytes();
  };
  View drawn;
  EXPECT_EQ(RenderAlone(sprite, drawn), expected(0, 200));
  sprite.SetEffectLevel(90);  // the offsets are read again at the level
  View drawn2;
  EXPECT_EQ(RenderAlone(sprite, drawn2), expected(0, 90));
  EXPECT_EQ(sprite.SetProperty(256, 1, 300), kPropertyDone);  // keeps the level
  View drawn3;
  EXPECT_EQ(RenderAlone(sprite, drawn3), expected(1, 90));
  // ChangeBitmap leaves a ripple as it is; a replaced map stops the drawing.
  EXPECT_EQ(sprite.ChangeBitmap(4), 0u);
  EXPECT_EQ(sprite.GetBitmap(), 1);
  MakeDistanceMap(2, 24, 18);
  View stale, untouched;
  EXPECT_EQ(RenderAlone(sprite, stale), untouched.Bytes());
  // Another kind frees the offsets.
  ASSERT_EQ(sprite.SetPlainKind(1), 0u);
  EXPECT_TRUE(sprite.GetRippleOffsets().empty());
}

// Every kind of sprite in one scene gives the same frame unbanded, in bands, on one worker and
// on four.
class SpriteBandTest : public SpriteTest {
 protected:
  std::vector<std::uint32_t> SceneFrame(std::uint32_t band_area, std::uint32_t workers) {
    pool_ = std::make_unique<DCDstrbtdPrcssng>(workers);
    MakeScene(band_area, pool_.get());
    AttachBitmaps(&graphics_);
    MakePattern(1, 24, 18, kPixel32, 1);
    MakePattern(2, 24, 18, kPixel32, 2);
    MakeBitmap(3, 24, 18, kPixel8, [](int x, int y) { return (x * 9 + y * 5) & 0xFF; });
    MakeBitmap(4, kScreenWidth, kScreenHeight, kPixel8, [](int x, int y) { return x * 4 + y; });
    EXPECT_EQ(NewSprite().SetupPlain(-3, 2, 1, 1, 30, 0), 0u);
    EXPECT_EQ(NewSprite().SetupPair(20, 5, 1, 2, 100, 10, 0, kDriveNone), 0u);
    EXPECT_EQ(NewSprite().SetupTransformed(30, 20, 1, 12, 9, 40 << 16, 0x14000, 0xE000, 1, 1, 0, 0),
              0u);
    EXPECT_EQ(NewSprite().SetupWipe(40, 30, 2, 3, 1, 120, 1, 0, 0), 0u);
    MakeDistanceMap(5, 24, 18);
    EXPECT_EQ(GenerateWaveTable(1, 4, 3000, 1, 4), 0u);
    EXPECT_EQ(NewSprite().SetupRipple(44, 2, 1, 5, 3, 1, 200, 20, 0), 0u);
    CDspObjSprite& masked = NewSprite();
    EXPECT_EQ(masked.SetupPlain(5, 25, 2, 2, 0, 0), 0u);
    EXPECT_EQ(masked.SetScreenMask(4), 0u);
    // Logical sprites: a cross-fade turned and reduced by the depth, one with a wave, and one
    // masked by a plain sprite.
    EXPECT_EQ(NewSprite().SetupLogical(-5 << 16, 3 << 16, 500 << 16, 1, 2, 120, kDriveNone, 12, 9,
                                       25 << 16, 200, 1, 1, 1, 0, 0),
              0u);
    CDspObjSprite& waved = NewSprite();
    EXPECT_EQ(waved.SetupLogical(10 << 16, -12 << 16, 0, 2, -1, 0, kDriveNone, 12, 9, 0, 0, 0, 1, 1,
                                 0, 0),
              0u);
    EXPECT_EQ(waved.SetProperty(96, (9u << 16) | 2, 0x6000), kPropertyDone);
    CDspObjSprite& masked_logical = NewSprite();
    EXPECT_EQ(masked_logical.SetupLogical(0, 0x18000, 0, 1, -1, 0, kDriveNone, 12, 9, -30 << 16, 0,
                                          0, 1, 1, 0, 0),
              0u);
    CDspObjSprite& mask = NewSprite();
    EXPECT_EQ(mask.SetupPlain(24, 20, 3, 1, 0, 0), 0u);
    EXPECT_EQ(masked_logical.SetMaskSprite(&mask), 0u);
    // Quad sprites: one turned in depth with a wave, reaching above the screen, and one
    // cross-faded and masked.
    CDspObjSprite& turned_quad = NewSprite();
    EXPECT_EQ(turned_quad.SetupQuad(-14 << 16, -22 << 16, 0, 1, -1, 0, kDriveNone, 12, 9, 35 << 16,
                                    25 << 16, 15 << 16, 3, 120, 0, 1, 1, 0, 0),
              0u);
    EXPECT_EQ(turned_quad.SetProperty(96, (7u << 16) | 1, 0x3000), kPropertyDone);
    CDspObjSprite& masked_quad = NewSprite();
    EXPECT_EQ(masked_quad.SetupQuad(12 << 16, 10 << 16, 10 << 16, 1, 2, 60, kDriveNone, 12, 9,
                                    -20 << 16, 10 << 16, 0, 0, 200, 1, 1, 1, 0, 0),
              0u);
    EXPECT_EQ(masked_quad.SetScreenMask(4), 0u);
    std::vector<std::uint32_t> frame = Frame();
    manager_.reset();
    return frame;
  }
  std::unique_ptr<DCDstrbtdPrcssng> pool_;
};

TEST_F(SpriteBandTest, BandedEqualsUnbandedOnOneAndFourWorkers) {
  const std::vector<std::uint32_t> reference = SceneFrame(0xFFFFFFFF, 1);
  EXPECT_EQ(SceneFrame(kScreenWidth * 3, 1), reference);
  EXPECT_EQ(SceneFrame(kScreenWidth * 3, 4), reference);
  EXPECT_EQ(SceneFrame(0, 4), reference);
}

}  // namespace
}  // namespace kve

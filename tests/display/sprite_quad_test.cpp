// Quad sprites: the kind setter's codes, the projection and span drawing against the kernels
// called directly (straight onto the view, through a temporary, and from a reduction), the box
// that becomes the sprite's place and size, a quad without area, and the three angles with their
// deltas.
#include <gtest/gtest.h>

#include <vector>

#include "display/objects/dsp_obj_sprite.h"
#include "graphics/compose.h"
#include "graphics/geometry/quad_spans.h"
#include "graphics/geometry/quad_transform.h"
#include "graphics/kernels/shrink_kernels.h"
#include "tests/display/sprite_test_support.h"

namespace kve {
namespace {

using testing::kScreenHeight;
using testing::kScreenWidth;
using testing::SpriteTest;
using testing::View;

// The spans of a quad drawn about the screen's middle moved by the logical x and y.
struct ExpectedQuad {
  std::vector<QuadSpan> spans;
  std::int32_t first = 0;
  PixelRect box;
  bool built = false;
};

ExpectedQuad Project(const ImageDescriptor& source, std::int32_t x, std::int32_t y, std::int32_t z,
                     std::int32_t anchor_x, std::int32_t anchor_y, std::uint32_t scale,
                     std::int32_t pitch, std::int32_t heading, std::int32_t bank,
                     std::uint32_t order, std::int32_t distance) {
  QuadTransform transform;
  transform.position_x = static_cast<std::int32_t>(kScreenWidth / 2 << 16) + x;
  transform.position_y = static_cast<std::int32_t>(kScreenHeight / 2 << 16) + y;
  transform.anchor_x = anchor_x;
  transform.anchor_y = anchor_y;
  transform.scale_x = transform.scale_y = scale;
  transform.translate_z = z;
  transform.pitch = pitch;
  transform.heading = heading;
  transform.bank = bank;
  transform.order = order;
  transform.distance = distance;
  Quad quad;
  Transform3DQuad(&quad, source, transform);
  ExpectedQuad out;
  out.built = BuildQuadSpans(&out.spans, &out.first, &out.box, quad, kScreenHeight) != 0;
  return out;
}

class QuadSpriteTest : public SpriteTest {
 protected:
  CDspObjSprite& NewQuad(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t bitmap,
                         std::int32_t pitch, std::int32_t heading, std::int32_t bank,
                         std::uint32_t order, std::uint32_t distance, std::uint32_t mode = 1) {
    CDspObjSprite& sprite = NewSprite();
    EXPECT_EQ(sprite.SetupQuad(x, y, z, bitmap, -1, 0, kDriveNone, 12, 9, pitch, heading, bank,
                               order, distance, 0, 1, mode, 30, 0),
              0u);
    return sprite;
  }
  // The sprite's place and size are the box of the spans.
  static void ExpectBox(const CDspObjSprite& sprite, const ExpectedQuad& expected) {
    ASSERT_TRUE(expected.built);
    ScreenPoint at;
    sprite.GetAbsolutePosition(&at);
    EXPECT_EQ(at.x, expected.box.left);
    EXPECT_EQ(at.y, expected.box.top);
    const PixelRect local = sprite.GetLocalRect();
    EXPECT_EQ(local.right, expected.box.right - expected.box.left);
    EXPECT_EQ(local.bottom, expected.box.bottom - expected.box.top);
    EXPECT_EQ(sprite.GetQuadFirstLine(), expected.first);
    EXPECT_EQ(sprite.GetQuadSpans().size(), expected.spans.size());
  }
  // The spans drawn onto a view that shows the sprite's box.
  static std::vector<std::uint8_t> DrawExpected(const ImageDescriptor& source,
                                                const ExpectedQuad& expected, std::uint32_t op,
                                                std::uint32_t level, View& view) {
    DrawQuadSpans(view.image, source, expected.spans.data(),
                  static_cast<std::uint32_t>(expected.spans.size()),
                  expected.first - expected.box.top, -expected.box.left, op, level, false);
    return view.Bytes();
  }
};

TEST_F(QuadSpriteTest, KindSetterCodesAndARefusedSetupChangesNothing) {
  MakePattern(1, 20, 10, kPixel32, 1);
  MakePattern(2, 21, 10, kPixel32, 2);
  MakePattern(3, 1, 10, kPixel32, 3);
  CDspObjSprite& sprite = NewSprite();
  ASSERT_EQ(sprite.SetupPlain(5, 6, 1, 1, 0, 0), 0u);
  struct Case {
    std::int32_t bitmap, bitmap2;
    std::uint32_t code;
  };
  for (const Case& c : std::vector<Case>{{9, -1, kSpriteBitmapEmpty},
                                         {1, 9, kSpriteSecondEmpty},
                                         {1, 2, kSpriteSizesDiffer},
                                         {3, -1, kSpriteBoundsTooSmall}}) {
    EXPECT_EQ(sprite.SetQuadKind(c.bitmap, c.bitmap2, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0), c.code);
    EXPECT_EQ(
        sprite.SetupQuad(1, 1, 1, c.bitmap, c.bitmap2, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 9, 3),
        c.code);
    EXPECT_EQ(sprite.GetKind(), kSpritePlain) << c.bitmap;
    EXPECT_EQ(sprite.GetPosition().x, 5) << c.bitmap;
    EXPECT_EQ(sprite.GetLogicalPosition().z, 0) << c.bitmap;
    EXPECT_EQ(sprite.GetPriority(), 0u) << c.bitmap;
  }
}

TEST_F(QuadSpriteTest, QuadEqualsTheProjectionAndSpanKernels) {
  MakePattern(1, 24, 18, kPixel32, 1);
  MakePattern(2, 24, 18, kPixel24, 2);
  for (const std::int32_t bitmap : {1, 2}) {
    const ImageDescriptor source = Bitmap(bitmap);
    CDspObjSprite& sprite =
        NewQuad(-3 << 16, 0x18000, 20 << 16, bitmap, 30 << 16, -20 << 16, 10 << 16, 2, 200);
    EXPECT_TRUE(sprite.UsesLogicalCoordinates());
    EXPECT_EQ(sprite.HitTest(3, 3, false), 0u);
    const ExpectedQuad expected = Project(source, -3 << 16, 0x18000, 20 << 16, 12 << 16, 9 << 16,
                                          0x10000, 30 << 16, -20 << 16, 10 << 16, 2, 200);
    ExpectBox(sprite, expected);
    View drawn, direct;
    EXPECT_EQ(RenderAlone(sprite, drawn),
              DrawExpected(source, expected, 1, sprite.ComputeEffectiveLevel(), direct))
        << bitmap;
    // Another mode: the spans copied into a temporary of the source's format, then composed.
    sprite.SetEffectMode(2);
    View added, added_expected;
    ImageDescriptor temporary;
    AllocImage(&temporary, static_cast<std::uint32_t>(expected.box.right - expected.box.left + 1),
               static_cast<std::uint32_t>(expected.box.bottom - expected.box.top + 1),
               source.format);
    DrawQuadSpans(temporary, source, expected.spans.data(),
                  static_cast<std::uint32_t>(expected.spans.size()),
                  expected.first - expected.box.top, -expected.box.left, 0, 0, false);
    ComposeBitmap(added_expected.image, temporary, 2, sprite.ComputeEffectiveLevel(), false);
    FreeImage(&temporary);
    EXPECT_EQ(RenderAlone(sprite, added), added_expected.Bytes()) << bitmap;
  }
}

TEST_F(QuadSpriteTest, SmallQuadDrawsFromAReductionAndAnEdgeOnQuadHasNoSpans) {
  MakePattern(1, 64, 48, kPixel32, 3);
  CDspObjSprite& sprite = NewQuad(0, 0, 0, 1, 0, 0, 25 << 16, 0, 0);
  // A second scale of a quarter: the spans of the second halving at scale 1.0.
  EXPECT_EQ(sprite.SetProperty(66, 0x4000, 0), kPropertyDone);
  EXPECT_EQ(Values(sprite, 0x10000000, 5),
            (std::vector<std::uint32_t>{12 << 16, 9 << 16, 25 << 16, 0x4000, 0x4000}));
  ImageDescriptor half, quarter;
  AllocImage(&half, 32, 24, kPixel32);
  AllocImage(&quarter, 16, 12, kPixel32);
  HalveImage(half, Bitmap(1));
  HalveImage(quarter, half);
  const ExpectedQuad expected =
      Project(quarter, 0, 0, 0, 3 << 16, (9 << 16) >> 2, 0x10000, 0, 0, 25 << 16, 0, 0);
  ExpectBox(sprite, expected);
  View drawn, direct;
  EXPECT_EQ(RenderAlone(sprite, drawn),
            DrawExpected(quarter, expected, 1, sprite.ComputeEffectiveLevel(), direct));
  FreeImage(&half);
  FreeImage(&quarter);

  // Turned edge-on the quad has no area: a 1 x 1 sprite that draws nothing.
  CDspObjSprite& edge_on = NewQuad(0, 0, 0, 1, 90 << 16, 0, 0, 0, 0);
  EXPECT_TRUE(edge_on.GetQuadSpans().empty());
  EXPECT_EQ(edge_on.GetLocalRect().right, 0);
  View nothing, untouched;
  EXPECT_EQ(RenderAlone(edge_on, nothing), untouched.Bytes());
}

TEST_F(QuadSpriteTest, ThreeAnglesAndTheirDeltas) {
  MakePattern(1, 24, 18, kPixel32, 1);
  CDspObjSprite& sprite = NewQuad(0, 0, 0, 1, 0, 0, 0, 1, 300);
  // Property 65 turns the bank at once; 67 sets pitch and heading for the next update.
  EXPECT_EQ(sprite.SetProperty(65, 15 << 16, 0), kPropertyDone);
  EXPECT_EQ(Values(sprite, 65, 1)[0], 15u << 16);
  EXPECT_EQ(Values(sprite, 0x10000000, 5)[2], 15u << 16);
  EXPECT_EQ(sprite.SetProperty(67, 20 << 16, 30 << 16), kPropertyDone);
  EXPECT_EQ(sprite.SetProperty(129, 10 << 16, 0), kPropertyDone);  // the bank's delta
  EXPECT_EQ(sprite.SetProperty(131, 4 << 16, 8 << 16), kPropertyDone);
  sprite.SetTransformParam(0, 256);
  EXPECT_EQ(Values(sprite, 0x10000000, 5)[2], 25u << 16);
  const ExpectedQuad expected =
      Project(Bitmap(1), 0, 0, 0, 12 << 16, 9 << 16, 0x10000, 24 << 16, 38 << 16, 25 << 16, 1, 300);
  ExpectBox(sprite, expected);
  // A new quad set-up clears every delta, the quad's too.
  ASSERT_EQ(sprite.SetupQuad(0, 0, 0, 1, -1, 0, kDriveNone, 12, 9, 0, 0, 0, 1, 300, 0, 1, 1, 30, 0),
            0u);
  sprite.SetTransformParam(0, 256);
  EXPECT_EQ(Values(sprite, 0x10000000, 5)[2], 0u);
  // The display offset moves the box it reports.
  SetGlobalDisplayOffset(5, -2);
  ScreenPoint at;
  EXPECT_TRUE(sprite.GetAbsolutePosition(&at));
  EXPECT_EQ(at.x, sprite.GetPosition().x + 5);
  EXPECT_EQ(at.y, sprite.GetPosition().y - 2);
  SetGlobalDisplayOffset(0, 0);
}

}  // namespace
}  // namespace kve

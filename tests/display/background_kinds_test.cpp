// The kinds of background: the factory, every setter's codes, the picture each kind draws
// against its kernel called directly, stamps, and the frame table's difference cells and its
// redraw rules.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "display/backgrounds/background_factory.h"
#include "display/backgrounds/dsp_obj_back_b.h"
#include "display/backgrounds/dsp_obj_back_d.h"
#include "display/backgrounds/dsp_obj_back_dst.h"
#include "display/backgrounds/dsp_obj_back_f.h"
#include "display/backgrounds/dsp_obj_back_grd.h"
#include "display/backgrounds/dsp_obj_back_ml.h"
#include "display/backgrounds/dsp_obj_back_msc.h"
#include "display/backgrounds/dsp_obj_back_rpl.h"
#include "display/backgrounds/dsp_obj_back_rtt.h"
#include "display/backgrounds/dsp_obj_back_s.h"
#include "display/backgrounds/dsp_obj_back_str.h"
#include "display/manager/dsp_obj_mngr.h"
#include "graphics/compose.h"
#include "graphics/filters/gradation_blur.h"
#include "graphics/filters/masked_transfer.h"
#include "graphics/geometry/affine_blit.h"
#include "graphics/graphic_mngr.h"
#include "graphics/kernels/mosaic.h"
#include "graphics/warps/displacement_warps.h"
#include "graphics/waves/wave_tables.h"
#include "tests/display/scene_test_support.h"

namespace kve {
namespace {

using testing::kScreenHeight;
using testing::kScreenWidth;

// Signed copies of the screen size, so that sums and comparisons with scroll positions that may be
// negative stay in signed arithmetic.
constexpr std::int32_t kW = static_cast<std::int32_t>(kScreenWidth);
constexpr std::int32_t kH = static_cast<std::int32_t>(kScreenHeight);

// Each colour byte is a sum of x, y and the seed taken modulo 256, and the top byte stays 0.
// Pattern(1, 0, 1) gives 38, 8 and 24 from the low byte up, so 0x180826. Seeds 1 and 2 differ in
// each pixel, so two pictures cannot be mistaken for each other.
std::uint32_t Pattern(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
  return ((x * 37 + y * 11 + seed) & 0xFF) | (((x * 5 + y * 29 + seed * 3) & 0xFF) << 8) |
         (((x * 17 + y * 3 + seed * 7) & 0xFF) << 16);
}

// The fixture compares two routes to the same picture: a background selected and composed through
// the manager, and its kernel called directly on a private image. Both routes give row-major
// vectors of 24-bit colours, so a plain EXPECT_EQ compares whole screens.
class BackgroundKindsTest : public testing::BitmapSceneTest {
 protected:
  // A screen picture.
  void MakePicture(std::int32_t number, std::uint32_t seed) {
    // Calling this again with a number already in use replaces that bitmap by one of the same size
    // and format. The tests use that to check that a background notices the replacement itself,
    // not just a change of shape.
    MakeBitmap(number, kScreenWidth, kScreenHeight, kPixel24,
               [seed](int x, int y) { return Pattern(x, y, seed); });
  }
  // Selects the kind through the manager, enabled.
  template <typename T>
  T& Select(std::uint32_t kind) {
    // A background starts disabled, so it is created first and enabled afterwards. The cast below
    // is unchecked: T must be the class the factory builds for this kind. The tests use the
    // returned reference only until the next Select.
    manager().CreateBackground(kind);
    manager().SetBackgroundState(1, 1);
    return static_cast<T&>(manager().GetBackground());
  }
  // The composed frame's colour bytes.
  std::vector<std::uint32_t> Frame() {
    // Marks everything for redraw first, so the result does not depend on which parts an earlier
    // Compose left unmarked. Tests of partial redraws call Compose directly instead.
    manager().InvalidateAll();
    Compose();
    // Rows follow one another, so pixel (x, y) is at index y * kW + x. The mask drops the fourth
    // byte, which is not part of the colour.
    std::vector<std::uint32_t> frame;
    for (std::uint32_t y = 0; y < kScreenHeight; ++y)
      for (std::uint32_t x = 0; x < kScreenWidth; ++x) frame.push_back(Pixel(x, y) & 0xFFFFFF);
    return frame;
  }
  // What a kernel draws into a black screen image.
  std::vector<std::uint32_t> Expected(const std::function<void(const ImageDescriptor&)>& draw) {
    // The image is allocated and freed here, and draw must not keep the view. It is cleared before
    // drawing because a kernel may leave pixels untouched, and those have to read as black, as on
    // the composed screen.
    ImageDescriptor view;
    AllocImage(&view, kScreenWidth, kScreenHeight, kPixel24);
    ClearRect(view, nullptr);
    draw(view);
    std::vector<std::uint32_t> frame;
    for (std::uint32_t y = 0; y < kScreenHeight; ++y) {
      for (std::uint32_t x = 0; x < kScreenWidth; ++x) {
        // A 24-bit pixel takes four bytes in a row, hence x * 4. The copy goes through memcpy
        // because the row is addressed as bytes.
        std::uint32_t v = 0;
        std::memcpy(&v, view.Row(y) + x * 4, 4);
        frame.push_back(v & 0xFFFFFF);
      }
    }
    FreeImage(&view);
    return frame;
  }
  static bool AllBlack(const std::vector<std::uint32_t>& frame) {
    for (std::uint32_t v : frame)
      if (v != 0) return false;
    return true;
  }
};

// Kinds 2 to 12 report their own number. Kinds 0 and 13, just outside, fall back to kind 1, so the
// factory gives a usable object for an unknown number instead of null.
TEST_F(BackgroundKindsTest, TheFactoryBuildsEveryKind) {
  for (std::uint32_t kind = 0; kind <= 13; ++kind) {
    const std::unique_ptr<CDspObjBack> object = CreateBackgroundObject(kind);
    const bool known = kind >= 2 && kind <= 12;
    EXPECT_EQ(object->GetKind(), known ? kind : 1u) << kind;
    EXPECT_EQ(object->GetPixelView().width, kScreenWidth);
    EXPECT_EQ(object->GetDisplayState(), 1u);
    EXPECT_EQ(object->IsEnabled(), 0u);
  }
}

// Refused calls come first, while nothing is set, so the black frame after them also shows that a
// refusal leaves no picture behind.
TEST_F(BackgroundKindsTest, BlendOverSolidColoursAndASecondPicture) {
  MakePicture(1, 1);
  MakePicture(2, 2);
  // Bitmap 3 has the right format but is 8 x 8, so it is refused both as first and as second
  // picture. Number 9 is never created and is refused as well.
  MakeBitmap(3, 8, 8, kPixel24, [](int, int) { return 0; });
  auto& blend = Select<CDspObjBackB>(kBackgroundBlend);
  EXPECT_EQ(blend.GetEffectMode(), 1u);
  EXPECT_FALSE(blend.SetBitmaps(3, 0x7000));  // not a screen picture
  EXPECT_FALSE(blend.SetBitmaps(1, 3));
  EXPECT_FALSE(blend.SetBitmaps(1, 9));
  EXPECT_TRUE(AllBlack(Frame()));  // nothing set: black

  // The qualified name calls the base class's setter directly, past any override in the kind. The
  // expected pictures then take their level from ComputeEffectiveLevel, not from the 100 set here.
  blend.CDspObj::SetEffectLevel(100);
  const std::uint32_t level = blend.ComputeEffectiveLevel();
  // The second picture may be a code instead of a bitmap: 0x7000 fades the first picture with the
  // black operation, 0x7001 with the white one.
  for (const auto& [second, fade] :
       {std::pair{0x7000, kComposeFadeBlackAlt}, std::pair{0x7001, kComposeFadeWhite}}) {
    // A plain copy, because C++17 lambdas cannot capture a structured binding.
    const auto op = fade;
    ASSERT_TRUE(blend.SetBitmaps(1, second));
    EXPECT_EQ(Frame(), Expected([&](const ImageDescriptor& view) {
                ComposeBitmap(view, Bitmap(1), op, level, false);
              }))
        << second;
  }
  // With a real second picture the order matters: picture 2 is copied opaque, then picture 1 is
  // mixed over it at the level.
  ASSERT_TRUE(blend.SetBitmaps(1, 2));
  EXPECT_EQ(Frame(), Expected([&](const ImageDescriptor& view) {
              ComposeBitmap(view, Bitmap(2), kComposeCopy, 0, false);
              ComposeBitmap(view, Bitmap(1), kComposeMix, level, false);
            }));
  // A replaced second picture stops the drawing.
  MakePicture(2, 5);
  EXPECT_TRUE(AllBlack(Frame()));
  // Disabled: black whatever its pictures.
  ASSERT_TRUE(blend.SetBitmaps(1, 0x7001));
  // The pictures were made valid again just before, so black can now come only from the disabled
  // state, not from the replaced bitmap.
  manager().SetBackgroundState(1, 0);
  EXPECT_TRUE(AllBlack(Frame()));
}

// Each pixel carries its own origin: the tile index in the third byte, y in the second and x in
// the lowest. Pixel (5, 9) of tile 3 is 0x030905, so a wrong tile or offset shows directly in the
// value.
TEST_F(BackgroundKindsTest, ScrollShowsTheWindowOfTheTwoByTwoPlane) {
  for (std::int32_t i = 0; i < 4; ++i)
    MakeBitmap(i + 1, kScreenWidth, kScreenHeight, kPixel24,
               [i](int x, int y) { return static_cast<std::uint32_t>((i << 16) | (y << 8) | x); });
  MakeBitmap(5, 8, 8, kPixel24, [](int, int) { return 0; });
  auto& scroll = Select<CDspObjBackS>(kBackgroundScroll);
  // Tiles are numbered row by row, so index 3 is the lower right one. The rectangle's right and
  // bottom edges are inclusive, hence 2 * kH - 1.
  EXPECT_EQ(scroll.GetTileRect(3).left, kW);
  EXPECT_EQ(scroll.GetTileRect(3).bottom, 2 * kH - 1);
  EXPECT_FALSE(scroll.SetTiles({1, 2, 3, 5}));
  ASSERT_TRUE(scroll.SetTiles({1, 2, 3, 4}));
  // The scroll may run from 0 up to and including one full screen on each axis, where the window
  // shows just the last tile. A refused scroll leaves the last accepted one in place, which the
  // check of x confirms.
  EXPECT_TRUE(scroll.SetScroll(kW, kH));
  EXPECT_FALSE(scroll.SetScroll(kW + 1, 0));
  EXPECT_FALSE(scroll.SetScroll(0, -1));
  EXPECT_EQ(scroll.GetScroll().x, kW);

  scroll.MoveTo(10, 7);  // moving the background scrolls it
  const std::vector<std::uint32_t> frame = Frame();
  // The four corners, then two pixels at the seam. On a 64 x 48 screen, (53, 40) lands on plane
  // pixel (63, 47), the last of tile 0, and (54, 41) on (64, 48), the first of tile 3.
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{kW - 1, 0}, std::pair{0, kH - 1},
                             std::pair{kW - 1, kH - 1}, std::pair{53, 40}, std::pair{54, 41}}) {
    const std::int32_t px = x + 10, py = y + 7;
    // For the top right corner, px is kW + 9 and py is 7. That gives tile 1 at (9, 7), so the
    // wanted value is 0x010709.
    const std::int32_t tile = (px >= kW ? 1 : 0) + (py >= kH ? 2 : 0);
    const auto want = static_cast<std::uint32_t>((tile << 16) | ((py % kH) << 8) | (px % kW));
    EXPECT_EQ(frame[static_cast<std::size_t>(y * kW + x)], want) << x << "," << y;
  }
  // A stale tile: nothing is drawn.
  MakeBitmap(3, kScreenWidth, kScreenHeight, kPixel24, [](int, int) { return 0x123456; });
  EXPECT_TRUE(AllBlack(Frame()));
}

// The effect level is the frame number. Setting the frames prepares the rectangles in which each
// pair differs, and a redraw marks just the rectangles between the frame last drawn and the new
// one.
TEST_F(BackgroundKindsTest, FramesRedrawOnlyTheCellsThatDiffer) {
  MakePicture(1, 1);
  MakePicture(2, 1);  // the same picture
  MakeBitmap(3, kScreenWidth, kScreenHeight, kPixel24, [](int x, int y) {
    return x >= 10 && x < 14 && y == 20 ? 0xFFFFFFu : Pattern(x, y, 1);
  });
  auto& frames = Select<CDspObjBackD>(kBackgroundFrames);
  const std::array<std::int32_t, 3> bitmaps = {1, 2, 3};
  // The array holds three numbers, so a count of 33 has to be refused before the array is read. A
  // count of 1 is refused too, as there is nothing to compare.
  EXPECT_EQ(frames.SetFrames(1, bitmaps.data()), kFramesCountRefused);
  EXPECT_EQ(frames.SetFrames(33, bitmaps.data()), kFramesCountRefused);
  // Bitmap 7 does not exist. The failed call leaves the table empty, although its first bitmap was
  // valid.
  const std::array<std::int32_t, 2> bad = {1, 7};
  EXPECT_EQ(frames.SetFrames(2, bad.data()), kFramesBitmapRefused);
  EXPECT_EQ(frames.GetFrameCount(), 0u);
  ASSERT_EQ(frames.SetFrames(3, bitmaps.data()), 0u);
  EXPECT_TRUE(frames.GetDifferences(0, 1).empty());
  EXPECT_TRUE(frames.GetDifferences(2, 2).empty());
  // Cells are 2 x 2 here: x 10..13 of row 20 are cells 5 and 6 of cell row 10, one run.
  ASSERT_EQ(frames.GetDifferences(0, 2).size(), 1u);
  // Edges are inclusive: cells 5 and 6 span x from 5 * 2 = 10 to 6 * 2 + 1 = 13, and cell row 10
  // spans y 20 to 21. The rectangle covers whole cells, so row 21 is included although it does not
  // differ.
  const PixelRect cell = frames.GetDifferences(0, 2)[0];
  EXPECT_EQ((std::array<std::int32_t, 4>{cell.left, cell.top, cell.right, cell.bottom}),
            (std::array<std::int32_t, 4>{10, 20, 13, 21}));

  // This draws frame 0 in full and records it as last drawn, which the partial redraws below start
  // from.
  EXPECT_EQ(Frame(), Expected([&](const ImageDescriptor& view) { CopyRows(view, Bitmap(1)); }));
  EXPECT_EQ(frames.GetLastDrawnFrame(), 0);
  // Frame 1 is identical: nothing is marked.
  frames.CDspObj::SetEffectLevel(1);
  // Invalidates the background alone, not the whole screen as Frame does, so its own rule decides
  // what is marked. Compose then returns the number of rectangles drawn, with -1 standing for the
  // whole screen.
  frames.Invalidate();
  std::vector<PixelRect> drawn;
  EXPECT_EQ(Compose(&drawn), 0);
  // Frame 2: only the differing cells.
  frames.CDspObj::SetEffectLevel(2);
  frames.Invalidate();
  // Frames 0 and 1 are identical, so the difference to frame 2 is the same one rectangle whichever
  // of them counts as last drawn.
  ASSERT_EQ(Compose(&drawn), 1);
  EXPECT_EQ(drawn[0].left, 10);
  EXPECT_EQ(drawn[0].bottom, 21);
  EXPECT_EQ(frames.GetLastDrawnFrame(), 2);
  // After SetEnabled no frame counts as drawn: the whole screen.
  frames.SetEnabled(1);
  frames.CDspObj::SetEffectLevel(0);
  frames.Invalidate();
  EXPECT_EQ(Compose(&drawn), -1);
  // A frame past the count fails: black.
  frames.CDspObj::SetEffectLevel(3);
  // Three frames are numbered 0 to 2, so level 3 is the first one out of range.
  EXPECT_TRUE(AllBlack(Frame()));
  // A new screen size empties the table.
  manager().SetScreenFormat(32, 16, kPixel24, 0);
  // This must stay the last step: Frame and Expected work with kScreenWidth x kScreenHeight, which
  // no longer matches the manager's screen.
  EXPECT_EQ(frames.GetFrameCount(), 0u);
}

// The comparison is a static function on two images, so this test needs no manager and can use a
// size that does not divide evenly.
TEST(BackgroundFrameCellsTest, TheEdgeStripOfAnUnevenScreenIsCompared) {
  // 1366 / 32 leaves 22 pixels past the last whole column, 768 / 24 none.
  ImageDescriptor a, b;
  ASSERT_EQ(AllocImage(&a, 1366, 768, kPixel24), 1u);
  ASSERT_EQ(AllocImage(&b, 1366, 768, kPixel24), 1u);
  ClearRect(a, nullptr);
  ClearRect(b, nullptr);
  EXPECT_TRUE(CDspObjBackD::FindDifferenceRects(a, b).empty());
  // 32 columns of 42 pixels end at x 1344, so x 1360 lies past them. Without the strip being
  // compared, this change would be missed and the old pixels would stay on screen.
  b.Row(700)[1360 * 4 + 1] = 9;  // in the strip
  b.Row(10)[5 * 4 + 3] = 9;      // the fourth byte of a 24-bit pixel never counts
  const std::vector<PixelRect> rects = CDspObjBackD::FindDifferenceRects(a, b);
  ASSERT_EQ(rects.size(), 1u);
  // The strip belongs to the last column, which therefore runs from 31 * 42 = 1302 to 1365, 64
  // pixels instead of 42. Row 700 falls in cell row 700 / 32 = 21, which covers 672 to 703.
  EXPECT_EQ(rects[0].left, 31 * 42);
  EXPECT_EQ(rects[0].right, 1365);
  EXPECT_EQ(rects[0].top, 21 * 32);
  EXPECT_EQ(rects[0].bottom, 22 * 32 - 1);
  FreeImage(&a);
  FreeImage(&b);
}

TEST_F(BackgroundKindsTest, WarpsAndWipesEqualTheirKernels) {
  MakePicture(1, 1);
  MakePicture(2, 2);
  // A vector map entry holds the x part in its low 16 bits and the y part in its high 16 bits.
  // Here they reach at most 54 and 44.
  MakeBitmap(3, kScreenWidth, kScreenHeight, kPixelVector, [](int x, int y) {
    return static_cast<std::uint32_t>(((x % 7) * 9) | ((y % 5) * 11) << 16);
  });
  MakeBitmap(4, kScreenWidth, kScreenHeight, kPixelVector,
             [](int x, int) { return static_cast<std::uint32_t>((x % 3) * 20); });
  MakeBitmap(5, 8, 8, kPixelVector, [](int, int) { return 0; });

  auto& displace = Select<CDspObjBackDST>(kBackgroundDisplace);
  // Each call keeps the arguments before the tested one valid, so each code is tied to one cause:
  // picture missing or unsuitable, then the same pair for the first map and for the second.
  EXPECT_EQ(displace.SetBitmaps(9, 3, -1), 0x80000001u);
  EXPECT_EQ(displace.SetBitmaps(5, 3, -1), 0x80000002u);
  EXPECT_EQ(displace.SetBitmaps(1, 9, -1), 0x80000003u);
  EXPECT_EQ(displace.SetBitmaps(1, 2, -1), 0x80000004u);
  EXPECT_EQ(displace.SetBitmaps(1, 3, 9), 0x80000005u);
  EXPECT_EQ(displace.SetBitmaps(1, 3, 5), 0x80000006u);
  ASSERT_EQ(displace.SetBitmaps(1, 3, 4), 0u);
  displace.SetInterpolate(1);
  displace.CDspObj::SetEffectLevel(90);
  const std::uint32_t level = displace.ComputeEffectiveLevel();
  // These descriptors serve only the comparison that follows. Bitmap 4 is replaced right after it,
  // and the copy in second must not be used from then on.
  const ImageDescriptor map = Bitmap(3), second = Bitmap(4);
  EXPECT_EQ(Frame(), Expected([&](const ImageDescriptor& view) {
              DisplaceThroughVectorMaps(view, Bitmap(1), map, &second, level, true);
            }));
  MakeBitmap(4, kScreenWidth, kScreenHeight, kPixelVector, [](int, int) { return 0; });
  EXPECT_TRUE(AllBlack(Frame()));  // the second map was replaced

  auto& wipe = Select<CDspObjBackGRD>(kBackgroundGradientWipe);
  EXPECT_EQ(wipe.SetBitmap(9), 0x80000001u);
  EXPECT_EQ(wipe.SetBitmap(5), 0x80000002u);
  EXPECT_EQ(wipe.SetWipeType(2), 0x80000003u);
  // The refused calls above set nothing, so both the picture and the wipe type are given here
  // before the frame is compared.
  ASSERT_EQ(wipe.SetBitmap(2), 0u);
  ASSERT_EQ(wipe.SetWipeType(1), 0u);
  wipe.CDspObj::SetEffectLevel(6);
  EXPECT_EQ(Frame(), Expected([&](const ImageDescriptor& view) {
              GradationBlur(view, Bitmap(2), 1, wipe.ComputeEffectiveLevel());
            }));

  auto& mosaic = Select<CDspObjBackMSC>(kBackgroundMosaic);
  EXPECT_EQ(mosaic.SetBitmaps(5, 2), 0x80000001u);
  EXPECT_EQ(mosaic.SetBitmaps(1, 5), 0x80000002u);
  EXPECT_FALSE(mosaic.SetBlockMode(2));
  EXPECT_FALSE(mosaic.SetCross(2));
  ASSERT_EQ(mosaic.SetBitmaps(1, 2), 0u);
  ASSERT_TRUE(mosaic.SetBlockMode(1));
  mosaic.CDspObj::SetEffectLevel(100);
  // Without the cross, the second picture is ignored even though it is set. With it, the two run
  // in opposite directions: if l is 100, picture 2 is drawn first at 156, then picture 1 over it
  // at 100. The kernel's last argument is 0 for an opaque draw and l for the one on top.
  const std::uint32_t l = mosaic.ComputeEffectiveLevel();
  EXPECT_EQ(Frame(),
            Expected([&](const ImageDescriptor& view) { MosaicImage(view, Bitmap(1), l, 1, 0); }));
  ASSERT_TRUE(mosaic.SetCross(1));
  EXPECT_EQ(Frame(), Expected([&](const ImageDescriptor& view) {
              MosaicImage(view, Bitmap(2), 256 - l, 1, 0);
              MosaicImage(view, Bitmap(1), l, 1, l);
            }));
  // The code 0x7001 puts plain white in place of the second picture, so the fill takes over the
  // first of the two mosaic calls.
  ASSERT_EQ(mosaic.SetBitmaps(1, 0x7001), 0u);
  EXPECT_EQ(Frame(), Expected([&](const ImageDescriptor& view) {
              FillImageRect(view, nullptr, 0xFFFFFFFF);
              MosaicImage(view, Bitmap(1), l, 1, l);
            }));
}

// The rectangle moves from a start (MoveTo and SetSourceSize) at level 0 to a target (property
// 258) at level 256. The bitmap need not have the screen's size here.
TEST_F(BackgroundKindsTest, StretchRunsFromItsStartToItsTarget) {
  MakeBitmap(1, 40, 30, kPixel24, [](int x, int y) { return Pattern(x, y, 3); });
  auto& stretch = Select<CDspObjBackSTR>(kBackgroundStretch);
  EXPECT_EQ(stretch.SetBitmap(9), 0x80000001u);
  EXPECT_EQ(stretch.SetSourceSize(1, 10), 0x80000002u);
  ASSERT_EQ(stretch.SetBitmap(1), 0u);
  // Before any size is set the rectangle has none: black, not a division by zero.
  EXPECT_TRUE(AllBlack(Frame()));
  ASSERT_EQ(stretch.SetSourceSize(16, 12), 0u);
  // Positions are 16.16 fixed point, so this is pixel (2, 3).
  stretch.MoveTo(2 << 16, 3 << 16);
  EXPECT_EQ(stretch.GetPosition().x, 2 << 16);
  EXPECT_EQ(stretch.SetProperty(258, 0, 1 | (30 << 16)), kPropertyRefused);
  // Property 258 packs x and y, and then width and height, into the low and high halves of a word.
  // The cast keeps the sign bits of -4 out of the y half: the word is 0x0005FFFC. A width of 1 is
  // refused, as in SetSourceSize.
  const std::uint32_t target = static_cast<std::uint16_t>(-4) | (5u << 16);
  EXPECT_EQ(stretch.SetProperty(258, target, 30 | (20u << 16)), kPropertyDone);
  // The two steps must be computed just as the kind does, factor 65540 included, or single pixels
  // differ. On a 64-wide screen a width of 16 gives 262160, slightly more than 4.0 in 16.16, which
  // is 262144.
  auto range = [&](std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    return Expected([&](const ImageDescriptor& view) {
      StretchImageRange(view, Bitmap(1), x << 16, y << 16, w << 16, h << 16,
                        static_cast<std::uint32_t>(view.width * 65540.0 / w),
                        static_cast<std::uint32_t>(view.height * 65540.0 / h));
    });
  };
  stretch.CDspObj::SetEffectLevel(0);
  EXPECT_EQ(Frame(), range(2, 3, 16, 12));
  stretch.CDspObj::SetEffectLevel(256);
  EXPECT_EQ(Frame(), range(-4, 5, 30, 20));
  // A target wider than the 16.16 range draws without overflowing.
  ASSERT_EQ(stretch.SetProperty(258, 0, 0xFFFF | (0xFFFFu << 16)), kPropertyDone);
  // There is no picture to compare: the level is still 256, so the full width of 65535 is used,
  // and shifted by 16 bits it would not fit in 32 signed bits.
  Frame();
}

// Property 257 sets the base zoom and angle, property 128 the change reached at level 256. Both
// are 16.16, so 0x18000 is a zoom of 1.5 and 10 << 16 an angle of 10.
TEST_F(BackgroundKindsTest, RotateZoomFollowsTheLevel) {
  MakeBitmap(1, 40, 30, kPixel24, [](int x, int y) { return Pattern(x, y, 4); });
  auto& rotate = Select<CDspObjBackRTT>(kBackgroundRotate);
  EXPECT_EQ(rotate.SetBitmap(9), 0x80000001u);
  EXPECT_EQ(rotate.SetBase(0, 0), 0x80000002u);
  ASSERT_EQ(rotate.SetBitmap(1), 0u);
  EXPECT_EQ(rotate.SetProperty(257, 0x18000, 10 << 16), kPropertyDone);
  // A zoom delta of 0: the level turns the picture but never zooms it.
  EXPECT_EQ(rotate.SetProperty(128, 0, 40 << 16), kPropertyDone);
  std::int32_t zoom = 0, angle = 0;
  for (std::uint32_t level : {0u, 77u, 256u}) {
    rotate.CDspObj::SetEffectLevel(level);
    rotate.GetCurrentZoom(&zoom, &angle);
    EXPECT_EQ(zoom, 0x18000) << level;
  }
  // This is the value from the loop's last pass, level 256: base 10 plus the whole delta of 40.
  // The levels must keep 256 last for this and for the frame below.
  EXPECT_EQ(angle, 50 << 16);
  EXPECT_EQ(Frame(), Expected([&](const ImageDescriptor& view) {
              RotateZoomAboutCentre(view, Bitmap(1), 0x18000, 50 << 16);
            }));
  // A delta runs from the base at 0 to base + delta at 256; the sum may not be 0.
  EXPECT_EQ(rotate.SetProperty(128, static_cast<std::uint32_t>(-0x18000), 0), kPropertyRefused);
  // 0x18000 + 0x8000 is 0x20000, so the zoom runs from 1.5 to 2.0.
  EXPECT_EQ(rotate.SetProperty(128, 0x8000, 0), kPropertyDone);
  rotate.CDspObj::SetEffectLevel(256);
  rotate.GetCurrentZoom(&zoom, &angle);
  EXPECT_EQ(zoom, 0x20000);
  rotate.CDspObj::SetEffectLevel(0);
  rotate.GetCurrentZoom(&zoom, &angle);
  EXPECT_EQ(zoom, 0x18000);
  // SetBase clears the zoom delta.
  ASSERT_EQ(rotate.SetBase(0x10000, 0), 0u);
  // Level 256 applies a delta in full, so one left over from above would show as 0x18000 instead
  // of 0x10000.
  rotate.CDspObj::SetEffectLevel(256);
  rotate.GetCurrentZoom(&zoom, &angle);
  EXPECT_EQ(zoom, 0x10000);
}

// SetLayers takes the image's scroll and number, then the back's scroll and number. A scroll of 5
// places a picture at -5. The image is half transparent, so whatever lies beneath it shows in the
// result.
TEST_F(BackgroundKindsTest, ForegroundOverItsBackLayer) {
  MakeBitmap(1, 80, 60, kPixel32, [](int x, int y) { return Pattern(x, y, 6) | 0x80000000u; });
  MakeBitmap(2, 90, 70, kPixel24, [](int x, int y) { return Pattern(x, y, 7); });
  MakeBitmap(3, kScreenWidth, kScreenHeight, kPixel8, [](int x, int y) { return x * 3 + y; });
  MakeBitmap(4, 8, 8, kPixel24, [](int, int) { return 0; });
  auto& fore = Select<CDspObjBackF>(kBackgroundForeground);
  EXPECT_EQ(fore.GetEffectMode(), 1u);
  EXPECT_EQ(fore.SetLayers(0, 0, 9, 0, 0, -1), 0x80000001u);
  EXPECT_EQ(fore.SetLayers(0, 0, 1, 0, 0, 9), 0x80000002u);
  for (std::int32_t back : {-1, 32767, 0x7000, 0x7001})
    EXPECT_EQ(fore.SetLayers(0, 0, 1, 0, 0, back), 0u) << back;
  EXPECT_EQ(fore.SetMask(9, 2), 0x80000003u);
  EXPECT_EQ(fore.SetMask(4, 2), 0x80000004u);

  // The mask level by the choice; with the choice off any mode is accepted.
  fore.CDspObj::SetEffectLevel(60);
  // This second value, 30, is what mask modes 2 and 3 use in place of the effect level.
  fore.SetTransformParam(0, 30);
  const std::uint32_t level = fore.ComputeEffectiveLevel();
  EXPECT_EQ(fore.SetProperty(kPropertyMaskLevelChoice, 0, 7), kPropertyDone);
  EXPECT_EQ(fore.GetMaskLevel(), level);
  EXPECT_EQ(fore.SetProperty(kPropertyMaskLevelChoice, 1, 4), kPropertyRefused);
  struct Case {
    std::uint32_t mode, want;
  };
  // Modes 1 and 3 are the complements to 256 of modes 0 and 2, so mode 3 gives 256 - 30 = 226. The
  // loop ends on mode 3, which makes the mask level differ from the image level in the masked
  // comparison below.
  for (const Case& c : std::vector<Case>{{0, level}, {1, 256 - level}, {2, 30}, {3, 226}}) {
    ASSERT_EQ(fore.SetProperty(kPropertyMaskLevelChoice, 1, c.mode), kPropertyDone);
    EXPECT_EQ(fore.GetMaskLevel(), c.want) << c.mode;
  }

  // A back picture, then the image over it at the level, each at its scroll.
  ASSERT_EQ(fore.SetLayers(5, 4, 1, 9, 3, 2), 0u);
  EXPECT_EQ(Frame(), Expected([&](const ImageDescriptor& view) {
              ComposeAt(view, -9, -3, Bitmap(2), kComposeCopy, 0);
              ComposeAt(view, -5, -4, Bitmap(1), kComposeTransparent, level);
            }));
  // Through the mask.
  ASSERT_EQ(fore.SetMask(3, 2), 0u);
  const std::uint32_t mask_level = fore.GetMaskLevel();
  EXPECT_EQ(Frame(), Expected([&](const ImageDescriptor& view) {
              ComposeAt(view, -9, -3, Bitmap(2), kComposeCopy, 0);
              MaskedTransfer(view, -5, -4, Bitmap(1), Bitmap(3), 2, level, mask_level, true);
            }));
  // Over white, not covering the screen from its scroll: the screen is filled first.
  ASSERT_EQ(fore.SetMask(-1, 0), 0u);
  // A scroll of -3 puts the image at x 3 and leaves columns 0 to 2 bare, which is why white has to
  // be filled in here.
  ASSERT_EQ(fore.SetLayers(-3, 0, 1, 0, 0, 0x7001), 0u);
  EXPECT_EQ(Frame(), Expected([&](const ImageDescriptor& view) {
              FillImageRect(view, nullptr, 0xFFFFFF);
              ComposeAt(view, 3, 0, Bitmap(1), kComposeTransparent, level);
            }));
  // Covering it: no fill (the white already there stays under the half-transparent image), op 192
  // at a non-zero level.
  ASSERT_EQ(fore.SetLayers(2, 2, 1, 0, 0, 0x7001), 0u);
  // The background adds no fill in this case, so the white under the image must come from the
  // screen itself. The fill in the expected picture stands for this call.
  FillTexture(0x00FFFFFF);
  EXPECT_EQ(Frame(), Expected([&](const ImageDescriptor& view) {
              FillImageRect(view, nullptr, 0xFFFFFF);
              ComposeAt(view, -2, -2, Bitmap(1), kComposeFadeBlackAlt, level);
            }));
  // A script may scroll to the extremes: the image is simply off the screen.
  ASSERT_EQ(fore.SetLayers(INT32_MIN, INT32_MIN, 1, 0, 0, 0x7000), 0u);
  // Placing a picture negates its scroll, and the negative of INT32_MIN does not fit in 32 bits,
  // so these values test that step too.
  EXPECT_TRUE(AllBlack(Frame()));
  // A replaced image draws black.
  ASSERT_EQ(fore.SetLayers(0, 0, 1, 0, 0, -1), 0u);
  // The new bitmap is opaque green, so drawing it by mistake could not pass for black.
  MakeBitmap(1, 80, 60, kPixel32, [](int, int) { return 0xFF00FF00u; });
  EXPECT_TRUE(AllBlack(Frame()));
}

TEST_F(BackgroundKindsTest, LayersDrawInOrderOverBlack) {
  MakeBitmap(1, 30, 20, kPixel32, [](int x, int y) { return Pattern(x, y, 8) | 0xC0000000u; });
  MakeBitmap(2, 40, 30, kPixel24, [](int x, int y) { return Pattern(x, y, 9); });
  auto& layers = Select<CDspObjBackML>(kBackgroundLayers);
  EXPECT_EQ(layers.SelectLayer(8), kLayerRefused);
  EXPECT_EQ(layers.SetLayerBitmap(8, 1, 0, 0), kLayerRefused);
  EXPECT_EQ(layers.SetLayerLevel(9, 0), kLayerRefused);
  EXPECT_EQ(layers.SetLayerBitmap(1, 9, 0, 0), kLayerBitmapEmpty);
  EXPECT_EQ(layers.SetLayerTransform(1, 0, 0, 0x10000, 0), kLayerZeroScale);
  EXPECT_TRUE(AllBlack(Frame()));  // no layer: the draw fails

  // Only layer 1: drawn over black.
  ASSERT_EQ(layers.SetLayerBitmap(1, 1, 15 << 16, 10 << 16), 0u);
  // Angle 25, scales 1.25 and 0.75, and the last 1 turns interpolation on. The same numbers appear
  // in layer1, and the two must be changed together.
  ASSERT_EQ(layers.SetLayerTransform(1, 25 << 16, 0x14000, 0xC000, 1), 0u);
  ASSERT_EQ(layers.SetLayerPosition(1, 30 << 16, 22 << 16), 0u);
  ASSERT_EQ(layers.SetLayerVisible(1, 1), 0u);
  ASSERT_EQ(layers.SetLayerLevel(1, 40), 0u);
  auto layer1 = [&](const ImageDescriptor& view) {
    AffineBlitOver(view, 30 << 16, 22 << 16, Bitmap(1), 15 << 16, 10 << 16, 25 << 16, 0x14000,
                   0xC000, 40, true, false);
  };
  const std::vector<std::uint32_t> only_layer1 = Expected(layer1);
  // Guards the comparison below, which would also hold if the kernel and the layer both drew
  // nothing.
  EXPECT_FALSE(AllBlack(only_layer1));
  EXPECT_EQ(Frame(), only_layer1);

  // Layer 2 whose scale and scale delta sum to 0 is not drawn.
  ASSERT_EQ(layers.SetLayerBitmap(2, 2, 0, 0), 0u);
  ASSERT_EQ(layers.SetLayerTransform(2, 0, 0x10000, 0x10000, 0), 0u);
  ASSERT_EQ(layers.SetLayerVisible(2, 1), 0u);
  ASSERT_EQ(layers.SelectLayer(2), 0u);
  // Property 130 sets the scale delta of the layer chosen by SelectLayer. The curve works on the
  // reciprocal of scale plus delta, which does not exist for a sum of 0.
  EXPECT_EQ(layers.SetProperty(130, static_cast<std::uint32_t>(-0x10000), 0), kPropertyDone);
  layers.SetTransformParam(0, 128);
  EXPECT_EQ(Frame(), only_layer1);

  // Layer 0 beneath, and layer 2 with another operation through a layer image.
  ASSERT_EQ(layers.SetProperty(130, 0x8000, 0x8000), kPropertyDone);  // 1.0 to 1.5
  ASSERT_EQ(layers.SetLayerOp(2, kComposeAdd), 0u);
  ASSERT_EQ(layers.SetLayerLevel(2, 10), 0u);
  // Layer 0 is set up last but drawn first, since the order goes by layer number. It is turned
  // about the middle of its 40 x 30 bitmap at scale 2.0.
  ASSERT_EQ(layers.SetLayerBitmap(0, 2, 20 << 16, 15 << 16), 0u);
  ASSERT_EQ(layers.SetLayerTransform(0, 0, 0x20000, 0x20000, 0), 0u);
  ASSERT_EQ(layers.SetLayerPosition(0, 32 << 16, 24 << 16), 0u);
  ASSERT_EQ(layers.SetLayerVisible(0, 1), 0u);
  // Half way the scale curve (curve 0) is linear: the reciprocal runs from 1 to 2/3.
  const auto half = static_cast<std::uint32_t>(65536.0 / ((65536.0 / 98304 - 1.0) * 0.5 + 1.0));
  // Scale 1.5 has the reciprocal 2/3, half way from 1 that is 5/6, and so half is 78643, a scale
  // of about 1.2 and not 1.25. Layer 2 is first drawn alone into a 32-bit image and then added to
  // the screen at level 10.
  EXPECT_EQ(Frame(), Expected([&](const ImageDescriptor& view) {
              AffineBlit(view, 32 << 16, 24 << 16, Bitmap(2), 20 << 16, 15 << 16, 0, 0x20000,
                         0x20000, 0, false, false);
              layer1(view);
              ImageDescriptor layer;
              AllocImage(&layer, kScreenWidth, kScreenHeight, kPixel32);
              AffineBlit(layer, 0, 0, Bitmap(2), 0, 0, 0, half, half, 0, false, false);
              ComposeBitmap(view, layer, kComposeAdd, 10, false);
              FreeImage(&layer);
            }));
  // The level slots address the current layer.
  layers.SetEffectLevel(77);
  // Layer 2 is still the selected one, so the object's level replaces the 10 set for that layer.
  EXPECT_EQ(layers.GetLayer(2)->level, 77u);
  EXPECT_EQ(layers.GetEffectLevel(), 77u);
}

TEST_F(BackgroundKindsTest, RippleEqualsTheDistanceMapWarp) {
  MakePicture(1, 3);
  MakeBitmap(2, 8, 8, kPixel32, [](int, int) { return 0; });
  MakeDistanceMap(3, kScreenWidth, kScreenHeight);
  // Fills wave slot 2, which SetRipple needs. Slot 5 is left empty for the refusal below.
  ASSERT_EQ(GenerateWaveTable(2, 4, 3000, 1, 4), 0u);
  auto& ripple = Select<CDspObjBackRPL>(kBackgroundRipple);
  EXPECT_EQ(ripple.SetBitmap(9), 0x80000001u);
  EXPECT_EQ(ripple.SetBitmap(2), 0x80000002u);
  ASSERT_EQ(ripple.SetBitmap(1), 0u);
  EXPECT_EQ(ripple.SetRipple(9, 3, 2, 256), 0x80000003u);
  EXPECT_EQ(ripple.SetRipple(1, 3, 2, 256), 0x80000004u);
  EXPECT_EQ(ripple.SetRipple(3, 0, 2, 256), 0x80000005u);
  EXPECT_EQ(ripple.SetRipple(3, 3, 5, 256), 0x80000006u);  // an empty slot
  EXPECT_EQ(ripple.SetRipple(3, 1000, 2, 256), 0x80000007u);
  ASSERT_EQ(ripple.SetRipple(3, 3, 2, 200), 0u);
  // The last argument of SetRipple becomes the object's effect level.
  EXPECT_EQ(ripple.GetEffectLevel(), 200u);
  EXPECT_EQ(ripple.SetProperty(255, 1, 0), kPropertyDone);
  // Reads the wave table afresh for each start and level, so the expected warp does not rely on
  // the offsets the object holds. The buffer's 12 entries match the count that GetOffsets reports.
  auto expected = [&](std::int32_t start, std::int32_t level) {
    std::vector<std::uint32_t> offsets(12);
    EXPECT_EQ(ReadWaveOffsets(offsets.data(), 2, start, level, 3), 0u);
    return Expected([&](const ImageDescriptor& view) {
      DisplaceThroughDistanceMap(view, Bitmap(1), Bitmap(1), Bitmap(3), offsets.data(), 12, true);
    });
  };
  EXPECT_EQ(ripple.GetOffsets().size(), 12u);
  EXPECT_EQ(Frame(), expected(0, 200));
  // The level reads the offsets again; a start moves the window; above 256 keeps the level.
  ripple.SetEffectLevel(90);
  EXPECT_EQ(Frame(), expected(0, 90));
  // Start 1 is taken over while 300 is ignored, so the next frame changes through the window alone
  // and the level stays at 90.
  EXPECT_EQ(ripple.SetProperty(256, 1, 300), kPropertyDone);
  EXPECT_EQ(ripple.GetEffectLevel(), 90u);
  EXPECT_EQ(Frame(), expected(1, 90));
  // A replaced map draws black.
  ASSERT_EQ(graphics_.CreateBitmap(3, kW, kH, kPixelVectorDistance), 1u);
  EXPECT_TRUE(AllBlack(Frame()));
}

}  // namespace
}  // namespace kve

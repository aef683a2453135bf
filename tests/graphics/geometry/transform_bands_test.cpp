// The band-capable transforms give the same bytes split over pools of 1, 2 and 8 workers as on
// the calling thread alone: rotations, non-integral scales and anchors, perspective quads,
// bicubic rows and the vector warp, whose bands read the whole source.
#include <gtest/gtest.h>

#include <functional>

#include "foundation/threads/worker_pool.h"
#include "graphics/geometry/affine_blit.h"
#include "graphics/geometry/quad_spans.h"
#include "graphics/image_library.h"
#include "graphics/resampling/bicubic_stretch.h"
#include "graphics/warps/displacement_warps.h"
#include "tests/graphics/image_test_support.h"

namespace kve {
namespace {

using testing_images::RandomImage;
using testing_images::TestImage;

using BandedRun = std::function<void(const ImageDescriptor& destination, bool parallel)>;

// One entry is drawn onto equal copies of one start image: once with parallel false for the
// reference bytes, then with parallel true under each pool.
struct BandedCase {
  const char* name;
  std::uint32_t destination_format;
  BandedRun run;
};

// A quad about the middle of a 97 x 61 destination and an 83 x 71 source.
QuadTransform Centred() {
  // Positions and anchors are 16.16 fixed point: 0x300000 is 48.0 and 0x1E8000 is 30.5, while the
  // source anchor is (41.0, 35.0). The quad cases add their own angles and distance to the
  // returned copy.
  QuadTransform t;
  t.position_x = 0x300000;
  t.position_y = 0x1E8000;
  t.anchor_x = 0x290000;
  t.anchor_y = 0x230000;
  return t;
}

// The sprite path: the span table built, then drawn with a line shift and an x offset.
void DrawThroughTable(const ImageDescriptor& d, const ImageDescriptor& source,
                      const QuadTransform& t, std::int32_t line_shift, std::int32_t x_offset,
                      std::uint32_t op, std::uint32_t level, bool parallel) {
  Quad quad;
  Transform3DQuad(&quad, source, t);
  std::vector<QuadSpan> table;
  std::int32_t first = 0;
  // A fatal assertion leaves only this helper, not the test: on failure the destination stays
  // undrawn and the loop over the cases goes on.
  ASSERT_EQ(BuildQuadSpans(&table, &first, nullptr, quad, d.height), 1u);
  // first is the destination row of the table's first span, so adding line_shift moves the whole
  // quad down, or up when negative, without building the table again.
  DrawQuadSpans(d, source, table.data(), static_cast<std::uint32_t>(table.size()),
                first + line_shift, x_offset, op, level, parallel);
}

TEST(TransformBandsTest, SameBytesOnEveryPool) {
  BuildImageTables();
  std::mt19937 random(29);
  const TestImage source32 = RandomImage(83, 71, kPixel32, &random);
  const TestImage source24 = RandomImage(83, 71, kPixel24, &random);
  TestImage map(97, 61, kPixelVector);
  // With both bytes below 64, a 16-bit component is at most 0x3F3F = 16191, so it never reads as
  // negative.
  for (auto& byte : map.bytes) byte = static_cast<std::uint8_t>(random() % 64);
  const TestImage second = map;
  const BandedCase cases[] = {
      {"affine nearest", kPixel32,
       [&](auto& d, bool parallel) {
         AffineBlit(d, 0x301234, 0x1F8000, source32.view, 0x290000, 0x238765, 0x1D2345, 0x14CCD,
                    0x11234, 0, false, parallel);
       }},
      {"affine bilinear darkened", kPixel32,
       [&](auto& d, bool parallel) {
         // The destination anchor, about -5.07, lies left of the image, and the source anchor
         // 0x10001 is one 65536th past a whole pixel.
         AffineBlit(d, -0x51234, 0x7FFF, source32.view, 0x10001, 0x3, -0x3C0000, 0x9999, 0x1A000,
                    77, true, parallel);
       }},
      {"affine converting", kPixel32,
       [&](auto& d, bool parallel) {
         // The angle is 90.0 plus one 65536th, just off a right angle, at scale 1.0. The 24-bit
         // source goes onto a 32-bit destination.
         AffineBlit(d, 0x300000, 0x1E0000, source24.view, 0x290000, 0x230000, 0x5A0001, 0x10000,
                    0x10000, 10, true, parallel);
       }},
      {"affine over alpha", kPixel24,
       [&](auto& d, bool parallel) {
         AffineBlitOver(d, 0x301234, 0x1F8000, source32.view, 0x290000, 0x238765, 0x2D0000, 0x13333,
                        0x13333, 40, true, parallel);
       }},
      {"affine over cross-fade", kPixel24,
       [&](auto& d, bool parallel) {
         AffineBlitOver(d, 0x301234, 0x1F8000, source24.view, 0x290000, 0x238765, -0x2D0000, 0xE000,
                        0x13333, 200, false, parallel);
       }},
      {"quad copy", kPixel32,
       [&](auto& d, bool parallel) {
         QuadTransform t = Centred();
         t.scale_x = 0x9000;
         t.scale_y = 0xA123;
         t.translate_z = 0x1A0000;
         t.pitch = 0x1E0000;
         t.heading = -0x140000;
         t.bank = 0x2A0000;
         t.order = 3;
         t.distance = 150;
         // Op 0 goes onto a destination of the source's own format; the x offset of 3 shifts each
         // span right after the table is built.
         DrawThroughTable(d, source32.view, t, 0, 3, 0, 0, parallel);
       }},
      {"quad alpha", kPixel24,
       [&](auto& d, bool parallel) {
         QuadTransform t = Centred();
         t.translate_z = -0x200000;
         t.heading = 0x280000;
         t.distance = 90;
         // The table placed four lines higher and two columns left.
         DrawThroughTable(d, source32.view, t, -4, -2, 1, 30, parallel);
       }},
      {"bicubic", kPixel32,
       [&](auto& d, bool parallel) {
         // The factors enlarge across (1.37) and shrink down (0.61), so one run covers both
         // directions.
         BicubicStretch(d, 48.3f, 30.1f, source32.view, 41.7f, 35.2f, 1.37f, 0.61f, parallel);
       }},
      {"vector warp morph", kPixel24,
       [&](auto& d, bool parallel) {
         (void)parallel;
         // The call takes no parallel flag. The reference run happens while this test has no pool
         // installed, so the installed pool is the only difference between the runs.
         DisplaceThroughVectorMaps(d, source24.view, map.view, &second.view, 100, true);
       }},
      {"vector warp", kPixel32,
       [&](auto& d, bool parallel) {
         (void)parallel;
         DisplaceThroughVectorMaps(d, source32.view, map.view, nullptr, 256, false);
       }},
  };
  for (const BandedCase& c : cases) {
    // Random start bytes matter because the transforms may leave pixels untouched: a band that
    // wrote too much or too little would show against them. The height 61 divides evenly by
    // neither 2 nor 8.
    const TestImage start = RandomImage(97, 61, c.destination_format, &random);
    TestImage alone = start;
    c.run(alone.view, false);
    for (std::uint32_t workers : {1u, 2u, 8u}) {
      DCDstrbtdPrcssng pool(workers);
      // Installed only around the banded run, so the next case's reference run again works without
      // a pool.
      SetImageJobPool(&pool);
      TestImage banded = start;
      c.run(banded.view, true);
      // The pool is local to this loop pass and must be taken out before it is destroyed, or the
      // registered pointer would outlive it.
      SetImageJobPool(nullptr);
      EXPECT_EQ(banded.bytes, alone.bytes) << c.name << " on " << workers << " workers";
    }
  }
}

// A frame blitted part by part (any cut, a part's anchor relative to itself) gives the bytes of
// one blit of the whole frame, for both blits.
TEST(TransformBandsTest, PartsOfAFrameEqualTheWholeFrame) {
  BuildImageTables();
  std::mt19937 random(31);
  const TestImage source = RandomImage(83, 71, kPixel32, &random);
  const TestImage start = RandomImage(97, 61, kPixel24, &random);
  // The anchor is (47.5, 30.25), so the parts' shifted anchors keep the fractions of the whole
  // frame's.
  const std::int32_t anchor_x = 0x2F8000, anchor_y = 0x1E4000;
  for (const bool over : {false, true}) {
    const TestImage base = over ? start : RandomImage(97, 61, kPixel32, &random);
    auto blit = [&](const ImageDescriptor& d, std::int32_t left, std::int32_t top) {
      // Subtracting whole pixels keeps the anchor on the same point of the frame. For the part at
      // (41, 34) it becomes (6.5, -3.75); an anchor outside the part is allowed.
      const std::int32_t x = anchor_x - (left << 16), y = anchor_y - (top << 16);
      if (over) {
        AffineBlitOverPart(d, left, top, x, y, source.view, 0x290000, 0x230000, 37 << 16, 0x14C00,
                           0xB300, 40, true, false);
      } else {
        AffineBlitPart(d, left, top, x, y, source.view, 0x290000, 0x230000, 37 << 16, 0x14C00,
                       0xB300, 0, true, false);
      }
    };
    TestImage whole = base;
    blit(whole.view, 0, 0);
    TestImage parts = base;
    // Edges are inclusive, and the parts tile the frame without gap or overlap: 97 x 7 + 41 x 54 +
    // 56 x 27 + 56 x 27 = 5917 = 97 x 61. An overlap would blend twice in the over case.
    for (const PixelRect& part : {PixelRect{0, 0, 96, 6}, PixelRect{0, 7, 40, 60},
                                  PixelRect{41, 7, 96, 33}, PixelRect{41, 34, 96, 60}}) {
      // Clipping narrows this copy, which still points into the pixels of parts; the full view
      // stays intact for the next part.
      ImageDescriptor d = parts.view;
      ASSERT_EQ(ClipDescriptorToRect(&d, part), 1u);
      blit(d, part.left, part.top);
    }
    EXPECT_EQ(parts.bytes, whole.bytes) << (over ? "over" : "replace");
  }
}

}  // namespace
}  // namespace kve

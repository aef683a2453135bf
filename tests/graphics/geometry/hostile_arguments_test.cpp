// Oversized and hostile arguments: every transform stays inside its images and defined for
// them (the suite runs under the address and undefined-behaviour sanitizers), and draws what
// the rules give.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "graphics/geometry/affine_blit.h"
#include "graphics/geometry/quad_spans.h"
#include "graphics/image_library.h"
#include "graphics/resampling/bicubic_stretch.h"
#include "graphics/resampling/centred_stretch.h"
#include "graphics/warps/displacement_warps.h"
#include "tests/graphics/image_test_support.h"

namespace kve {
namespace {

using testing_images::RandomImage;
using testing_images::TestImage;

// As 16.16 values these are just under 32768 and exactly -32768, the ends of what an anchor or an
// angle can hold.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// The fixed seed makes a failure repeatable. Few results are compared here: reads outside an image
// are left to the sanitizers, and writes outside the rows to the padding check.
TEST(HostileArgumentsTest, AffineExtremes) {
  std::mt19937 random(1);
  const TestImage source = RandomImage(40, 30, kPixel32, &random);
  const TestImage wide = RandomImage(40000, 1, kPixel32, &random);
  for (bool bilinear : {false, true}) {
    TestImage destination(33, 17, kPixel32);
    // The smallest scale, anchors at the 16.16 limits, any angle.
    for (std::uint32_t scale : {1u, 0xFFFFFFFFu}) {
      for (std::int32_t anchor : {kMax, kMin, 0}) {
        // ~anchor gives the opposite extreme without overflow: ~kMax is kMin and ~kMin is kMax,
        // whereas -kMin does not fit in 32 bits. For 0 it gives -1, a 65536th of a pixel below
        // zero.
        EXPECT_EQ(AffineBlit(destination.view, anchor, ~anchor, source.view, ~anchor, anchor, kMin,
                             scale, 0x10000, 0, bilinear, false),
                  0u);
        AffineBlitOver(destination.view, anchor, anchor, source.view, anchor, anchor, kMax, scale,
                       scale, 100, bilinear, false);
      }
    }
    // A 40000-pixel source row: columns past 32767 cannot be reached, nothing is read past it.
    AffineBlit(destination.view, 0, 0, wide.view, 39990 << 16, 0, 0, 0x10000, 0x10000, 0, bilinear,
               false);
    // The anchor is column 32767, so at unit scale the right end of the 33-pixel row maps to about
    // column 32799, more than signed 16.16 can hold. The angle of 1/256 degree keeps the call off
    // the exact-copy shortcut.
    AffineBlit(destination.view, 0, 0, wide.view, 0x7FFF0000, 0, 0x100, 0x10000, 0x10000, 0,
               bilinear, false);
    EXPECT_TRUE(destination.PaddingIntact());
  }
  TestImage destination(33, 17, kPixel32);
  EXPECT_EQ(StretchImageRange(destination.view, source.view, kMax, kMin, kMax, kMax, 1, 1), 0u);
  // An angle of kMax is almost 32768 degrees, which is 91 whole turns and about 8 degrees.
  EXPECT_EQ(RotateZoomAboutCentre(destination.view, wide.view, 1, kMax), 0u);
}

TEST(HostileArgumentsTest, QuadExtremes) {
  std::mt19937 random(2);
  const TestImage source = RandomImage(20, 10, kPixel32, &random);
  TestImage destination(40, 30, kPixel32);
  // The distance is in whole units but z is 16.16, so -100 with 100 << 16 adds up to exactly 0,
  // the case that has no span table.
  for (std::int32_t distance : {-100, -1, 1, kMax, kMin}) {
    for (std::int32_t z : {-100 << 16, 100 << 16, kMax, kMin}) {
      QuadTransform t;
      t.position_x = kMax;
      t.position_y = kMin;
      t.scale_x = 0xFFFFFFFF;
      t.scale_y = 1;
      t.translate_z = z;
      t.heading = 0x1000000;
      t.distance = distance;
      DrawQuad3D(destination.view, source.view, t, 0, 0);
      // Back inside the 40 x 30 destination, so that the extreme scales, which t still carries,
      // are tried on a quad anchored within the image.
      t.position_x = 10 << 16;
      t.position_y = 10 << 16;
      DrawQuad3D(destination.view, source.view, t, 1, 0);
      t.scale_y = 0xFFFFFFFF;
      DrawQuad3D(destination.view, source.view, t, 0, 0);
    }
  }
  EXPECT_TRUE(destination.PaddingIntact());
  // Lines far outside the destination in both directions and offsets at the limits.
  const QuadSpan spans[3] = {{kMin, kMax, 1, 0, 0, 0, 0, 0},
                             {0, 5, 0, std::numeric_limits<float>::quiet_NaN(), 1e30f, 1, 1, 1},
                             {kMax, kMin, 0, 0, 0, 0, 0, 0}};
  DrawQuadSpans(destination.view, source.view, spans, 3, kMin, kMax, 0, 0, false);
  DrawQuadSpans(destination.view, source.view, spans, 3, 28, kMin, 0, 0, false);
  DrawQuadSpans(destination.view, source.view, spans, 3, 1, 0, 0, 0, false);
  EXPECT_TRUE(destination.PaddingIntact());
}

TEST(HostileArgumentsTest, StretchesAndWarps) {
  BuildWeightTable();
  std::mt19937 random(3);
  const TestImage source = RandomImage(7, 5, kPixel32, &random);
  const TestImage wide = RandomImage(40000, 1, kPixel32, &random);
  TestImage destination(31, 23, kPixel32);
  const float huge = std::numeric_limits<float>::max();
  const float inf = std::numeric_limits<float>::infinity();
  for (float centre : {0.0f, huge, -huge, inf}) {
    BicubicStretch(destination.view, centre, -centre, source.view, -centre, centre, 1e-30f, huge,
                   false);
    BicubicStretch(destination.view, 3, 3, wide.view, centre, 0, 0.001f, 1, false);
  }
  for (std::uint32_t rate : {0xFFu, 0x100u, 0x7FFFu, 0xFFFFFFFFu}) {
    // The second rate runs opposite to the first, and reaches 0 when the first is 0xFFFFFFFF.
    StretchCentredFiltered(destination.view, source.view, rate, 0xFFFFFFFFu - rate);
    StretchCentredFiltered(destination.view, wide.view, rate, rate);
    StretchCentredPoint(destination.view, wide.view, rate, 0xFFFFFFFFu);
  }
  EXPECT_TRUE(destination.PaddingIntact());
  // Distance maps with indices past the table and extreme vectors.
  TestImage map(31, 23, kPixelVectorDistance);
  for (auto& byte : map.bytes) byte = static_cast<std::uint8_t>(random());
  const std::uint32_t factors[2] = {0x7FFF8000u, 0x80007FFFu};
  for (std::uint32_t setting : {0u, 1u}) {
    SetImageOpParameter(kDisplacementParameter, setting);
    for (bool interpolate : {false, true}) {
      const TestImage big = RandomImage(31, 23, kPixel32, &random);
      EXPECT_EQ(DisplaceThroughDistanceMap(destination.view, big.view, big.view, map.view, factors,
                                           2, interpolate),
                0u);
    }
  }
  // The setting outlives the calls that use it, so it is put back for later tests. The EXPECT
  // checks above do not return on failure, so this line is still reached.
  SetImageOpParameter(kDisplacementParameter, 0);
  EXPECT_TRUE(destination.PaddingIntact());
}

}  // namespace
}  // namespace kve

// The 3-D quads: the projection of the corners (orders, perspective), the scan conversion's
// snapping, apex and bounds rules, and the three span kernels with their clearing, blending and
// offsets.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/geometry/quad_spans.h"
#include "graphics/geometry/quad_transform.h"
#include "tests/graphics/geometry/numbered_image.h"

namespace kve {
namespace {

using testing_images::Numbered;
using testing_images::NumberedImage;
using testing_images::TestImage;

constexpr std::int32_t kOne = 0x10000;
constexpr std::int32_t kQuarterTurn = 0x5A0000;

QuadTransform Placed(std::int32_t x, std::int32_t y) {
  QuadTransform t;
  t.position_x = x * kOne;
  t.position_y = y * kOne;
  return t;
}

Quad Project(const ImageDescriptor& source, const QuadTransform& t) {
  Quad quad;
  Transform3DQuad(&quad, source, t);
  return quad;
}

void ExpectSameQuad(const Quad& a, const Quad& b, bool same) {
  bool equal = true;
  for (int i = 0; i < 4; ++i) {
    equal = equal && a.corner[i].x == b.corner[i].x && a.corner[i].y == b.corner[i].y &&
            a.corner[i].w == b.corner[i].w;
  }
  EXPECT_EQ(equal, same);
}

TEST(QuadTest, RotationOrdersRepeatEverySix) {
  const TestImage source = NumberedImage(11, 7);
  QuadTransform t = Placed(20, 20);
  t.pitch = kQuarterTurn;
  t.heading = kQuarterTurn;
  t.bank = 0x100000;
  t.distance = 300;
  t.order = 0;
  const Quad phb = Project(source.view, t);
  t.order = 6;
  ExpectSameQuad(phb, Project(source.view, t), true);
  t.order = 2;
  ExpectSameQuad(phb, Project(source.view, t), false);
}

TEST(QuadTest, PerspectiveScalesLinearlyWithDepth) {
  const TestImage source = NumberedImage(11, 5);
  QuadTransform t = Placed(50, 40);
  Quad flat = Project(source.view, t);
  for (const QuadCorner& c : flat.corner) EXPECT_EQ(c.w, 1.0f);
  EXPECT_EQ(flat.corner[2].x, 60.0f);
  t.distance = 100;
  t.translate_z = -100 * kOne;  // as near as the distance: twice the size
  Quad near = Project(source.view, t);
  EXPECT_EQ(near.corner[2].x, 50.0f + 2 * 10);
  EXPECT_EQ(near.corner[2].y, 40.0f + 2 * 4);
  EXPECT_EQ(near.corner[2].uw, 20.0f);
  t.translate_z = 100 * kOne;  // as far as the distance: half the size
  Quad far = Project(source.view, t);
  EXPECT_EQ(far.corner[2].x, 50.0f + 10 / 2.0f);
  EXPECT_EQ(far.corner[0].w, 0.5f);
}

TEST(QuadTest, CornersWithinAToleranceOfALineSnapToIt) {
  Quad quad;
  const float ys[4] = {9.99995f, 14.0f, 14.0f, 9.99995f};
  const float xs[4] = {2.0f, 2.0f, 8.0f, 8.0f};
  for (int i = 0; i < 4; ++i) quad.corner[i] = {xs[i], ys[i], 1, 0, 0};
  std::vector<QuadSpan> table;
  std::int32_t first = -1;
  PixelRect bounds;
  ASSERT_EQ(BuildQuadSpans(&table, &first, &bounds, quad, 100), 1u);
  EXPECT_EQ(first, 10);
  EXPECT_EQ(bounds.top, 10);
  EXPECT_EQ(bounds.bottom, 14);
  EXPECT_EQ(table.size(), 5u);
  // No height, no width, wholly above: no table.
  for (int i = 0; i < 4; ++i) quad.corner[i].y = 5.00001f;
  EXPECT_EQ(BuildQuadSpans(&table, &first, nullptr, quad, 100), 0u);
  for (int i = 0; i < 4; ++i) quad.corner[i] = {xs[i], ys[i] - 30, 1, 0, 0};
  EXPECT_EQ(BuildQuadSpans(&table, &first, nullptr, quad, 100), 0u);
  // Wholly below: a table of no lines.
  for (int i = 0; i < 4; ++i) quad.corner[i] = {xs[i], ys[i] + 200, 1, 0, 0};
  ASSERT_EQ(BuildQuadSpans(&table, &first, nullptr, quad, 100), 1u);
  EXPECT_TRUE(table.empty());
}

TEST(QuadTest, SharpApexStillDrawsItsTopLine) {
  // A diamond whose top corner sits exactly on line 10.
  Quad quad;
  const float xs[4] = {20, 10, 20, 30};
  const float ys[4] = {10, 20, 30, 20};
  for (int i = 0; i < 4; ++i) quad.corner[i] = {xs[i], ys[i], 1, xs[i], ys[i]};
  std::vector<QuadSpan> table;
  std::int32_t first = 0;
  ASSERT_EQ(BuildQuadSpans(&table, &first, nullptr, quad, 100), 1u);
  EXPECT_EQ(first, 10);
  EXPECT_LE(table[0].left, table[0].right);
  EXPECT_LE(table[0].left, 20);
  EXPECT_GE(table[0].right, 20);
}

TEST(QuadTest, CopyClearsOutsideAndFadesTheEdges) {
  const TestImage source = NumberedImage(5, 4);
  TestImage destination(16, 12, kPixel32);
  destination.Fill(0x77777777);
  DrawQuad3D(destination.view, source.view, Placed(5, 3), 0, 0);
  for (std::uint32_t y = 0; y < 12; ++y) {
    for (std::uint32_t x = 0; x < 16; ++x) {
      // The rectangle spans the corner pixel centres: columns 5..9, rows 3..6.
      const bool inside = x >= 5 && x <= 9 && y >= 3 && y <= 6;
      if (inside) {
        EXPECT_EQ(destination.Get(x, y), Numbered(x - 5, y - 3)) << x << "," << y;
      } else {
        EXPECT_EQ(destination.Get(x, y), 0u) << x << "," << y;
      }
    }
  }
  EXPECT_TRUE(destination.PaddingIntact());
  // A quad behind the viewer (d + z = 0) has no table: op 0 clears, op 1 leaves.
  QuadTransform behind = Placed(5, 3);
  behind.distance = -100;
  behind.translate_z = 100 * kOne;
  destination.Fill(0x77777777);
  DrawQuad3D(destination.view, source.view, behind, 1, 0);
  EXPECT_EQ(destination.Get(0, 0), 0x77777777u);
  DrawQuad3D(destination.view, source.view, behind, 0, 0);
  EXPECT_EQ(destination.Get(7, 4), 0u);
}

TEST(QuadTest, BlendKernelsByLevelAndAlpha) {
  const TestImage source24 = NumberedImage(6, 6, kPixel24);
  TestImage source32 = NumberedImage(6, 6, kPixel32);
  TestImage copy(12, 12, kPixel24);
  DrawQuad3D(copy.view, source24.view, Placed(3, 3), 0, 0);
  TestImage frame(12, 12, kPixel24);
  frame.Fill(0x00203040);
  const TestImage before = frame;
  // Level 256 keeps the destination; level 0 shows the sample (the copy's pixels).
  DrawQuad3D(frame.view, source24.view, Placed(3, 3), 1, 256);
  EXPECT_EQ(frame.bytes, before.bytes);
  DrawQuad3D(frame.view, source24.view, Placed(3, 3), 1, 0);
  EXPECT_EQ(frame.Get(5, 5), copy.Get(5, 5));
  EXPECT_EQ(frame.Get(0, 0), 0x00203040u);
  // A transparent 32-bit source leaves the destination.
  source32.Fill(0x00FFFFFF);
  frame = before;
  DrawQuad3D(frame.view, source32.view, Placed(3, 3), 1, 0);
  EXPECT_EQ(frame.bytes, before.bytes);
  // An opaque one at level 0 moves every byte by (2 (s - d) x 32640) >> 16.
  source32 = NumberedImage(6, 6, kPixel32);
  DrawQuad3D(frame.view, source32.view, Placed(3, 3), 1, 0);
  std::uint32_t expected = 0;
  for (int k = 0; k < 32; k += 8) {
    const int s = static_cast<int>((Numbered(2, 2) >> k) & 0xFF);
    const int d = static_cast<int>((0x00203040u >> k) & 0xFF);
    expected |= static_cast<std::uint32_t>(d + ((2 * (s - d) * 32640) >> 16)) << k;
  }
  EXPECT_EQ(frame.Get(5, 5), expected);
}

TEST(QuadTest, XOffsetMovesTheDrawingSideways) {
  const TestImage source = NumberedImage(7, 5);
  QuadTransform t = Placed(10, 2);
  t.bank = 0x1E0000;
  t.scale_x = 0x18000;
  Quad quad;
  Transform3DQuad(&quad, source.view, t);
  std::vector<QuadSpan> table;
  std::int32_t first = 0;
  ASSERT_EQ(BuildQuadSpans(&table, &first, nullptr, quad, 20), 1u);
  TestImage plain(30, 20, kPixel32);
  TestImage moved(30, 20, kPixel32);
  DrawQuadSpans(plain.view, source.view, table.data(), static_cast<std::uint32_t>(table.size()),
                first, 0, 0, 0, false);
  DrawQuadSpans(moved.view, source.view, table.data(), static_cast<std::uint32_t>(table.size()),
                first, 5, 0, 0, false);
  for (std::uint32_t y = 0; y < 20; ++y) {
    for (std::uint32_t x = 5; x < 30; ++x) {
      EXPECT_EQ(moved.Get(x, y), plain.Get(x - 5, y)) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace kve

namespace kve {
namespace {

TEST(QuadTest, PartlyLeftLinesStartAtColumnZeroAlongTheirGradients) {
  const TestImage source = NumberedImage(9, 4);
  TestImage destination(12, 8, kPixel32);
  // Placed at x = -3: destination column 0 shows source column 3.
  DrawQuad3D(destination.view, source.view, Placed(-3, 2), 0, 0);
  for (std::uint32_t x = 0; x < 6; ++x) EXPECT_EQ(destination.Get(x, 3), Numbered(x + 3, 1));
}

TEST(QuadTest, SliverKeepsTheGradientsOfTheLastWideLine) {
  // A triangle-like quad narrowing to a point: its last lines are below two pixels wide.
  Quad quad;
  const float xs[4] = {0, 10, 10.5f, 20};
  const float ys[4] = {0, 20, 20, 0};
  const float us[4] = {0, 0, 9, 9};
  const float vs[4] = {0, 9, 9, 0};
  for (int i = 0; i < 4; ++i) quad.corner[i] = {xs[i], ys[i], 1, us[i], vs[i]};
  std::vector<QuadSpan> table;
  std::int32_t first = 0;
  ASSERT_EQ(BuildQuadSpans(&table, &first, nullptr, quad, 40), 1u);
  ASSERT_EQ(first, 0);
  ASSERT_EQ(table.size(), 21u);
  // The edges are 20 - 0.975 y apart: line 18 is the last at least two pixels wide, so lines
  // 19 and 20 keep its steps, while every wider line has steps of its own.
  EXPECT_NE(table[17].duw, table[18].duw);
  EXPECT_EQ(table[19].duw, table[18].duw);
  EXPECT_EQ(table[20].duw, table[18].duw);
  EXPECT_EQ(table[19].dvw, table[18].dvw);
}

}  // namespace
}  // namespace kve

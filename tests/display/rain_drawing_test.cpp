// The rain screen's drawing pieces: the exact pixels of NCPainter32's lines in every direction
// and at every clip edge, and the same pixels as stepping every pixel of random lines; its clip
// and fill; and the cursor list's removals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "display/objects/rain/cursor_list.h"
#include "display/objects/rain/painter32.h"
#include "platform/system/random.h"

namespace kve {
namespace {

using Pixels = std::set<std::pair<int, int>>;

// Gives each test a zeroed 16 by 16 surface with a painter attached to it. A pixel counts as drawn
// when it is not 0, so the colours used must not be 0.
class PainterTest : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kSide = 16;
  static constexpr std::uint32_t kPen = 0x80123456;

  void SetUp() override {
    // One guard pixel at the end of each row.
    pixels_.assign((kSide + 1) * kSide, 0);
    // The pitch is 17 pixels, or 68 bytes, one pixel more than the width the painter is told.
    ASSERT_TRUE(painter_.Attach(Bytes(), kSide, kSide, (kSide + 1) * 4));
    painter_.SetPenColour(kPen);
  }
  std::uint8_t* Bytes() { return reinterpret_cast<std::uint8_t*>(pixels_.data()); }
  std::uint32_t At(int x, int y) const { return pixels_[y * (kSide + 1) + x]; }
  // x runs up to and including 16, the guard column, so a write past the end of a row turns up as
  // a pixel that no test expects.
  Pixels Drawn() const {
    Pixels drawn;
    for (int y = 0; y < static_cast<int>(kSide); ++y) {
      for (int x = 0; x <= static_cast<int>(kSide); ++x) {
        if (At(x, y) != 0) drawn.insert({x, y});
      }
    }
    return drawn;
  }

  std::vector<std::uint32_t> pixels_;
  NCPainter32 painter_;
};

TEST_F(PainterTest, LinesWriteTheirExactPixels) {
  struct Case {
    std::string name;
    std::int64_t x0, y0, x1, y1;
    Pixels pixels;
  };
  // Ends this far out ask for a line that is cut to the clip by calculation; stepping through two
  // billion pixels would take far too long.
  constexpr std::int64_t kFar = 1000000000;
  auto diagonal = [](int from, int to) {
    Pixels p;
    for (int i = from; i <= to; ++i) p.insert({i, i});
    return p;
  };
  Pixels row5;
  for (int x = 2; x <= 13; ++x) row5.insert({x, 5});
  // The clip is 2 to 13 on both axes, edges included. The minor coordinate starts at the pixel's
  // middle and is rounded down, so halves fall differently by direction. From (8, 8) to (12, 10)
  // the rows are 8.5, 9, 9.5, 10, 10.5, giving 8, 9, 9, 10, 10; going up to (12, 6) they are 8.5,
  // 8, 7.5, 7, 6.5, giving 8, 8, 7, 7, 6.
  const Case cases[] = {
      {"right, down", 8, 8, 12, 10, {{8, 8}, {9, 9}, {10, 9}, {11, 10}, {12, 10}}},
      {"right, up", 8, 8, 12, 6, {{8, 8}, {9, 8}, {10, 7}, {11, 7}, {12, 6}}},
      {"left, down", 8, 8, 4, 10, {{8, 8}, {7, 9}, {6, 9}, {5, 10}, {4, 10}}},
      {"left, up", 8, 8, 4, 6, {{8, 8}, {7, 8}, {6, 7}, {5, 7}, {4, 6}}},
      {"down, right", 8, 8, 10, 12, {{8, 8}, {9, 9}, {9, 10}, {10, 11}, {10, 12}}},
      {"down, left", 8, 8, 6, 12, {{8, 8}, {8, 9}, {7, 10}, {7, 11}, {6, 12}}},
      {"up, right", 8, 8, 10, 4, {{8, 8}, {9, 7}, {9, 6}, {10, 5}, {10, 4}}},
      {"up, left", 8, 8, 6, 4, {{8, 8}, {8, 7}, {7, 6}, {7, 5}, {6, 4}}},
      {"horizontal", 2, 3, 6, 3, {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}}},
      {"vertical", 5, 2, 5, 5, {{5, 2}, {5, 3}, {5, 4}, {5, 5}}},
      {"one pixel", 3, 3, 3, 3, {{3, 3}}},
      {"clipped at the left", 0, 5, 4, 5, {{2, 5}, {3, 5}, {4, 5}}},
      {"clipped at the right", 11, 5, 15, 5, {{11, 5}, {12, 5}, {13, 5}}},
      {"clipped at the top", 5, 0, 5, 3, {{5, 2}, {5, 3}}},
      {"clipped at the bottom", 5, 12, 5, 15, {{5, 12}, {5, 13}}},
      {"both ends beyond the left edge", 0, 3, 1, 9, {}},
      {"both ends beyond the bottom edge", 3, 14, 9, 15, {}},
      {"through two corners", 0, 0, 15, 15, diagonal(2, 13)},
      {"ends a billion pixels out", -kFar, 5, kFar, 5, row5},
      {"a far diagonal end", 5, 5, kFar + 5, kFar + 5, diagonal(5, 13)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::fill(pixels_.begin(), pixels_.end(), 0u);
    painter_.SetClipRect(nullptr, 2, 2, 13, 13);
    painter_.DrawLine(c.x0, c.y0, c.x1, c.y1);
    EXPECT_EQ(Drawn(), c.pixels);
    for (const auto& [x, y] : Drawn()) EXPECT_EQ(At(x, y), kPen);
  }
}

// A line as the painter defines it, one step of the major axis at a time from the first end,
// each pixel tested against the clip: the pixels it draws.
Pixels SteppedLine(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                   const PixelRect& clip) {
  // When both extents are equal, x is the major axis.
  const bool x_major = (x1 > x0 ? x1 - x0 : x0 - x1) >= (y1 > y0 ? y1 - y0 : y0 - y1);
  const std::int64_t a0 = x_major ? x0 : y0, a1 = x_major ? x1 : y1;
  const std::int64_t b0 = x_major ? y0 : x0, b1 = x_major ? y1 : x1;
  const std::int64_t extent = a1 > a0 ? a1 - a0 : a0 - a1;
  // The slope has 12 fraction bits and is cut towards zero. A line of one point has extent 0 and
  // must not divide by it.
  const std::int64_t slope = extent == 0 ? 0 : (b1 - b0) * 4096 / extent;
  Pixels pixels;
  for (std::int64_t i = 0; i <= extent; ++i) {
    const std::int64_t a = a0 + (a1 >= a0 ? i : -i);
    // 2048 is half a pixel in 12 fraction bits. The shift rounds down for negative coordinates
    // too. With 3 across and 1 down the slope is 1365, and the last step gives (2048 + 4095) >> 12
    // = 1, so the end is still reached.
    const std::int64_t b = ((b0 << 12) + 2048 + i * slope) >> 12;
    const std::int64_t x = x_major ? a : b, y = x_major ? b : a;
    if (x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom)
      pixels.insert({static_cast<int>(x), static_cast<int>(y)});
  }
  return pixels;
}

// The seed is fixed, so a failing line comes back on every run. Ends range from -12 to 27 and so
// lie inside the surface and beyond each of its sides.
TEST_F(PainterTest, LinesDrawWhatSteppingEveryPixelDraws) {
  platform::RandomSequence random(11);
  auto below = [&](int n) { return random.Next() % n; };
  auto coordinate = [&] { return std::int64_t{below(40)} - 12; };
  for (int n = 0; n < 3000; ++n) {
    std::int64_t x0 = coordinate(), y0 = coordinate(), x1 = coordinate(), y1 = coordinate();
    if (n % 5 == 0) x1 = x0;               // vertical
    if (n % 7 == 0) y1 = y0;               // horizontal
    // The special cases can overlap: at n = 35 both ends become equal and the line is a single
    // point, while at n = 55 the diagonal replaces the vertical.
    if (n % 11 == 0) x1 = x0 + (y1 - y0);  // diagonal
    const std::int32_t left = below(12), top = below(12);
    const std::int32_t right = left + below(16), bottom = top + below(16);
    SCOPED_TRACE(testing::Message()
                 << "(" << x0 << ", " << y0 << ") to (" << x1 << ", " << y1 << ") in " << left
                 << ", " << top << ", " << right << ", " << bottom);
    std::fill(pixels_.begin(), pixels_.end(), 0u);
    PixelRect clip;
    // The first call sets the clip, and the second hands back through clip what the first one
    // left. The stepped line is thus tested against the rectangle as the painter cut it to the
    // surface, not as it was asked for.
    painter_.SetClipRect(nullptr, left, top, right, bottom);
    painter_.SetClipRect(&clip, left, top, right, bottom);
    painter_.DrawLine(x0, y0, x1, y1);
    ASSERT_EQ(Drawn(), SteppedLine(x0, y0, x1, y1, clip));
  }
}

TEST_F(PainterTest, ClipIsKeptInsideTheSurfaceAndFilled) {
  PixelRect old;
  // old receives the clip in force before the call, which Attach had set to the whole surface. The
  // new one is cut to columns 0 to 15 and rows 0 to 3.
  painter_.SetClipRect(&old, -5, -1, 40, 3);
  EXPECT_EQ(old.right, 15);
  EXPECT_EQ(old.bottom, 15);
  painter_.SetFillColour(0xFF010203);
  painter_.FillClip();
  Pixels expected;
  for (int y = 0; y <= 3; ++y) {
    for (int x = 0; x < 16; ++x) expected.insert({x, y});
  }
  EXPECT_EQ(Drawn(), expected);
  EXPECT_EQ(At(0, 0), 0xFF010203u);
  EXPECT_EQ(painter_.GetWidth(), 16u);
  EXPECT_EQ(painter_.GetHeight(), 16u);
}

TEST_F(PainterTest, RefusesSurfacesItCannotHold) {
  NCPainter32 painter;
  EXPECT_FALSE(painter.Attach(nullptr, 4, 4, 16));
  // Four pixels need 16 bytes, so a pitch of 15 is refused. The surface offered is the fixture's
  // own, so a painter that kept it in spite of the refusal would show up in Drawn.
  EXPECT_FALSE(painter.Attach(Bytes(), 4, 4, 15));  // rows shorter than four pixels
  painter.DrawLine(0, 0, 3, 3);                     // nothing attached: nothing drawn
  EXPECT_TRUE(Drawn().empty());
}

// RemoveCurrent returns the number of items left, or -1 when there is no current item. The cursor
// moves to the item after the removed one, which takes over its index, or to the new tail when
// there is none after it.
TEST(CursorListTest, RemovalsPlaceTheCursorAndCount) {
  int items[4] = {1, 2, 3, 4};
  struct Case {
    std::string name;
    int steps;  // MoveNext calls after MoveFirst
    std::vector<int> left;
    int cursor_item;  // 0: none
    std::int32_t cursor_index;
  };
  const Case cases[] = {
      {"head", 0, {2, 3, 4}, 2, 0},
      {"middle", 1, {1, 3, 4}, 3, 1},
      {"tail", 3, {1, 2, 3}, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NCCursorList<int> list;
    // The list keeps pointers to the items, which therefore have to outlive it. Each Append moves
    // the cursor to the new item, hence index 3 after four of them.
    for (int& item : items) list.Append(&item);
    EXPECT_EQ(list.cursor_index(), 3);
    list.MoveFirst();
    for (int i = 0; i < c.steps; ++i) list.MoveNext();
    EXPECT_EQ(list.RemoveCurrent(), 3);
    std::vector<int> left;
    // Walks from node to node without MoveNext, so the cursor that is checked next stays where the
    // removal put it.
    for (auto* node = list.head(); node != nullptr; node = NCCursorList<int>::NextNode(node))
      left.push_back(*node->item);
    EXPECT_EQ(left, c.left);
    ASSERT_NE(list.GetCurrent(), nullptr);
    EXPECT_EQ(*list.GetCurrent()->item, c.cursor_item);
    EXPECT_EQ(list.cursor_index(), c.cursor_index);
    EXPECT_EQ(list.count(), 3);
  }
  NCCursorList<int> only;
  EXPECT_EQ(only.RemoveCurrent(), -1);
  only.Append(&items[0]);
  EXPECT_EQ(only.MoveNext(), nullptr);  // the end keeps the cursor
  EXPECT_EQ(only.cursor_index(), 0);
  // Removing the last item leaves 0, and the cursor, the head and the tail must all be empty
  // again.
  EXPECT_EQ(only.RemoveCurrent(), 0);
  EXPECT_EQ(only.GetCurrent(), nullptr);
  EXPECT_EQ(only.cursor_index(), -1);
  EXPECT_EQ(only.head(), nullptr);
  EXPECT_EQ(only.tail(), nullptr);
}

}  // namespace
}  // namespace kve

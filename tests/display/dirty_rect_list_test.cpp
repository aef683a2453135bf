// The dirty rectangles: the merge and cut rules case by case, and random sequences checked
// against pixel masks for what the list must always hold: the union of what was reported, and no
// pixel in two rectangles.
#include "display/scene/dirty_rect_list.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kve {
namespace {

// The edges are inclusive, so these bounds span 64 x 48 pixels, the same size as the masks in the
// random test.
constexpr PixelRect kBounds{0, 0, 63, 47};

// Rectangles come out in list order, each followed by a space. That is why the expected strings
// end in a space and an empty list gives "".
std::string Describe(const std::list<DirtyRect>& rects) {
  std::string text;
  for (const DirtyRect& d : rects) {
    text += "{" + std::to_string(d.rect.left) + "," + std::to_string(d.rect.top) + "," +
            std::to_string(d.rect.right) + "," + std::to_string(d.rect.bottom) + "}@" +
            std::to_string(d.key) + " ";
  }
  return text;
}

struct Added {
  PixelRect rect;
  std::uint32_t key;
};

// Each case replays its reports into a fresh list and compares the whole list as text, so order
// and keys count as much as coordinates. Joined areas take the lower key: 5 and 3 give 3. A report
// that lies inside an existing rectangle leaves that one's key alone. In the three-way split, rows
// 5 to 9 are shared and become one band from column 0 to 29 at key 4, while rows 0 to 4 keep key
// 6.
TEST(DirtyRectListTest, MergeAndCutRules) {
  struct Case {
    const char* name;
    std::vector<Added> added;
    std::string expected;  // newest first
  } cases[] = {
      {"inside an existing one, even at a lower key",
       {{{0, 0, 9, 9}, 5}, {{2, 2, 4, 4}, 1}},
       "{0,0,9,9}@5 "},
      {"a shared whole edge", {{{0, 0, 9, 9}, 5}, {{10, 0, 19, 9}, 3}}, "{0,0,19,9}@3 "},
      {"same top and bottom", {{{0, 0, 9, 9}, 5}, {{5, 0, 14, 9}, 7}}, "{0,0,14,9}@5 "},
      {"bounding box within the area rule",
       {{{0, 0, 9, 9}, 2}, {{1, 1, 10, 10}, 4}},
       "{0,0,10,10}@2 "},
      {"no edge shared: both stay",
       {{{0, 0, 9, 9}, 1}, {{20, 20, 29, 29}, 2}},
       "{20,20,29,29}@2 {0,0,9,9}@1 "},
      {"staggered rows split three ways",
       {{{0, 0, 19, 9}, 6}, {{10, 5, 29, 14}, 4}},
       "{0,5,29,9}@4 {10,10,29,14}@4 {0,0,19,4}@6 "},
      {"rows within the existing one's rows",
       {{{0, 0, 29, 29}, 3}, {{20, 10, 39, 12}, 8}},
       "{0,10,39,12}@3 {0,13,29,29}@3 {0,0,29,9}@3 "},
      {"the existing one's rows within the new rows",
       {{{10, 10, 29, 12}, 9}, {{5, 5, 14, 20}, 2}},
       "{5,13,14,20}@2 {5,5,14,9}@2 {5,10,29,12}@2 "},
      {"staggered rows, the new one's columns within: it keeps its rows below",
       {{{0, 0, 29, 19}, 5}, {{5, 10, 14, 29}, 3}},
       "{5,20,14,29}@3 {0,0,29,19}@5 "},
      {"staggered rows, the existing one's columns within: it keeps its rows below",
       {{{5, 10, 14, 29}, 5}, {{0, 0, 29, 19}, 3}},
       "{0,0,29,19}@3 {5,20,14,29}@5 "},
      {"clipped to the bounds", {{{-5, 40, 3, 60}, 1}}, "{0,40,3,47}@1 "},
      {"wholly outside: ignored", {{{64, 0, 70, 5}, 1}}, ""},
  };
  for (const Case& c : cases) {
    DirtyRectList list(1024);
    // Taken by copy because Add writes the clipped edges back into its rectangle, and the case is
    // const.
    for (Added a : c.added) list.Add(a.key, a.rect, kBounds);
    EXPECT_EQ(Describe(list.Rects()), c.expected) << c.name;
    EXPECT_EQ(list.Count(), list.Rects().size()) << c.name;
    EXPECT_FALSE(list.IsWholeScreenRequested()) << c.name;
  }
}

TEST(DirtyRectListTest, AddedRectangleIsClippedInPlace) {
  DirtyRectList list(1024);
  PixelRect rect{-3, -3, 10, 100};
  list.Add(0, rect, kBounds);
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.bottom, 47);
}

TEST(DirtyRectListTest, FullListBecomesTheWholeScreenRequest) {
  DirtyRectList list(2);
  PixelRect a{0, 0, 0, 0}, b{10, 10, 10, 10}, c{20, 20, 20, 20};
  list.Add(0, a, kBounds);
  list.Add(0, b, kBounds);
  EXPECT_FALSE(list.IsWholeScreenRequested());
  // Two entries fill the list without a request. The third pixel touches neither of them, so it
  // cannot merge, and the count stays at 2.
  list.Add(0, c, kBounds);
  EXPECT_TRUE(list.IsWholeScreenRequested());
  EXPECT_EQ(list.Count(), 2u);
  list.Clear();
  EXPECT_FALSE(list.IsWholeScreenRequested());
  EXPECT_EQ(list.Count(), 0u);
}

TEST(DirtyRectListTest, ListFilledWhileCuttingBecomesTheWholeScreenRequest) {
  // The new rectangle's rows lie inside the existing one's: the part below is added on its own
  // and fills the list before the new rectangle goes in.
  DirtyRectList list(2);
  // Rows 10 to 14 are shared, so the result would need {0,0,9,9}, {0,15,9,39} and {0,10,40,14},
  // one more than the list holds.
  PixelRect p{0, 0, 9, 39}, r{5, 10, 40, 14};
  list.Add(0, p, kBounds);
  list.Add(0, r, kBounds);
  EXPECT_TRUE(list.IsWholeScreenRequested());
  EXPECT_EQ(list.Count(), 2u);
  EXPECT_EQ(list.Rects().size(), 2u);
}

TEST(DirtyRectListTest, MergesKeepTheCountAtTheListLength) {
  // Thousands of reports that all merge into one row: the list never fills up.
  DirtyRectList list(16);
  // The first round grows the row by one pixel per report; the later rounds land inside it. A
  // count raised on every report would pass 16 early on.
  for (int round = 0; round < 40; ++round) {
    for (int x = 0; x < 64; ++x) {
      PixelRect r{x, 3, x, 3};
      list.Add(1, r, kBounds);
    }
  }
  EXPECT_FALSE(list.IsWholeScreenRequested());
  EXPECT_EQ(Describe(list.Rects()), "{0,3,63,3}@1 ");
}

// Random reports, each followed by the check that the list covers exactly the reported pixels or
// more, and that no pixel lies in two rectangles.
void CheckRandomSequence(std::uint32_t seed, std::uint32_t maximum, int reports) {
  // The standard fixes the output of mt19937 for a given seed, so the seed in a failure message is
  // enough to replay the sequence.
  std::mt19937 random(seed);
  DirtyRectList list(maximum);
  std::vector<int> reported(64 * 48, 0);
  for (int i = 0; i < reports; ++i) {
    // Origins run from -5 to 68 across and -5 to 52 down, so reports also straddle the bounds or
    // miss them entirely.
    const int x = static_cast<int>(random() % 74) - 5;
    const int y = static_cast<int>(random() % 58) - 5;
    PixelRect r{x, y, x + static_cast<int>(random() % 20), y + static_cast<int>(random() % 14)};
    list.Add(random() % 100, r, kBounds);
    // Clamping keeps the index inside the mask, and a report wholly outside marks nothing.
    for (int py = std::max(r.top, 0); py <= std::min(r.bottom, 47); ++py) {
      for (int px = std::max(r.left, 0); px <= std::min(r.right, 63); ++px)
        reported[py * 64 + px] = 1;
    }
    // A failed ASSERT leaves only this helper, so the caller still goes on to the next seed.
    ASSERT_EQ(list.Count(), list.Rects().size());
    ASSERT_LE(list.Count(), maximum);
    std::vector<int> covered(64 * 48, 0);
    for (const DirtyRect& d : list.Rects()) {
      // Checked before counting, since a rectangle beyond the bounds would index outside the mask.
      ASSERT_TRUE(d.rect.left >= 0 && d.rect.top >= 0 && d.rect.right <= 63 &&
                  d.rect.bottom <= 47 && d.rect.left <= d.rect.right && d.rect.top <= d.rect.bottom)
          << Describe(list.Rects());
      for (int py = d.rect.top; py <= d.rect.bottom; ++py) {
        for (int px = d.rect.left; px <= d.rect.right; ++px) ++covered[py * 64 + px];
      }
    }
    for (int p = 0; p < 64 * 48; ++p) {
      ASSERT_LE(covered[p], 1) << "seed " << seed << " report " << i << " pixel " << p << ": "
                               << Describe(list.Rects());
      // Overlap is checked at all times, coverage only while no whole-screen request stands,
      // because a full list may lack reported pixels. Covered but unreported pixels are accepted:
      // merging {0,0,9,9} with {1,1,10,10} also covers (10,0).
      if (!list.IsWholeScreenRequested()) {
        ASSERT_TRUE(reported[p] == 0 || covered[p] == 1)
            << "seed " << seed << " report " << i << " pixel " << p;
      }
    }
    // The mask must be reset together with the list, or the next check would demand pixels that
    // Clear dropped.
    if (random() % 16 == 0) {
      list.Clear();
      std::fill(reported.begin(), reported.end(), 0);
    }
  }
}

TEST(DirtyRectListTest, RandomSequencesKeepCoverageWithoutOverlap) {
  for (std::uint32_t seed = 1; seed <= 40; ++seed) CheckRandomSequence(seed, 1024, 120);
  // With room for only 6 rectangles, these seeds put the limit and the whole-screen request under
  // test.
  for (std::uint32_t seed = 100; seed <= 110; ++seed) CheckRandomSequence(seed, 6, 120);
}

}  // namespace
}  // namespace kve

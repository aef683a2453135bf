// Landscapes on small generated bitmaps with hand-computed results: pillar images, defaults, the
// codes and error index of the lists, the key limits, hidden cells, picking cells, changing cells
// and parts, floors and silhouettes against their kernels, drawing in strips against drawing
// whole, and a sprite drawn between two rows in bands and on several workers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "display/manager/dsp_obj_mngr.h"
#include "display/objects/tiles/dsp_obj_landscape.h"
#include "foundation/threads/worker_pool.h"
#include "graphics/compose.h"
#include "graphics/kernels/channel_kernels.h"
#include "tests/display/scene_test_support.h"

namespace kve {
namespace {

using testing::kScreenHeight;
using testing::kScreenWidth;

constexpr std::int32_t kParts = 4;
constexpr std::uint32_t kRed = 0xFFCC1010;
constexpr std::uint32_t kGreen = 0xFF10CC10;
constexpr std::uint32_t kBlue = 0xFF1010CC;
constexpr std::uint32_t kYellow = 0xFFCCCC10;

// Cells 16 wide, rows 4 high, blocks 8 high, base 40; row key step 10, height key step 1.
constexpr std::uint32_t kCellWidth = 16;
constexpr std::uint32_t kRowHeight = 4;
constexpr std::uint32_t kBlock = 8;
constexpr std::uint32_t kBase = 40;

// The part sheet (32 x 16): red 16 x 8 closed at (0, 0), green 16 x 8 open at (16, 0), blue 8 x 4
// at (0, 8), yellow 16 x 8 at (16, 8) whose left half is transparent.
constexpr std::array<std::int32_t, 5 * 4> kPartRects = {
    0, 0, 16, 8, 0, 16, 0, 16, 8, 1, 0, 8, 8, 4, 0, 16, 8, 16, 8, 0,
};
enum Part : std::int32_t { kPartRed, kPartGreen, kPartBlue, kPartYellow };

std::array<std::int32_t, kLandscapePillarValues> Pillar(std::vector<std::int32_t> parts,
                                                        std::int32_t top) {
  std::array<std::int32_t, kLandscapePillarValues> values;
  values.fill(-1);
  values[0] = static_cast<std::int32_t>(parts.size());
  for (std::size_t i = 0; i < parts.size(); ++i) values[1 + i] = parts[i];
  values[kLandscapeLevels + 1] = top;
  return values;
}

std::vector<std::int32_t> Pillars(
    const std::vector<std::array<std::int32_t, kLandscapePillarValues>>& list) {
  std::vector<std::int32_t> values;
  for (const auto& pillar : list) values.insert(values.end(), pillar.begin(), pillar.end());
  return values;
}

std::uint32_t Alpha(const ImageDescriptor& image, std::uint32_t x, std::uint32_t y) {
  return image.Row(y)[x * 4 + 3];
}
std::uint32_t Colour(const ImageDescriptor& image, std::uint32_t x, std::uint32_t y) {
  std::uint32_t v = 0;
  std::memcpy(&v, image.Row(y) + x * 4, 4);
  return v;
}

class LandscapeTest : public testing::BitmapSceneTest {
 protected:
  void SetUp() override {
    BitmapSceneTest::SetUp();
    MakeBitmap(kParts, 32, 16, kPixel32, [](int x, int y) -> std::uint32_t {
      if (y < 8) return x < 16 ? kRed : kGreen;
      if (x < 16) return x < 8 && y < 12 ? kBlue : 0;
      return x < 24 ? 0 : kYellow;
    });
    manager().SetBackgroundState(1, 0);
  }
  static CDspObjLandscape Make(std::uint32_t row_step = 10, std::uint32_t height_step = 1) {
    return CDspObjLandscape(0, kCellWidth, kRowHeight, kBlock, kBase, row_step, height_step);
  }
  std::uint32_t SetParts(CDspObjLandscape& land,
                         const std::vector<std::array<std::int32_t, kLandscapePillarValues>>& list,
                         std::int32_t base = 1) {
    const std::vector<std::int32_t> pillars = Pillars(list);
    return land.SetParts(Bitmap(kParts), 4, kPartRects, base,
                         static_cast<std::uint32_t>(list.size()), pillars);
  }
  // A new scene over the pool with the bitmaps and a landscape made by the manager (row key step
  // 10, height key step 1): the landscape, or null when it was not made.
  CDspObjLandscape* MakeSceneWithLandscape(std::uint32_t band_area, DCDstrbtdPrcssng* pool,
                                           std::uint32_t* handle) {
    MakeScene(band_area, pool);
    AttachBitmaps(&graphics_);
    *handle = manager().CreateLandscape({kCellWidth, kRowHeight, kBlock, kBase, 10, 1});
    return dynamic_cast<CDspObjLandscape*>(manager().FindLandscape(*handle));
  }
};

TEST_F(LandscapeTest, ConstructorDefaults) {
  const CDspObjLandscape land(0, 63, 0, 0, 0, 1, 1);
  EXPECT_EQ(land.GetCellWidth(), 64u);
  EXPECT_EQ(land.GetRowHeight(), 16u);
  EXPECT_EQ(land.GetBlockHeight(), 16u);
  EXPECT_EQ(land.GetBaseHeight(), 16u * 35);
  EXPECT_TRUE(land.IsMultiDepth());
  EXPECT_EQ(land.GetObjectType(), kObjectMap);
  const CDspObjLandscape zero(0, 0, 5, 3, 0, 1, 1);
  EXPECT_EQ(zero.GetCellWidth(), 64u);
  EXPECT_EQ(zero.GetBaseHeight(), 5u * 35);
}

// Parts stand block height apart from the bottom, centred; front heights count closed parts
// from the bottom, the top level adding the base; head room is at least 1.
TEST_F(LandscapeTest, PillarImages) {
  CDspObjLandscape land = Make();
  ASSERT_EQ(SetParts(land,
                     {Pillar({kPartRed, -1, kPartBlue}, 3), Pillar({kPartRed, kPartGreen}, 2),
                      Pillar({kPartRed, kPartRed}, 2), Pillar({kPartBlue}, 1),
                      Pillar({kPartRed, kPartRed, kPartRed, kPartRed, kPartRed, kPartRed}, 1),
                      Pillar({-1, -1}, 2)},
                     3),
            0u);
  const ImageDescriptor* first = land.GetPillarImage(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->width, 16u);
  EXPECT_EQ(first->height, 20u);  // blue at level 2: 2 x 8 + 4
  EXPECT_EQ(Colour(*first, 0, 12), kRed);
  EXPECT_EQ(Colour(*first, 15, 19), kRed);
  EXPECT_EQ(Alpha(*first, 0, 11), 0u);     // the empty level
  EXPECT_EQ(Alpha(*first, 4, 8), 0u);      // below the blue part
  EXPECT_EQ(Colour(*first, 4, 0), kBlue);  // centred: (16 - 8) / 2
  EXPECT_EQ(Alpha(*first, 3, 0), 0u);
  ASSERT_NE(land.GetPillarTopMask(0), nullptr);
  const ImageDescriptor* mask = land.GetPillarTopMask(0);
  EXPECT_EQ(mask->Row(0)[4], 255);
  EXPECT_EQ(mask->Row(0)[3], 0);
  EXPECT_EQ(mask->Row(12)[0], 255);

  EXPECT_EQ(land.GetPillarFrontHeight(0), 8);   // stops at the empty level
  EXPECT_EQ(land.GetPillarFrontHeight(1), 8);   // stops at the open part
  EXPECT_EQ(land.GetPillarFrontHeight(2), 32);  // 1 + base 3 at the top
  EXPECT_EQ(land.GetPillarFrontHeight(3), 0);   // narrower than the cell
  EXPECT_EQ(land.GetPillarHeadRoom(0), 1);
  EXPECT_EQ(land.GetPillarHeadRoom(4), 3);  // 48 / 8 - 1 - 2
  EXPECT_EQ(land.GetPillarTopMask(1)->Row(0)[0], 255);
  EXPECT_EQ(land.GetPillarImage(5), nullptr);  // no part at all
  // A top level above the part count has no top part and so no mask.
  ASSERT_EQ(SetParts(land, {Pillar({kPartRed}, 2)}), 0u);
  EXPECT_EQ(land.GetPillarTopMask(0), nullptr);
}

TEST_F(LandscapeTest, ListCodesAndErrorIndex) {
  CDspObjLandscape land = Make();
  const std::vector<std::int32_t> good = Pillars({Pillar({kPartRed}, 1)});
  struct Case {
    std::uint32_t part_count;
    std::array<std::int32_t, 5> changed_part;  // replaces part 1 when its width is not 16
    std::uint32_t pillar_count;
    std::array<std::int32_t, kLandscapePillarValues> pillar;
    bool empty_bitmap;
    std::uint32_t code;
    std::int32_t index;
  };
  const auto ok = Pillar({kPartRed}, 1);
  const std::array<std::int32_t, 5> same = {16, 0, 16, 8, 1};
  const Case cases[] = {
      {0, same, 1, ok, false, 0x80000002, -1},
      {4, same, 0, ok, false, 0x80000003, -1},
      {4, same, 1, ok, true, 0x80000001, -1},
      {4, {20, 0, 13, 8, 0}, 1, ok, false, 0x80000002, 1},  // past the right edge
      {4, {16, 0, 0, 8, 0}, 1, ok, false, 0x80000002, 1},   // zero width
      {4, {-1, 0, 4, 4, 0}, 1, ok, false, 0x80000002, 1},   // left of the bitmap
      {4, same, 1, Pillar({}, 1), false, 0x80000003, 0},
      {4, same, 1, Pillar({kPartRed}, 0), false, 0x80000003, 0},
      {4, same, 1, Pillar({kPartRed}, 33), false, 0x80000003, 0},
      {4, same, 1, Pillar({kPartRed, 4}, 1), false, 0x80000003, 0},
      {4, same, 1, Pillar({kPartRed, -2}, 1), false, 0x80000003, 0},
      {4, same, 1, Pillar({-1, kPartRed}, 2), false, 0, -1},
  };
  for (const Case& c : cases) {
    std::array<std::int32_t, 20> parts = kPartRects;
    std::copy(c.changed_part.begin(), c.changed_part.end(), parts.begin() + 5);
    const ImageDescriptor bitmap = c.empty_bitmap ? ImageDescriptor{} : Bitmap(kParts);
    const std::uint32_t code =
        land.SetParts(bitmap, c.part_count, parts, 1, c.pillar_count, c.pillar);
    EXPECT_EQ(code, c.code) << &c - cases;
    if (code != 0) {
      EXPECT_EQ(land.GetErrorIndex(), c.index) << &c - cases;
    }
  }
  // A refused list kept the last good one: one pillar.
  EXPECT_EQ(land.GetPillarCount(), 1u);

  // Floors: count 0, an empty bitmap, an entry outside.
  std::array<std::int32_t, 15> floors = {0, 0, 8, 4, 9, 0, 8, 8, 4, 0, 30, 0, 8, 4, 0};
  EXPECT_EQ(land.SetFloors(Bitmap(kParts), 0, floors), 0x80000002u);
  EXPECT_EQ(land.GetErrorIndex(), -1);
  EXPECT_EQ(land.SetFloors(ImageDescriptor{}, 3, floors), 0x80000001u);
  EXPECT_EQ(land.SetFloors(Bitmap(kParts), 3, floors), 0x80000002u);
  EXPECT_EQ(land.GetErrorIndex(), 2);
  EXPECT_EQ(land.SetFloors(Bitmap(kParts), 2, floors), 0u);

  // Cells.
  CDspObjLandscape bare = Make();
  const std::vector<std::int32_t> cells(6, 0);
  EXPECT_EQ(bare.SetCells(2, 3, cells), 0x80000004u);
  std::vector<std::int32_t> many(257 * 2, 0);
  EXPECT_EQ(land.SetCells(257, 2, many), 0x80000005u);
  EXPECT_EQ(land.GetErrorIndex(), -1);
  EXPECT_EQ(land.SetCells(2, 0, cells), 0x80000005u);
  std::vector<std::int32_t> bad = {0, -1, 0, 0, 0, 1};
  EXPECT_EQ(land.SetCells(2, 3, bad), 0x80000006u);
  EXPECT_EQ(land.GetErrorIndex(), 5);
  EXPECT_FALSE(land.IsReady());
  EXPECT_EQ(land.SetCells(2, 3, cells), 0u);
  EXPECT_TRUE(land.IsReady());
  std::uint32_t w = 0, h = 0;
  ASSERT_TRUE(land.GetPixelSize(&w, &h));
  EXPECT_EQ(w, 2 * kCellWidth + kCellWidth / 2);
  EXPECT_EQ(h, kRowHeight * 2 + kBase);
  // A size whose width x 4 does not fit 32 bits.
  CDspObjLandscape wide(0, 0x20000000, 4, 8, 40, 1, 1);
  ASSERT_EQ(wide.SetParts(Bitmap(kParts), 4, kPartRects, 1, 1, good), 0u);
  EXPECT_EQ(wide.SetCells(2, 1, cells), 0x80000005u);
}

TEST_F(LandscapeTest, KeyLimits) {
  const CDspObjLandscape steps300 = Make(300);
  EXPECT_TRUE(steps300.KeyFits(5835, 200));
  EXPECT_FALSE(steps300.KeyFits(5836, 200));
  EXPECT_TRUE(steps300.KeyFits(65535, 0));  // 0 rows count as 1
  const CDspObjLandscape steps330 = Make(330);
  EXPECT_FALSE(steps330.KeyFits(0, 200));

  CDspObjLandscape land = Make(300);
  ASSERT_EQ(SetParts(land, {Pillar({kPartGreen}, 1)}), 0u);
  const std::vector<std::int32_t> cells(200, 0);
  ASSERT_EQ(land.SetCells(1, 200, cells), 0u);
  EXPECT_EQ(land.SetPriority(5835), 1u);
  EXPECT_EQ(land.SetPriority(5836), 0u);
  EXPECT_EQ(land.GetPriority(), 5835u);
  EXPECT_EQ(land.Place(0, 0, 0, 0, 5836), 0x80000007u);
  std::uint32_t priority = 0;
  ASSERT_EQ(land.GetCellPriority(&priority, 198, 0), 0u);
  EXPECT_EQ(priority, 5835u + 198 * 300 + 1);  // top level 1, head room 1
  // The last row passes 16 bits by the pillar's height and is held at the top.
  ASSERT_EQ(land.GetCellPriority(&priority, 199, 0), 0u);
  EXPECT_EQ(priority, 0xFFFFu);

  CDspObjLandscape tight = Make(330);
  ASSERT_EQ(SetParts(tight, {Pillar({kPartGreen}, 1)}), 0u);
  EXPECT_EQ(tight.SetCells(1, 200, cells), 0x80000005u);

  // A key whose upper half passes 16 bits stays at the top.
  CDspObjLandscape tall = Make(10, 0xFFFF);
  ASSERT_EQ(SetParts(tall, {Pillar({kPartGreen, kPartGreen}, 2)}), 0u);
  ASSERT_EQ(tall.SetCells(1, 1, std::vector<std::int32_t>{0}), 0u);
  EXPECT_EQ(tall.GetCellKey(0, 0) >> 16, 0xFFFFu);
}

// Keys are ((upper << 11) + row) x 32 plus the object's sort key without bits 5-12; a cell
// hidden by two tall pillars in front gets key 0 and disappears from the depth keys, and comes
// back when one of them goes.
TEST_F(LandscapeTest, KeysHiddenCellsAndPillarChanges) {
  CDspObjLandscape land = Make();
  ASSERT_EQ(SetParts(land, {Pillar({kPartRed}, 1), Pillar({kPartRed, kPartRed}, 2)}, 3), 0u);
  // Row 0: -, short, -; row 1: tall, tall, -; row 2 empty.
  const std::vector<std::int32_t> cells = {-1, 0, -1, 1, 1, -1, -1, -1, -1};
  ASSERT_EQ(land.SetCells(3, 3, cells), 0u);
  const std::uint32_t low = land.GetSortKey() & ~0x1FE0u;
  EXPECT_EQ(land.GetCellKey(0, 1), 0u);
  // Tall: top 2, head room 1, row 1: upper = 2 + 10.
  EXPECT_EQ(land.GetCellKey(1, 0), (12u << 16) + (1u << 5) + low);
  const PixelRect rect = land.GetCellRect(1, 1);
  EXPECT_EQ(rect.left, 24);
  EXPECT_EQ(rect.top, 44 - 16);
  EXPECT_EQ(rect.bottom, 43);
  std::uint32_t keys[8];
  ASSERT_EQ(land.CopyDepthKeys(keys), 1u);
  EXPECT_EQ(keys[0], land.GetCellKey(1, 0));
  std::uint32_t priority = 7;
  EXPECT_EQ(land.GetCellPriority(&priority, 0, 0), 14u);

  // The left front pillar goes: the short one shows again.
  ASSERT_EQ(land.SetCellPillar(1, 0, -1), 0u);
  EXPECT_EQ(land.GetCellKey(0, 1), (1u << 16) + low);  // head room 8 / 8 - 1 - 2 -> 1
  EXPECT_EQ(land.CopyDepthKeys(nullptr), 2u);
  // Edges: neighbours outside the grid are skipped.
  EXPECT_EQ(land.SetCellPillar(0, 0, 1), 0u);
  EXPECT_EQ(land.SetCellPillar(2, 2, 0), 0u);
  EXPECT_EQ(land.SetCellPillar(0, 2, 1), 0u);
  EXPECT_EQ(land.SetCellPillar(3, 0, 0), 0x8000000Bu);
  EXPECT_EQ(land.SetCellPillar(0, 3, 0), 0x8000000Cu);
  EXPECT_EQ(land.SetCellPillar(0, 0, 2), 0x8000000Au);
  CDspObjLandscape empty = Make();
  EXPECT_EQ(empty.SetCellPillar(0, 0, 0), 0x8000000Du);
  EXPECT_EQ(land.SetCellFloor(0, 0, 4, -1, 0), 0x80000010u);
  EXPECT_EQ(land.SetCellFloor(0, 0, 0, 0, 0), 0x80000011u);
  EXPECT_EQ(land.SetCellSilhouette(0, 0, 3, 0, 0), 0x80000012u);
  EXPECT_EQ(land.SetCellSilhouette(0, 0, 2, 257, 0), 0x80000013u);
  EXPECT_EQ(land.SetCellSilhouette(0, 0, 2, 256, 0), 0u);
}

TEST_F(LandscapeTest, CellUnderAPoint) {
  CDspObjLandscape land = Make();
  // Green is open, so nothing hides anything; the last pillar is yellow, transparent on the left.
  ASSERT_EQ(SetParts(land, {Pillar({kPartGreen}, 1), Pillar({kPartYellow}, 1)}), 0u);
  ASSERT_EQ(land.SetCells(2, 3, std::vector<std::int32_t>(6, 0)), 0u);
  // Cell (row r, column c) covers x 16c (+8 in odd rows) .. +15, y 4r + 32 .. 4r + 39.
  struct Case {
    std::int32_t x, y;
    std::uint32_t code, column, row;
  };
  const Case cases[] = {
      {5, 34, 0, 0, 0},    // even row 0; odd row 1 would be column -1
      {10, 38, 0, 0, 1},   // rows 0 and 1 both hold it: the front row wins
      {20, 45, 0, 1, 2},   // the lowest row
      {36, 38, 0, 1, 1},   // odd row, left half of column 2 shifts to column 1
      {39, 42, 0, 1, 1},   //
      {5, 10, 14, 0, 0},   // above everything
      {-3, 35, 14, 0, 0},  // left of the landscape
      {5, 60, 14, 0, 0},   // below
      {44, 35, 14, 0, 0},  // right of the last column
  };
  for (const Case& c : cases) {
    std::uint32_t column = 99, row = 99;
    EXPECT_EQ(land.GetCellAt(&column, &row, c.x, c.y, false), c.code) << c.x << "," << c.y;
    if (c.code != 0) continue;
    EXPECT_EQ(column, c.column) << c.x << "," << c.y;
    EXPECT_EQ(row, c.row) << c.x << "," << c.y;
  }
  // Transparent pixels are not hit, with or without the top mask.
  ASSERT_EQ(land.SetCellPillar(2, 0, 1), 0u);
  ASSERT_EQ(land.SetCellPillar(1, 0, -1), 0u);
  ASSERT_EQ(land.SetCellPillar(0, 0, -1), 0u);
  for (bool mask : {false, true}) {
    std::uint32_t column = 0, row = 0;
    EXPECT_EQ(land.GetCellAt(&column, &row, 3, 42, mask), 14u);
    EXPECT_EQ(land.GetCellAt(&column, &row, 12, 42, mask), 0u);
    EXPECT_EQ(row, 2u);
  }
}

// A new pillar list with fewer pillars leaves the cells that named the lost ones empty.
TEST_F(LandscapeTest, FewerPillarsAfterCells) {
  CDspObjLandscape land = Make();
  ASSERT_EQ(SetParts(land, {Pillar({kPartGreen}, 1), Pillar({kPartRed}, 1),
                            Pillar({kPartYellow, kPartRed}, 1)}),
            0u);
  ASSERT_EQ(land.SetCells(3, 1, std::vector<std::int32_t>{0, 1, 2}), 0u);
  ASSERT_EQ(SetParts(land, {Pillar({kPartBlue}, 1)}), 0u);
  EXPECT_NE(land.GetCellKey(0, 0), 0u);
  EXPECT_EQ(land.GetCellKey(0, 1), 0u);
  EXPECT_EQ(land.GetCellKey(0, 2), 0u);
  EXPECT_EQ(land.GetCellRect(0, 0).left, 4);  // the new pillar's offset
  std::uint32_t priority = 0;
  EXPECT_EQ(land.GetCellPriority(&priority, 0, 2), 14u);
  ScratchImage frame;
  ASSERT_NE(AllocImage(&frame.image, 56, 40, kPixel24), 0u);
  land.Render(frame.image, {0, 0, 55, 39}, land.GetCellKey(0, 0));
}

TEST_F(LandscapeTest, CopyPartImageRedrawsThePillarsUsingIt) {
  CDspObjLandscape land = Make();
  ASSERT_EQ(SetParts(land, {Pillar({kPartRed, kPartGreen}, 2), Pillar({kPartGreen}, 1)}), 0u);
  ASSERT_EQ(land.SetCells(2, 1, std::vector<std::int32_t>{0, 1}), 0u);
  MakeBitmap(9, 16, 8, kPixel32, [](int, int) { return kYellow; });
  MakeBitmap(10, 16, 9, kPixel32, [](int, int) { return kYellow; });
  MakeBitmap(11, 16, 8, kPixel24, [](int, int) { return kYellow; });
  EXPECT_EQ(land.CopyPartImage(4, Bitmap(9)), 0x80000008u);
  EXPECT_EQ(land.CopyPartImage(kPartGreen, Bitmap(10)), 0x80000009u);
  EXPECT_EQ(land.CopyPartImage(kPartGreen, Bitmap(11)), 0x80000009u);
  ASSERT_EQ(land.CopyPartImage(kPartGreen, Bitmap(9)), 0u);
  EXPECT_EQ(Colour(*land.GetPillarImage(0), 0, 0), kYellow);
  EXPECT_EQ(Colour(*land.GetPillarImage(0), 0, 8), kRed);
  EXPECT_EQ(Colour(*land.GetPillarImage(1), 3, 3), kYellow);
  // The cell image is the top part.
  ASSERT_EQ(land.CopyCellImage(12, 0, 0), 0u);
  const ImageDescriptor copied = Bitmap(12);
  EXPECT_EQ(copied.width, 16u);
  EXPECT_EQ(copied.height, 8u);
  EXPECT_EQ(Colour(copied, 5, 5), kYellow);
  EXPECT_EQ(land.CopyCellImage(12, 1, 0), 0x8000000Bu);
}

// Floors above the top level and a silhouette, rendered by the object, equal the kernels run on
// the same images.
TEST_F(LandscapeTest, FloorsAndSilhouettesEqualTheirKernels) {
  CDspObjLandscape land = Make();
  ASSERT_EQ(SetParts(land, {Pillar({kPartRed, kPartYellow}, 2)}), 0u);
  const std::array<std::int32_t, 10> floors = {0, 8, 8, 4, 0, 24, 8, 8, 8, 0};
  ASSERT_EQ(land.SetFloors(Bitmap(kParts), 2, floors), 0u);
  ASSERT_EQ(land.SetCells(1, 1, std::vector<std::int32_t>{0}), 0u);
  land.SetEffectMode(kComposeTransparent);
  land.SetEffectLevel(64);
  ASSERT_EQ(land.SetCellFloor(0, 0, 0, 0, 0), 0u);
  ASSERT_EQ(land.SetCellFloor(0, 0, 3, 1, 128), 0u);
  ASSERT_EQ(land.SetCellSilhouette(0, 0, 2, 96, 0x00102030), 0u);
  const std::uint32_t level = land.ComputeEffectiveLevel();
  const PixelRect cell = land.GetCellRect(0, 0);
  const PixelRect local{0, 0, 23, 47};

  auto fresh = [](ScratchImage& image) {
    ASSERT_NE(AllocImage(&image.image, 24, 48, kPixel24), 0u);
    FillImageRect(image.image, nullptr, 0x00404040);
  };
  ScratchImage drawn, expected;
  fresh(drawn);
  fresh(expected);
  land.Render(drawn.image, local, land.GetCellKey(0, 0));

  const ImageDescriptor& pillar = *land.GetPillarImage(0);
  ScratchImage copy, cover;
  AllocImage(&copy.image, pillar.width, pillar.height, kPixel32);
  AllocImage(&cover.image, pillar.width, pillar.height, kPixel32);
  CopyRows(copy.image, pillar);
  CopyAlphaWithColor(cover.image, pillar, 0x00102030);
  ComposeBitmap(copy.image, cover.image, 33, 256 - 96, false);
  ComposeAt(expected.image, cell.left, cell.top, copy.image, kComposeTransparent, level, false);
  // Floor images cut from the sheet, at the top of the pillar.
  const ImageDescriptor sheet = Bitmap(kParts);
  for (const auto& [x, y, w, h, floor_level] :
       std::vector<std::array<std::int32_t, 5>>{{0, 8, 8, 4, 0}, {24, 8, 8, 8, 128}}) {
    ImageDescriptor floor = sheet;
    ClipDescriptorToRect(&floor, {x, y, x + w - 1, y + h - 1});
    const std::int32_t fx = (static_cast<std::int32_t>(pillar.width) - w) / 2 + cell.left;
    const std::int32_t fy = static_cast<std::int32_t>(pillar.height) - 8 * 2 - h + cell.top;
    const std::uint32_t at =
        256 - ((256 - static_cast<std::uint32_t>(floor_level)) * (256 - level) >> 8);
    ComposeAt(expected.image, fx, fy, floor, kComposeTransparent, at, false);
  }
  for (std::uint32_t y = 0; y < 48; ++y)
    ASSERT_EQ(std::memcmp(drawn.image.Row(y), expected.image.Row(y), 24 * 4), 0) << "row " << y;
}

// Drawn in strips of pixel rows, as bands draw it, a landscape gives the pixels it gives drawn
// whole: with its cells laid out, after floors that reach above their pillars are set, after the
// floor images grow and after a pillar changes.
TEST_F(LandscapeTest, StripsEqualTheWholeAfterFloorAndPillarChanges) {
  CDspObjLandscape land = Make();
  ASSERT_EQ(SetParts(land, {Pillar({kPartRed, kPartGreen}, 2), Pillar({kPartBlue}, 1)}), 0u);
  const std::array<std::int32_t, 5> small_floor = {0, 8, 8, 4, 0};
  ASSERT_EQ(land.SetFloors(Bitmap(kParts), 1, small_floor), 0u);
  ASSERT_EQ(land.SetCells(3, 4, std::vector<std::int32_t>{0, 1, -1, 1, 0, 1, -1, 0, 0, 1, 1, 0}),
            0u);
  static constexpr std::int32_t kSide = 64;
  auto draw = [&land](std::int32_t strip) {
    std::vector<std::uint32_t> keys;
    for (std::uint32_t row = 0; row < 4; ++row) {
      for (std::uint32_t column = 0; column < 3; ++column) {
        if (land.GetCellKey(row, column) != 0) keys.push_back(land.GetCellKey(row, column));
      }
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    ScratchImage image;
    EXPECT_NE(AllocImage(&image.image, kSide, kSide, kPixel24), 0u);
    FillImageRect(image.image, nullptr, 0x00404040);
    for (std::int32_t top = 0; top < kSide; top += strip) {
      const PixelRect part{0, top, kSide - 1, std::min(top + strip, kSide) - 1};
      ImageDescriptor view = image.image;
      ClipDescriptorToRect(&view, part);
      for (const std::uint32_t key : keys) land.Render(view, part, key);
    }
    std::vector<std::uint32_t> pixels;
    for (std::int32_t y = 0; y < kSide; ++y)
      for (std::int32_t x = 0; x < kSide; ++x) pixels.push_back(Colour(image.image, x, y));
    return pixels;
  };
  auto check = [&draw](const char* step) {
    const std::vector<std::uint32_t> whole = draw(kSide);
    for (const std::int32_t strip : {1, 3, 8}) {
      EXPECT_EQ(draw(strip), whole) << step << ", strips of " << strip;
    }
  };
  check("cells");
  for (std::uint32_t row = 0; row < 4; ++row)
    for (std::uint32_t column = 0; column < 3; ++column) land.SetCellFloor(row, column, 1, 0, 0);
  check("floors");
  const std::array<std::int32_t, 5> tall_floor = {16, 0, 16, 16, 0};
  ASSERT_EQ(land.SetFloors(Bitmap(kParts), 1, tall_floor), 0u);
  check("taller floors");
  ASSERT_EQ(land.SetCellPillar(1, 1, 0), 0u);
  check("a pillar changed");
}

// Composed by the scene in bands, where a key is drawn only in the bands its cells reach, a
// landscape gives the pixels it gives in one band: with its cells laid out, after floors that
// reach above their pillars are set, after the floor images grow and after a pillar changes.
TEST_F(LandscapeTest, BandsEqualOneBandAfterFloorAndPillarChanges) {
  std::vector<std::vector<std::uint32_t>> reference;
  for (const auto& [band_area, workers] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
           {0xFFFFFFFF, 1}, {kScreenWidth, 1}, {kScreenWidth * 3, 4}}) {
    DCDstrbtdPrcssng pool(workers);
    std::uint32_t h = 0;
    CDspObjLandscape* land = MakeSceneWithLandscape(band_area, &pool, &h);
    ASSERT_NE(land, nullptr);
    ASSERT_EQ(SetParts(*land, {Pillar({kPartRed, kPartGreen}, 2), Pillar({kPartBlue}, 1)}), 0u);
    const std::array<std::int32_t, 5> small_floor = {0, 8, 8, 4, 0};
    ASSERT_EQ(land->SetFloors(Bitmap(kParts), 1, small_floor), 0u);
    ASSERT_EQ(land->SetCells(3, 4, std::vector<std::int32_t>{0, 1, -1, 1, 0, 1, -1, 0, 0, 1, 1, 0}),
              0u);
    ASSERT_EQ(land->Place(3, -4, kComposeDraw, 0, 0), 0u);
    land->SetDisplayState(1);
    manager().ResortObject(land);
    std::vector<std::vector<std::uint32_t>> frames;
    auto frame = [&] {
      manager().InvalidateAll();
      Compose();
      std::vector<std::uint32_t> pixels;
      for (std::uint32_t y = 0; y < kScreenHeight; ++y)
        for (std::uint32_t x = 0; x < kScreenWidth; ++x) pixels.push_back(Pixel(x, y) & 0xFFFFFF);
      frames.push_back(pixels);
    };
    frame();
    for (std::uint32_t row = 0; row < 4; ++row)
      for (std::uint32_t column = 0; column < 3; ++column) land->SetCellFloor(row, column, 1, 0, 0);
    frame();
    const std::array<std::int32_t, 5> tall_floor = {16, 0, 16, 16, 0};
    ASSERT_EQ(land->SetFloors(Bitmap(kParts), 1, tall_floor), 0u);
    frame();
    ASSERT_EQ(manager().SetLandscapeCellPillar(h, 1, 1, 0), 0);
    frame();
    SceneTest::TearDown();
    if (reference.empty()) {
      reference = frames;
      continue;
    }
    for (std::size_t step = 0; step < frames.size(); ++step)
      EXPECT_EQ(frames[step], reference[step])
          << band_area << " on " << workers << ", step " << step;
  }
}

// A sprite whose key lies between rows 0 and 1 is drawn over row 0 and under row 1.
TEST_F(LandscapeTest, SpriteBetweenRowsInBandsAndOnWorkers) {
  std::vector<std::uint32_t> reference;
  for (const auto& [band_area, workers] :
       std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0xFFFFFFFF, 1}, {64, 1}, {64, 4}}) {
    DCDstrbtdPrcssng pool(workers);
    std::uint32_t h = 0;
    CDspObjLandscape* land = MakeSceneWithLandscape(band_area, &pool, &h);
    ASSERT_NE(land, nullptr);
    ASSERT_EQ(SetParts(*land, {Pillar({kPartGreen}, 1), Pillar({kPartBlue, kPartYellow}, 1)}), 0u);
    ASSERT_EQ(land->SetCells(2, 2, std::vector<std::int32_t>{0, -1, 1, -1}), 0u);
    ASSERT_EQ(land->Place(0, 0, kComposeDraw, 0, 0), 0u);
    land->SetDisplayState(1);
    manager().ResortObject(land);
    auto sprite = std::make_unique<testing::PaintObject>(kObjectSprite, 0, 0x00AA5500, 64, 48);
    sprite->SetPriority(6);  // rows 0 and 1 lie at 1 and 11
    sprite->SetDisplayState(1);
    Place(std::move(sprite));
    manager().InvalidateAll();
    Compose();
    std::vector<std::uint32_t> frame;
    for (std::uint32_t y = 0; y < kScreenHeight; ++y)
      for (std::uint32_t x = 0; x < kScreenWidth; ++x) frame.push_back(Pixel(x, y) & 0xFFFFFF);
    EXPECT_EQ(frame[34 * kScreenWidth + 2], 0xAA5500u);          // row 0 under the sprite
    EXPECT_EQ(frame[42 * kScreenWidth + 12], kBlue & 0xFFFFFF);  // row 1 over it
    EXPECT_EQ(frame[30 * kScreenWidth + 20], kYellow & 0xFFFFFF);
    EXPECT_EQ(frame[20 * kScreenWidth + 30], 0xAA5500u);
    SceneTest::TearDown();
    if (reference.empty()) {
      reference = frame;
    } else {
      EXPECT_EQ(frame, reference) << band_area << " on " << workers;
    }
  }
}

}  // namespace
}  // namespace kve

namespace kve {
namespace {

// The manager's landscape rows turn the class codes into their small codes: listed ones, 65535
// for one the row does not list, plain 14 for an empty cell, -1 for another pool's handle.
TEST_F(LandscapeTest, ManagerRowCodes) {
  const std::uint32_t h = manager().CreateLandscape({kCellWidth, kRowHeight, kBlock, kBase, 10, 1});
  ASSERT_NE(h, 0u);
  const std::uint32_t sprite = manager().CreateSprite();
  std::uint32_t out[2] = {77, 77};
  const std::vector<std::int32_t> pillars =
      Pillars({Pillar({kPartRed}, 1), Pillar({kPartGreen}, 1)});
  const std::vector<std::int32_t> cells = {0, -1, 1, 0};
  const std::vector<std::uint32_t> floor_cells = {0, 0, 1, 1};
  const std::array<std::int32_t, 5> floor = {0, 8, 8, 4, 0};
  MakeBitmap(20, 16, 8, kPixel32, [](int, int) { return kBlue; });
  struct Case {
    const char* what;
    std::function<std::int32_t()> row;
    std::int32_t code;
  };
  const Case cases[] = {
      {"priority without map", [&] { return manager().GetLandscapeCellPriority(out, h, 0, 0); },
       13},
      {"cell at without map", [&] { return manager().GetLandscapeCellAt(out, h, 5, 5, 0); }, 13},
      {"part image without parts", [&] { return manager().CopyLandscapePartImage(h, 20, 0); }, 4},
      {"pillars without bitmap",
       [&] { return manager().SetLandscapePillars(h, 99, 4, kPartRects, 2, 1, pillars); }, 1},
      {"pillars",
       [&] { return manager().SetLandscapePillars(h, kParts, 4, kPartRects, 2, 1, pillars); }, 0},
      {"map of 0 lines", [&] { return manager().SetLandscapeMap(h, 2, 0, cells); }, 5},
      {"map", [&] { return manager().SetLandscapeMap(h, 2, 2, cells); }, 0},
      {"floors of count 0", [&] { return manager().SetLandscapeParts(h, kParts, 0, floor); }, 2},
      {"floors", [&] { return manager().SetLandscapeParts(h, kParts, 1, floor); }, 0},
      {"floor slot 4", [&] { return manager().SetLandscapeFloors(h, 2, floor_cells, 4, 0, 0); },
       16},
      {"floor 1", [&] { return manager().SetLandscapeFloors(h, 2, floor_cells, 0, 1, 0); }, 17},
      {"no floor cells", [&] { return manager().SetLandscapeFloors(h, 0, {}, 9, 9, 0); }, 0},
      {"bad line", [&] { return manager().GetLandscapeCellPriority(out, h, 2, 0); }, 11},
      {"bad column", [&] { return manager().GetLandscapeCellPriority(out, h, 0, 2); }, 12},
      {"empty cell", [&] { return manager().GetLandscapeCellPriority(out, h, 0, 1); }, 14},
      {"empty cell image", [&] { return manager().CopyLandscapeCellImage(21, h, 0, 1); }, 14},
      {"cell pillar 5", [&] { return manager().SetLandscapeCellPillar(h, 0, 0, 5); }, 10},
      {"cell pillar none", [&] { return manager().SetLandscapeCellPillar(h, 0, 0, 0xFFFFFFFF); },
       0},
      {"silhouette type", [&] { return manager().SetLandscapeCellSilhouette(h, 0, 0, 3, 0, 0); },
       18},
      {"silhouette level", [&] { return manager().SetLandscapeCellSilhouette(h, 0, 0, 1, 300, 0); },
       19},
      {"part 9", [&] { return manager().CopyLandscapePartImage(h, 20, 9); }, 8},
      {"part of another size", [&] { return manager().CopyLandscapePartImage(h, 20, kPartBlue); },
       9},
      {"part image", [&] { return manager().CopyLandscapePartImage(h, 20, kPartRed); }, 0},
      {"refused priority", [&] { return manager().PlaceLandscape(h, 0, 0, 0, 0, 65535); }, 65535},
      {"place", [&] { return manager().PlaceLandscape(h, 0, 0, 0, 0, 3); }, 0},
      {"sprite handle", [&] { return manager().GetLandscapeCellPriority(out, sprite, 0, 0); }, -1},
      {"map handle", [&] { return manager().PlaceLandscape(0xA0000000, 0, 0, 0, 0, 0); }, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.row(), c.code) << c.what;
  EXPECT_EQ(manager().GetLandscapeCellPriority(out, h, 1, 1), 0);
  EXPECT_EQ(out[0], 3u + 10 + 1);
  EXPECT_EQ(manager().SetLandscapeDisplayState(h, 1), 1u);
  EXPECT_EQ(manager().SetLandscapeDisplayState(sprite, 1), 0u);
  // The cell under a point: line and column.
  EXPECT_EQ(manager().GetLandscapeCellAt(out, h, 12, 42, 0), 0);
  EXPECT_EQ(out[0], 1u);
  EXPECT_EQ(out[1], 0u);
  EXPECT_EQ(manager().GetLandscapeCellAt(out, h, 5, 2, 0), 14);
}

}  // namespace
}  // namespace kve

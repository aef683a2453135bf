// Chip maps composed in a scene: the view and chip sizes they accept, the sheets they refuse, the
// view table against a reference drawn from the map data (with and without wrap, a map narrower
// than the view), refreshing one chip after the sheet's pixels changed, a replaced sheet, and the
// same frames in bands on one and on four workers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

#include "display/manager/dsp_obj_mngr.h"
#include "display/objects/tiles/dsp_obj_map.h"
#include "foundation/threads/worker_pool.h"
#include "graphics/compose.h"
#include "tests/display/scene_test_support.h"

namespace kve {
namespace {

using testing::kScreenHeight;
using testing::kScreenWidth;

constexpr std::int32_t kSheet = 3;
constexpr std::uint32_t kChip = 8;
constexpr std::uint32_t kSheetColumns = 3;
constexpr std::uint32_t kSheetRows = 2;
constexpr std::uint32_t kMapWidth = 5;
constexpr std::uint32_t kMapHeight = 4;
constexpr std::int32_t kAtX = 4;
constexpr std::int32_t kAtY = 6;

// Each chip is one colour with a small gradient, so a shifted chip shows.
std::uint32_t ChipPixel(std::uint32_t chip, std::uint32_t x, std::uint32_t y) {
  return ((chip * 40 + 20) << 16) | ((x * 16) << 8) | (y * 16 + chip);
}

class ChipMapTest : public testing::BitmapSceneTest {
 protected:
  void SetUp() override {
    BitmapSceneTest::SetUp();
    MakeSheet(kSheet);
    manager().SetBackgroundState(1, 0);
  }
  void MakeSheet(std::int32_t number) {
    MakeBitmap(number, kChip * kSheetColumns, kChip * kSheetRows, kPixel24, [](int x, int y) {
      const auto ux = static_cast<std::uint32_t>(x);
      const auto uy = static_cast<std::uint32_t>(y);
      return ChipPixel(uy / kChip * kSheetColumns + ux / kChip, ux % kChip, uy % kChip);
    });
  }
  // A 4 x 3 view over the 5 x 4 map whose cell (x, y) holds chip (x + 2y) % 7 (6 lies outside
  // the sheet of 6 chips and shows cleared).
  CDspObjMap& MakeMap(std::uint32_t width = kMapWidth, std::uint32_t height = kMapHeight) {
    handle_ = manager().CreateMap();
    auto* map = dynamic_cast<CDspObjMap*>(manager().FindMap(handle_));
    EXPECT_NE(map, nullptr);
    EXPECT_EQ(manager().SetMapChipSize(handle_, 4, 3, kChip, kChip), 0);
    data_.clear();
    for (std::uint32_t y = 0; y < height; ++y)
      for (std::uint32_t x = 0; x < width; ++x) data_.push_back((x + 2 * y) % 7);
    map_width_ = width;
    map_height_ = height;
    EXPECT_EQ(manager().SetMapTerrain(handle_, width, height, data_), 0);
    EXPECT_EQ(manager().PlaceMap(handle_, kSheet, kAtX, kAtY, kComposeCopy, 0, 0), 0);
    manager().SetMapDisplayState(handle_, 1);
    return *map;
  }
  std::vector<std::uint32_t> Frame() {
    manager().InvalidateAll();
    Compose();
    std::vector<std::uint32_t> frame;
    for (std::uint32_t y = 0; y < kScreenHeight; ++y)
      for (std::uint32_t x = 0; x < kScreenWidth; ++x) frame.push_back(Pixel(x, y) & 0xFFFFFF);
    return frame;
  }
  // The frame the view should show, over black.
  std::vector<std::uint32_t> Expected(std::uint32_t mx, std::uint32_t my, std::uint32_t ox,
                                      std::uint32_t oy, bool wrap) const {
    std::vector<std::uint32_t> frame(kScreenWidth * kScreenHeight, 0);
    for (std::uint32_t y = 0; y < 3 * kChip; ++y) {
      for (std::uint32_t x = 0; x < 4 * kChip; ++x) {
        const std::uint32_t sx = x + ox;
        const std::uint32_t sy = y + oy;
        std::uint32_t cx = mx + sx / kChip;
        std::uint32_t cy = my + sy / kChip;
        if (wrap) {
          cx %= map_width_;
          cy %= map_height_;
        }
        std::uint32_t value = 0;
        if (cx < map_width_ && cy < map_height_) {
          const std::uint32_t chip = data_[cy * map_width_ + cx];
          if (chip < kSheetColumns * kSheetRows) value = ChipPixel(chip, sx % kChip, sy % kChip);
        }
        frame[(y + kAtY) * kScreenWidth + x + kAtX] = value;
      }
    }
    return frame;
  }

  std::uint32_t handle_ = 0;
  std::vector<std::uint16_t> data_;
  std::uint32_t map_width_ = 0;
  std::uint32_t map_height_ = 0;
};

TEST_F(ChipMapTest, CreateChecksViewAndChipSizes) {
  CDspObjMap map(0);
  const std::vector<
      std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>>
      cases = {
          {20, 15, 32, 32, 0},          {32, 24, 32, 32, 0},           {33, 15, 32, 32, 0x80000002},
          {20, 25, 32, 32, 0x80000002}, {0, 15, 32, 32, 0x80000002},   {20, 0, 32, 32, 0x80000002},
          {20, 15, 0, 32, 0x80000003},  {20, 15, 32, 257, 0x80000003}, {1, 1, 256, 256, 0},
      };
  for (const auto& [columns, rows, width, height, code] : cases) {
    EXPECT_EQ(map.Create(columns, rows, width, height), code)
        << columns << " x " << rows << " of " << width << " x " << height;
  }
  std::uint32_t w = 0, h = 0;
  ASSERT_TRUE(map.GetPixelSize(&w, &h));
  EXPECT_EQ(w, 256u);
  EXPECT_EQ(h, 256u);
}

TEST_F(ChipMapTest, SetChipsRefusals) {
  CDspObjMap map(0);
  EXPECT_FALSE(map.SetChips(kSheet));  // no surface
  ASSERT_EQ(map.Create(4, 3, kChip, kChip), 0u);
  EXPECT_FALSE(map.SetChips(99));  // no bitmap
  MakeBitmap(5, kChip - 1, 40, kPixel24, [](int, int) { return 0; });
  EXPECT_FALSE(map.SetChips(5));  // no whole chip across
  MakeBitmap(6, 40, kChip - 1, kPixel32, [](int, int) { return 0; });
  EXPECT_FALSE(map.SetChips(6));  // none down
  MakeBitmap(7, 40, 40, kPixel8, [](int, int) { return 0; });
  EXPECT_FALSE(map.SetChips(7));  // a format the surface cannot take
  EXPECT_TRUE(map.SetChips(kSheet));
  EXPECT_EQ(map.GetChipCount(), kSheetColumns * kSheetRows);
  EXPECT_EQ(map.Place(7, 0, 0, 128, 0, 0), 0x80000001u);
  // A 1-pixel chip grid holds at most 65535 chips.
  ASSERT_EQ(map.Create(1, 1, 1, 1), 0u);
  MakeBitmap(8, 300, 300, kPixel24, [](int, int) { return 0; });
  EXPECT_TRUE(map.SetChips(8));
  EXPECT_EQ(map.GetChipCount(), 65535u);
}

TEST_F(ChipMapTest, ViewTableMatchesTheMap) {
  const CDspObjMap& map = MakeMap();
  struct Case {
    std::int32_t mx, my, ox, oy;
    std::uint32_t wrap;
    std::int32_t code;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0, 0},  {1, 1, 3, 5, 0, 0},  {3, 2, 5, 3, 0, 0},  {3, 2, 5, 3, 1, 0},
      {4, 3, 7, 7, 1, 0},  {5, 0, 0, 0, 0, 5},  {0, 4, 0, 0, 1, 5},  {0, 0, 8, 0, 0, 5},
      {0, 0, 0, 8, 0, 5},  {-1, 0, 0, 0, 1, 5}, {0, -1, 0, 0, 0, 5}, {0, 0, -1, 0, 0, 5},
      {0, 0, 0, -3, 0, 5},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(manager().SetMapViewPosition(handle_, c.mx, c.my, c.ox, c.oy, c.wrap), c.code)
        << c.mx << "," << c.my << " +" << c.ox << "," << c.oy << " wrap " << c.wrap;
    if (c.code != 0) continue;
    EXPECT_EQ(Frame(), Expected(static_cast<std::uint32_t>(c.mx), static_cast<std::uint32_t>(c.my),
                                static_cast<std::uint32_t>(c.ox), static_cast<std::uint32_t>(c.oy),
                                c.wrap != 0))
        << c.mx << "," << c.my << " +" << c.ox << "," << c.oy << " wrap " << c.wrap;
  }
  // The lower-right corner without wrap wants nothing beyond the map.
  ASSERT_EQ(manager().SetMapViewPosition(handle_, 4, 3, 0, 0, 0), 0);
  EXPECT_EQ(map.WantedChip(1, 0), CDspObjMap::kNoChip);
  EXPECT_EQ(map.WantedChip(0, 1), CDspObjMap::kNoChip);
}

TEST_F(ChipMapTest, MapNarrowerThanTheViewRepeats) {
  MakeMap(2, 2);
  ASSERT_EQ(manager().SetMapViewPosition(handle_, 1, 1, 2, 4, 1), 0);
  EXPECT_EQ(Frame(), Expected(1, 1, 2, 4, true));
  ASSERT_EQ(manager().SetMapViewPosition(handle_, 1, 1, 2, 4, 0), 0);
  EXPECT_EQ(Frame(), Expected(1, 1, 2, 4, false));
}

// Two chips change in the sheet under the same stamp; refreshing one redraws exactly the cells
// showing it.
TEST_F(ChipMapTest, RefreshRedrawsOnlyTheCellsOfTheChip) {
  CDspObjMap& map = MakeMap();
  ASSERT_EQ(manager().SetMapViewPosition(handle_, 0, 0, 0, 0, 0), 0);
  const std::vector<std::uint32_t> before = Frame();
  const ImageDescriptor sheet = Bitmap(kSheet);
  for (std::uint32_t chip : {1u, 2u}) {
    for (std::uint32_t y = 0; y < kChip; ++y)
      std::memset(sheet.Row(y) + chip * kChip * sheet.bytes_per_pixel, 0x77,
                  kChip * sheet.bytes_per_pixel);
  }
  EXPECT_EQ(Frame(), before);  // nothing asked for a redraw
  EXPECT_EQ(manager().RefreshMapChip(handle_, 1), 0);
  const std::vector<std::uint32_t> after = Frame();
  int changed = 0;
  for (std::uint32_t y = 0; y < kScreenHeight; ++y) {
    for (std::uint32_t x = 0; x < kScreenWidth; ++x) {
      const std::size_t i = y * kScreenWidth + x;
      const bool in_view = x >= kAtX && y >= kAtY && x < kAtX + 4 * kChip && y < kAtY + 3 * kChip;
      const bool shows_one =
          in_view && data_[((y - kAtY) / kChip) * kMapWidth + (x - kAtX) / kChip] == 1;
      if (shows_one) {
        EXPECT_EQ(after[i], 0x777777u) << x << "," << y;
        ++changed;
      } else {
        ASSERT_EQ(after[i], before[i]) << x << "," << y;
      }
    }
  }
  EXPECT_GT(changed, 0);
  EXPECT_EQ(map.ShownChip(1, 0), 1u);
  // Without a surface there is nothing to refresh.
  CDspObjMap empty(1);
  EXPECT_EQ(empty.RefreshChip(0), 0x80000006u);
}

TEST_F(ChipMapTest, ReplacedSheetClearsTheSurface) {
  MakeMap();
  ASSERT_EQ(manager().SetMapViewPosition(handle_, 0, 0, 0, 0, 0), 0);
  ASSERT_EQ(Frame(), Expected(0, 0, 0, 0, false));
  MakeSheet(kSheet);  // a new picture under a new stamp
  ASSERT_EQ(manager().SetMapViewPosition(handle_, 1, 0, 0, 0, 0), 0);
  EXPECT_EQ(Frame(), std::vector<std::uint32_t>(kScreenWidth * kScreenHeight, 0));
  // Placing the new sheet draws again.
  ASSERT_EQ(manager().PlaceMap(handle_, kSheet, kAtX, kAtY, kComposeCopy, 0, 0), 0);
  EXPECT_EQ(Frame(), Expected(1, 0, 0, 0, false));
}

TEST_F(ChipMapTest, BandsAndWorkersGiveTheSameFrame) {
  std::vector<std::uint32_t> reference;
  for (const auto& [band_area, workers] :
       std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0xFFFFFFFF, 1}, {64, 1}, {64, 4}}) {
    DCDstrbtdPrcssng pool(workers);
    MakeScene(band_area, &pool);
    AttachBitmaps(&graphics_);
    MakeMap();
    std::vector<std::uint32_t> frames;
    for (const auto& [mx, my, ox, oy] :
         std::vector<std::array<std::int32_t, 4>>{{0, 0, 0, 0}, {1, 1, 3, 5}, {3, 2, 7, 1}}) {
      ASSERT_EQ(manager().SetMapViewPosition(handle_, mx, my, ox, oy, 1), 0);
      const std::vector<std::uint32_t> frame = Frame();
      frames.insert(frames.end(), frame.begin(), frame.end());
    }
    SceneTest::TearDown();
    if (reference.empty()) {
      reference = frames;
    } else {
      EXPECT_EQ(frames, reference) << band_area << " on " << workers;
    }
  }
}

}  // namespace
}  // namespace kve

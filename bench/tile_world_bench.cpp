// Chip maps and landscapes through the display-object manager into a screen texture, beside
// pixman in the same run:
//  - a chip map of 32-pixel chips, the largest view a map takes (32 x 24 chips, 1024 x 768),
//    scrolled by one chip each frame and composed, against pixman copying the same chips into a
//    surface (SRC) and that onto the frame;
//  - a 1920 x 1080 frame of a 64 x 64 landscape with a floor on every cell, composed whole on one
//    worker and on every logical processor, against pixman clearing the frame and drawing the
//    same pillar and floor images OVER (the floors at their level) in the same order on one
//    thread.
// Prints ours / pixman at the end (goal on one worker: at most 1).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/image_bench_support.h"
#include "bench/ratio_reporter.h"
#include "display/manager/display_object_functions.h"
#include "display/manager/dsp_obj_mngr.h"
#include "display/objects/tiles/dsp_obj_landscape.h"
#include "display/objects/tiles/dsp_obj_map.h"
#include "foundation/threads/worker_pool.h"
#include "graphics/compose.h"
#include "graphics/graphic_mngr.h"
#include "graphics/image_library.h"
#include "shell/system_info.h"

namespace kve {
namespace {

using bench::kFrameHeight;
using bench::kFrameWidth;
// Signed copies of the frame size, for the pitch arithmetic and for pixman, which takes int sizes
// and positions.
constexpr std::int32_t kW = static_cast<std::int32_t>(kFrameWidth);
constexpr std::int32_t kH = static_cast<std::int32_t>(kFrameHeight);
// This and kParts are bitmap numbers in the graphics manager: FillBitmap creates the sheets under
// them and TileScene::Bitmap looks them up again.
constexpr std::int32_t kChipSheet = 1;
constexpr std::int32_t kParts = 2;
constexpr std::uint32_t kChip = 32;
constexpr std::uint32_t kViewColumns = 32;
constexpr std::uint32_t kViewRows = 24;
constexpr std::uint32_t kSheetChips = 16;  // a 4 x 4 sheet
// The map is far wider than the 32-chip view, so the scroll position runs from 0 to 255 before it
// wraps.
constexpr std::uint32_t kMapSide = 256;
constexpr std::uint32_t kCells = 64;
constexpr std::uint32_t kCellWidth = 32;
constexpr std::uint32_t kRowHeight = 16;
constexpr std::uint32_t kBlock = 16;
constexpr std::uint32_t kBase = 64;

// Opaque chips of varied colours; parts and floors with soft alpha edges.
std::uint32_t ChipPixel(std::uint32_t x, std::uint32_t y) {
  // The mask keeps each channel within its own byte before the shift, so the colours wrap instead
  // of spilling into the next channel. At x = 40, y = 0 red is 280 & 0xFF = 24 and green is 200.
  return 0xFF000000u | ((x * 7 + y * 3) & 0xFF) << 16 | ((x * 5) & 0xFF) << 8 | ((y * 9) & 0xFF);
}
std::uint32_t PartPixel(std::uint32_t x, std::uint32_t y) {
  // Columns 0 and 31 of each 32 get alpha 0x80. On the 64-pixel sheet these are columns 0, 31, 32
  // and 63, so both parts have soft left and right edges, while the 24-pixel floor has only its
  // left one.
  const std::uint32_t edge = (x % 32 == 0 || x % 32 == 31) ? 0x80u : 0xFFu;
  // The colour is not multiplied by the alpha here.
  return edge << 24 | ((x * 11) & 0xFF) << 16 | ((y * 13) & 0xFF) << 8 | 0x40;
}

// Creates the bitmap and fills it through its descriptor, calling pixel once per position. Row
// gives the start of each line, so the loop does not depend on the bitmap's pitch.
void FillBitmap(DCGraphicMngr& graphics, std::int32_t number, std::uint32_t width,
                std::uint32_t height, std::uint32_t (*pixel)(std::uint32_t, std::uint32_t)) {
  graphics.CreateBitmap(number, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                        kPixel32);
  ImageDescriptor image;
  graphics.GetBitmapDescriptor(&image, number);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint32_t v = pixel(x, y);
      std::memcpy(image.Row(y) + 4 * x, &v, 4);
    }
  }
}

// The part sheet: two 32 x 16 parts (a block and a top), a 24 x 12 floor below them.
constexpr std::int32_t kPartRects[] = {0, 0, 32, 16, 0, 32, 0, 32, 16, 0};
// The values begin with x, y, width and height. Row 16 lies just under the two 16-row parts, and
// the floor ends at row 27 of the 32-row sheet.
constexpr std::int32_t kFloorRect[] = {0, 16, 24, 12, 0};

// The screen with a chip map or a landscape, composed over a pool of the given workers.
class TileScene {
 public:
  // Each scene installs its own graphics and display managers as the global ones, so only one
  // scene may be alive at a time. The graphics manager is installed before the bitmap tables are
  // attached, and the display manager before CDspObj attaches to it.
  explicit TileScene(std::uint32_t workers) : pool_(workers), texture_(kFrameWidth * kFrameHeight) {
    BuildImageTables();
    SetGraphicMngr(&graphics_);
    DCDspObjMngr::AttachBitmapTable();
    CDspObj::AttachBitmapTable();
    const std::uint32_t band = ComputeBandArea(kFrameWidth, kFrameHeight);
    manager_ = std::make_unique<DCDspObjMngr>(0, band, &pool_);
    SetDspObjMngr(manager_.get());
    CDspObj::AttachManager();
    manager_->SetScreenFormat(kFrameWidth, kFrameHeight, kPixel24, band);
    // The texture has 4 bytes per pixel, hence the pitch of kW * 4, although the screen format is
    // kPixel24. The manager is given a pointer into texture_, so that vector must not be resized
    // while the manager lives.
    const ScreenTexture texture{reinterpret_cast<std::uint8_t*>(texture_.data()), kW * 4,
                                kFrameWidth, kFrameHeight};
    manager_->SetScreenTexture(&texture);
    // Four by four chips of 32 pixels make a 128 x 128 sheet, which holds exactly the kSheetChips
    // chips that the random terrain can name.
    FillBitmap(graphics_, kChipSheet, 4 * kChip, 4 * kChip, ChipPixel);
    FillBitmap(graphics_, kParts, 64, 32, PartPixel);
  }
  // The display manager goes first, because it was given the pool and the texture; left to member
  // order, texture_ would be destroyed before it. The global pointers are then cleared so that
  // none is left pointing into this scene.
  ~TileScene() {
    manager_.reset();
    SetDspObjMngr(nullptr);
    CDspObj::AttachManager();
    SetGraphicMngr(nullptr);
  }
  TileScene(const TileScene&) = delete;
  TileScene& operator=(const TileScene&) = delete;

  // The manager creates the map and hands back a handle, through which the object is found. The
  // returned reference is not owned by the caller and must not be used after the scene is gone.
  CDspObjMap& MakeMap() {
    const std::uint32_t h = manager_->CreateMap();
    auto& map = *dynamic_cast<CDspObjMap*>(manager_->FindMap(h));
    map.Create(kViewColumns, kViewRows, kChip, kChip);
    std::vector<std::uint16_t> terrain(kMapSide * kMapSide);
    // BM_PixmanMapScroll uses the same seed and the same draws, and the sequence of mt19937 is
    // fixed by the standard, so both benchmarks show the same terrain. Change both together.
    std::mt19937 random(3);
    for (std::uint16_t& chip : terrain) chip = static_cast<std::uint16_t>(random() % kSheetChips);
    map.SetMapData(kMapSide, kMapSide, terrain);
    map.Place(kChipSheet, 0, 0, kComposeCopy, 0, 0);
    map.SetDisplayState(1);
    return map;
  }
  // Builds three pillars of one to three levels, spreads them over 64 x 64 cells and lays a floor
  // on each cell. BM_PixmanLandscape repeats the cell pattern, the offset and the floor level by
  // hand, so a change here must be made there too.
  CDspObjLandscape& MakeLandscape() {
    const std::uint32_t h =
        manager_->CreateLandscape({kCellWidth, kRowHeight, kBlock, kBase, 4, 1});
    auto& land = *dynamic_cast<CDspObjLandscape*>(manager_->FindLandscape(h));
    const ImageDescriptor parts = Bitmap(kParts);
    std::vector<std::int32_t> pillars;
    for (std::int32_t levels = 1; levels <= 3; ++levels) {
      // Each pillar is a record of fixed length in which unused values stay -1.
      std::vector<std::int32_t> pillar(kLandscapePillarValues, -1);
      pillar[0] = levels;
      // The comparison gives part 1, the top, for the highest level and part 0, the block, below
      // it. With three levels, values 1 to 3 become 0, 0, 1.
      for (std::int32_t level = 0; level < levels; ++level) pillar[1 + level] = level + 1 == levels;
      pillar[kLandscapePillarValues - 1] = levels;
      pillars.insert(pillars.end(), pillar.begin(), pillar.end());
    }
    land.SetParts(parts, 2, kPartRects, 1, 3, pillars);
    land.SetFloors(parts, 1, kFloorRect);
    std::vector<std::int32_t> cells(kCells * kCells);
    // Pillars repeat in the order 0, 1, 2 by running cell index. As 64 % 3 is 1, each row starts
    // one pillar later than the row before: row 1 begins with pillar 1.
    for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<std::int32_t>(i % 3);
    land.SetCells(kCells, kCells, cells);
    // Level 64 is the value that the mask in BM_PixmanLandscape reproduces.
    for (std::uint32_t row = 0; row < kCells; ++row)
      for (std::uint32_t column = 0; column < kCells; ++column)
        land.SetCellFloor(row, column, 0, 0, 64);
    // This offset moves the first rows and columns partly outside the frame; the pixman version
    // adds the same -300 and -200 to each cell rectangle.
    land.Place(-300, -200, kComposeDraw, 0, 0);
    land.SetDisplayState(1);
    manager_->ResortObject(&land);
    return land;
  }
  // The descriptor points at the pixels held for the scene's bitmap and does not own them, so keep
  // the scene alive for as long as the descriptor, or an image wrapped around it, is in use.
  ImageDescriptor Bitmap(std::int32_t number) {
    ImageDescriptor image;
    graphics_.GetBitmapDescriptor(&image, number);
    return image;
  }
  void RedrawWhole() { manager_->RedrawScreen(); }
  const std::uint32_t* pixels() const { return texture_.data(); }

 private:
  // Declared before the manager, so that the pool is built before the manager receives its
  // address.
  DCDstrbtdPrcssng pool_;
  DCGraphicMngr graphics_;
  std::unique_ptr<DCDspObjMngr> manager_;
  std::vector<std::uint32_t> texture_;
};

// The map redraws the chips that changed and composes its view onto the frame.
void BM_MapScroll(benchmark::State& state) {
  // Building the scene, the map and the frame stays outside the loop, so only setting the view and
  // rendering are timed.
  TileScene scene(1);
  CDspObjMap& map = scene.MakeMap();
  bench::FramePair frame(kPixel24, kPixel24);
  // Rectangles include their right and bottom edges, hence the -1: the view runs from 0 to 1023
  // and from 0 to 767.
  const PixelRect view{0, 0, static_cast<std::int32_t>(kViewColumns * kChip) - 1,
                       static_cast<std::int32_t>(kViewRows * kChip) - 1};
  std::int32_t x = 0;
  for (auto _ : state) {
    map.SetView(x, 0, 0, 0, 1);
    // Moves one chip per frame and returns to column 0 after column 255.
    x = (x + 1) % static_cast<std::int32_t>(kMapSide);
    // The map renders straight into the frame, without passing through the display manager or the
    // scene's texture.
    map.Render(frame.destination, view, 0);
    benchmark::DoNotOptimize(frame.destination_bytes.data());
  }
}

// Makes a pixman image over the existing pixels without copying them. The pitch is in bytes and
// pixman needs it to be a multiple of 4. The caller releases the image and keeps the pixels alive
// until then.
pixman_image_t* Wrap(const ImageDescriptor& image, pixman_format_code_t format) {
  return pixman_image_create_bits(format, static_cast<int>(image.width),
                                  static_cast<int>(image.height),
                                  reinterpret_cast<std::uint32_t*>(image.pixels), image.pitch);
}

void BM_PixmanMapScroll(benchmark::State& state) {
  // The scene serves only as the source of the chip sheet here; its manager and pool take no part
  // in the timed loop.
  TileScene scene(1);
  const ImageDescriptor sheet = scene.Bitmap(kChipSheet);
  pixman_image_t* chips = Wrap(sheet, PIXMAN_a8r8g8b8);
  // The surface is one chip larger than the view each way, 1056 x 800 pixels. The loops below run
  // to and including kViewRows and kViewColumns to fill it, which makes 33 x 25 = 825 chip copies
  // per frame.
  const int sw = static_cast<int>((kViewColumns + 1) * kChip);
  const int sh = static_cast<int>((kViewRows + 1) * kChip);
  std::vector<std::uint32_t> surface_pixels(static_cast<std::size_t>(sw) * sh);
  std::vector<std::uint32_t> frame_pixels(kFrameWidth * kFrameHeight);
  pixman_image_t* surface =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, sw, sh, surface_pixels.data(), sw * 4);
  pixman_image_t* frame =
      pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, frame_pixels.data(), kW * 4);
  std::mt19937 random(3);
  std::vector<std::uint16_t> terrain(kMapSide * kMapSide);
  for (std::uint16_t& chip : terrain) chip = static_cast<std::uint16_t>(random() % kSheetChips);
  std::uint32_t x = 0;
  for (auto _ : state) {
    for (std::uint32_t i = 0; i <= kViewRows; ++i) {
      for (std::uint32_t j = 0; j <= kViewColumns; ++j) {
        // The column wraps at the map's right edge: with x = 250, j = 10 reads column 4. Rows need
        // no wrap, since i stays at 24 or below.
        const std::uint16_t chip = terrain[i * kMapSide + (x + j) % kMapSide];
        // The chip number gives its place on the four-column sheet: chip 6 is read from x = 6 % 4
        // * 32 = 64 and y = 6 / 4 * 32 = 32.
        pixman_image_composite32(
            PIXMAN_OP_SRC, chips, nullptr, surface, static_cast<int>(chip % 4 * kChip),
            static_cast<int>(chip / 4 * kChip), 0, 0, static_cast<int>(j * kChip),
            static_cast<int>(i * kChip), static_cast<int>(kChip), static_cast<int>(kChip));
      }
    }
    x = (x + 1) % kMapSide;
    // Only the 1024 x 768 view is copied; the extra row and column of the surface stay out of the
    // frame.
    pixman_image_composite32(PIXMAN_OP_SRC, surface, nullptr, frame, 0, 0, 0, 0, 0, 0,
                             static_cast<int>(kViewColumns * kChip),
                             static_cast<int>(kViewRows * kChip));
    benchmark::DoNotOptimize(frame_pixels.data());
  }
  // Releasing an image does not free the pixels it was given; those belong to the vectors and the
  // scene, which outlive these calls.
  pixman_image_unref(frame);
  pixman_image_unref(surface);
  pixman_image_unref(chips);
}

void BM_Landscape(benchmark::State& state) {
  // The worker count comes from the Arg calls at the registration below.
  TileScene scene(static_cast<std::uint32_t>(state.range(0)));
  scene.MakeLandscape();
  for (auto _ : state) {
    scene.RedrawWhole();
    benchmark::DoNotOptimize(scene.pixels());
  }
}

// The same pillar and floor images, premultiplied once, drawn OVER cell by cell, rows from the
// back, each floor after its pillar through a mask of its level, onto a frame first cleared to
// black as the engine's composition clears the screen behind the landscape.
void BM_PixmanLandscape(benchmark::State& state) {
  // The engine's landscape is built here too, because its composed pillar images, cell rectangles
  // and cell keys drive the pixman drawing.
  TileScene scene(1);
  CDspObjLandscape& land = scene.MakeLandscape();
  std::vector<std::vector<std::uint32_t>> premultiplied;
  std::vector<pixman_image_t*> pillars;
  for (std::uint32_t p = 0; p < land.GetPillarCount(); ++p) {
    const ImageDescriptor& image = *land.GetPillarImage(p);
    std::vector<std::uint32_t> pixels(std::size_t{image.width} * image.height);
    for (std::uint32_t y = 0; y < image.height; ++y) {
      for (std::uint32_t x = 0; x < image.width; ++x) {
        std::uint32_t v = 0;
        std::memcpy(&v, image.Row(y) + 4 * x, 4);
        const std::uint32_t a = v >> 24;
        // OVER in pixman expects colours already multiplied by alpha. The division truncates: a
        // channel of 200 at alpha 128 becomes 25600 / 255 = 100.
        auto channel = [&](int shift) { return ((v >> shift & 0xFF) * a / 255) << shift; };
        pixels[std::size_t{y} * image.width + x] =
            (a << 24) | channel(16) | channel(8) | channel(0);
      }
    }
    // Moving a vector keeps its buffer, and so does the growth of the outer vector, which moves
    // its elements. The data pointers given to earlier pixman images therefore stay valid.
    premultiplied.push_back(std::move(pixels));
    pillars.push_back(pixman_image_create_bits(
        PIXMAN_a8r8g8b8, static_cast<int>(image.width), static_cast<int>(image.height),
        premultiplied.back().data(), static_cast<int>(image.width * 4)));
  }
  const ImageDescriptor parts = scene.Bitmap(kParts);
  std::vector<std::uint32_t> floor_pixels(24 * 12);
  // Row 16 + y follows the floor's place in kFloorRect, and 96 bytes are its 24 pixels of 4 bytes.
  for (std::uint32_t y = 0; y < 12; ++y) std::memcpy(&floor_pixels[y * 24], parts.Row(16 + y), 96);
  pixman_image_t* floor =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, 24, 12, floor_pixels.data(), 24 * 4);
  std::vector<std::uint32_t> frame_pixels(kFrameWidth * kFrameHeight);
  pixman_image_t* frame =
      pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, frame_pixels.data(), kW * 4);
  const pixman_color_t black = {0, 0, 0, 0xFFFF};
  pixman_image_t* background = pixman_image_create_solid_fill(&black);
  // The floors' level 64 keeps (256 - 64) / 256 of them.
  const pixman_color_t kept = {0, 0, 0, 0xC000};
  // As a mask, the solid colour acts through its alpha alone. Channels have 16 bits, so three
  // quarters is 0xC000, and the zero colour values do not darken the floor.
  pixman_image_t* floor_level = pixman_image_create_solid_fill(&kept);
  for (auto _ : state) {
    // SRC replaces the whole previous frame; without it the soft edges would blend with what the
    // last iteration drew.
    pixman_image_composite32(PIXMAN_OP_SRC, background, nullptr, frame, 0, 0, 0, 0, 0, 0, kW, kH);
    for (std::uint32_t row = 0; row < kCells; ++row) {
      for (std::uint32_t column = 0; column < kCells; ++column) {
        const PixelRect rect = land.GetCellRect(row, column);
        if (land.GetCellKey(row, column) == 0) continue;
        const std::uint32_t p =
            column % 3 == 0 ? (row * kCells + column) % 3 : (row * kCells + column) % 3;
        const ImageDescriptor& image = *land.GetPillarImage(p);
        // The rectangle includes its last column and row, hence the + 1 in both sizes. Cells that
        // lie partly or wholly outside the frame are clipped by pixman.
        pixman_image_composite32(PIXMAN_OP_OVER, pillars[p], nullptr, frame, 0, 0, 0, 0,
                                 rect.left - 300, rect.top - 200, rect.right - rect.left + 1,
                                 rect.bottom - rect.top + 1);
        // The floor is centred across the pillar: a pillar 32 pixels wide puts it (32 - 24) / 2 =
        // 4 pixels in. It must follow its own pillar and precede the next cell, or the overlaps
        // would come out differently.
        pixman_image_composite32(PIXMAN_OP_OVER, floor, floor_level, frame, 0, 0, 0, 0,
                                 rect.left - 300 + (static_cast<int>(image.width) - 24) / 2,
                                 rect.top - 200 + 8, 24, 12);
      }
    }
    benchmark::DoNotOptimize(frame_pixels.data());
  }
  pixman_image_unref(floor_level);
  pixman_image_unref(background);
  pixman_image_unref(frame);
  pixman_image_unref(floor);
  for (pixman_image_t* pillar : pillars) pixman_image_unref(pillar);
}

// Wall-clock time is what counts when workers share the composition, since the processor time of
// the main thread would leave out theirs. UseRealTime also adds /real_time to the reported names,
// on which main relies.
BENCHMARK(BM_MapScroll)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PixmanMapScroll)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Landscape)
    ->Arg(1)
    ->Arg(bench::kAllWorkers)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PixmanLandscape)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kve

// Pairs each engine benchmark with its pixman counterpart by reported name. The strings must match
// the registrations exactly, including the argument and the /real_time ending, so rename both
// together.
int main(int argc, char** argv) {
  using kve::bench::Join;
  // The argument appears in the benchmark's name as a decimal number, so the name for all workers
  // has to be put together from the constant.
  const std::string all = std::to_string(kve::bench::kAllWorkers);
  const std::vector<kve::bench::Comparison> comparisons = {
      {"map scrolled by a chip / pixman SRC of the chips and the surface", "BM_MapScroll/real_time",
       "BM_PixmanMapScroll/real_time"},
      {"landscape on one worker / pixman OVER", "BM_Landscape/1/real_time",
       "BM_PixmanLandscape/real_time"},
      {Join({"landscape on ", all, " workers / pixman OVER"}),
       Join({"BM_Landscape/", all, "/real_time"}), "BM_PixmanLandscape/real_time"},
  };
  return kve::bench::RunWithRatios(argc, argv, comparisons);
}

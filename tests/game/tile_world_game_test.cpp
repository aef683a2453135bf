// The real engine program shows chip maps and a landscape: a start program loads a chip sheet
// and landscape parts (32-bit BMPs in an ARC20 archive), scrolls one map without wrap and one
// with it, builds a landscape with a floor, a silhouette and a sprite standing between its rows,
// runs an identity stretch effector over everything, shows a multi-layer background and deletes
// a sprite with DELETE_OBJECT. The screenshot's pixels are checked, and the same pixels are read
// back from the X server under a virtual display. A bad pillar table ends the script with the
// message naming the pillar.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/game/demo_frames.h"
#include "tests/game/game_script.h"
#include "tests/support/engine_game.h"
#include "tests/support/image_library_files.h"
#include "tests/support/virtual_display.h"
#include "tools/archive_writer.h"
#include "tools/picture_writer.h"

namespace kve {
namespace {

using testing::kResults;
using testing::Rgb;
using testing::Script;

constexpr std::int64_t kScreenWidth = 800;
constexpr std::int64_t kScreenHeight = 600;
constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kGreen = 0xFF00FF00;
constexpr std::uint32_t kBlue = 0xFF0000FF;
constexpr std::uint32_t kYellow = 0xFFFFFF00;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kCyan = 0xFF00FFFF;
constexpr std::uint32_t kMagenta = 0x00FF00FF;
constexpr std::uint32_t kOrange = 0x00FF8000;
constexpr std::uint32_t kWrappedMapY = 100;
constexpr std::int64_t kLandscapeX = 300;

// Where the script keeps its tables.
constexpr std::int64_t kTerrain = 0x100;
constexpr std::int64_t kPartRects = 0x200;
constexpr std::int64_t kPillars = 0x300;
constexpr std::int64_t kCells = 0x500;
constexpr std::int64_t kFloorRect = 0x540;
constexpr std::int64_t kFloorCells = 0x560;

// A 32-bit BMP of the size whose pixels (0xAARRGGBB) come from the function.
template <typename Pixel>
std::vector<std::uint8_t> Bmp(std::uint32_t width, std::uint32_t height, Pixel pixel) {
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint32_t v = pixel(x, y);
      bytes.insert(bytes.end(),
                   {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                    static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)});
    }
  }
  return tools::MakeBmp(tools::BmpFieldsOf(width, height, 32), bytes);
}

// Chip 0 red and chip 1 green, 16 x 16 each.
std::vector<std::uint8_t> ChipSheet() {
  return Bmp(32, 16, [](std::uint32_t x, std::uint32_t) { return x < 16 ? kRed : kGreen; });
}

// Blue part at (0, 0), yellow part at (16, 0), both 16 x 8 and open; a white 8 x 4 floor at
// (0, 8); the rest transparent.
std::vector<std::uint8_t> LandscapeParts() {
  return Bmp(32, 16, [](std::uint32_t x, std::uint32_t y) -> std::uint32_t {
    if (y < 8) return x < 16 ? kBlue : kYellow;
    return x < 8 && y < 12 ? kWhite : 0;
  });
}

void G90(Script& s, std::uint8_t sub) { s.Graphics(0x90, sub); }
void G91(Script& s, std::uint8_t sub) { s.Graphics(0x91, sub); }

void PushKept(Script& s, std::int64_t offset) {
  s.Value(kResults + offset);
  s.assembler().Emit("load", {std::int64_t{2}});
}

void StoreWords(Script& s, std::int64_t offset, const std::vector<std::int64_t>& words) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    s.Value(words[i]);
    s.Keep(offset + static_cast<std::int64_t>(i) * 4);
  }
}

// Two pillars of one part each; the second pillar's top level is given.
void StorePillars(Script& s, std::int64_t second_top) {
  std::vector<std::int64_t> words;
  for (const auto& [part, top] : {std::pair<std::int64_t, std::int64_t>{0, 1}, {1, second_top}}) {
    std::vector<std::int64_t> pillar(34, -1);
    pillar[0] = 1;
    pillar[1] = part;
    pillar[33] = top;
    words.insert(words.end(), pillar.begin(), pillar.end());
  }
  StoreWords(s, kPillars, words);
}

void MakeLandscape(Script& s, std::int64_t second_top) {
  s.Value(3), s.Text("pictures.arc"), s.Text("parts.bmp"), G90(s, 0x10);
  StoreWords(s, kPartRects, {0, 0, 16, 8, 1, 16, 0, 16, 8, 1});
  StorePillars(s, second_top);
  s.Values({16, 4, 8, 40, 10, 1}), G91(s, 0x70), s.Keep(12);
  PushKept(s, 12), s.Values({3, 2, kResults + kPartRects, 2, 1, kResults + kPillars});
  G91(s, 0x78);
}

// The whole scene; with `forever` the main window is shown and the script stays.
std::vector<std::uint8_t> TileWorld(bool forever) {
  Script s;
  if (forever) s.Value(1), s.System(0x64);
  // The multi-layer background: layer 0 an orange picture of the screen's size.
  s.Values({1, kScreenWidth, kScreenHeight, 1}), G90(s, 0x11);
  s.Values({1, kOrange}), G90(s, 0x13);
  s.Values({0, 0, 1, 0, 0, 0, 0x10000, 0x10000, 0}), G91(s, 0x40);
  s.Values({1, 1}), G90(s, 0x4C);
  // Two maps over a 3 x 2 terrain (16-bit chips 0 1 0 / 1 0 1), viewed from map (1, 0).
  s.Value(2), s.Text("pictures.arc"), s.Text("chips.bmp"), G90(s, 0x10);
  StoreWords(s, kTerrain, {0x00010000, 0x00010000, 0x00010000});
  for (const auto& [offset, y, wrap] :
       {std::array<std::int64_t, 3>{0, 0, 0}, std::array<std::int64_t, 3>{4, kWrappedMapY, 1}}) {
    G90(s, 0x70), s.Keep(offset);
    PushKept(s, offset), s.Values({4, 3, 16, 16}), G90(s, 0x76);
    PushKept(s, offset), s.Values({3, 2, kResults + kTerrain}), G90(s, 0x78);
    PushKept(s, offset), s.Values({0, y, 2, 128, 0, 0}), G90(s, 0x75);
    PushKept(s, offset), s.Values({1, 0, 0, 0, wrap}), G90(s, 0x79);
    PushKept(s, offset), s.Value(1), G90(s, 0x74);
  }
  // The landscape: row 0 blue with a white floor; row 1 yellow and a magenta silhouette.
  MakeLandscape(s, 1);
  StoreWords(s, kCells, {0, -1, 1, 0});
  PushKept(s, 12), s.Values({2, 2, kResults + kCells}), G91(s, 0x79);
  StoreWords(s, kFloorRect, {0, 8, 8, 4, 0});
  PushKept(s, 12), s.Values({3, 1, kResults + kFloorRect}), G91(s, 0x7A);
  StoreWords(s, kFloorCells, {0, 0});
  PushKept(s, 12), s.Values({1, kResults + kFloorCells, 0, 0, 0}), G91(s, 0x7B);
  PushKept(s, 12), s.Values({1, 1, 1, 256, kMagenta}), G91(s, 0x76);
  PushKept(s, 12), s.Values({kLandscapeX, 0, 0, 0, 0}), G91(s, 0x75);
  PushKept(s, 12), s.Value(1), G91(s, 0x74);
  s.Value(kResults + 24), PushKept(s, 12), s.Values({1, 0}), G91(s, 0x7E), s.Keep(28);
  // A cyan sprite at priority 6, between rows 0 (1) and 1 (11).
  s.Values({4, 8, 16, 2}), G90(s, 0x11);
  s.Values({4, kCyan}), G90(s, 0x13);
  G90(s, 0x50), s.Keep(32);
  PushKept(s, 32), s.Values({kLandscapeX + 6, 30, 4, 0, 0, 6}), G90(s, 0x56);
  PushKept(s, 32), s.Value(1), G90(s, 0x54);
  // A red sprite, deleted again.
  s.Values({5, 20, 20, 2}), G90(s, 0x11);
  s.Values({5, kRed}), G90(s, 0x13);
  G90(s, 0x50), s.Keep(36);
  PushKept(s, 36), s.Values({600, 300, 5, 0, 0, 0}), G90(s, 0x56);
  PushKept(s, 36), s.Value(1), G90(s, 0x54);
  PushKept(s, 36), s.Graphics(0x92, 0x31), s.Keep(8);
  // An identity stretch over everything: the source centre stays at the screen's centre.
  G91(s, 0x60), s.Keep(16);
  PushKept(s, 16), s.Values({(kScreenWidth / 2) << 16, (kScreenHeight / 2) << 16, 0, 0x10000,
                             0x10000, 0, 0, 200});
  G91(s, 0x68);
  PushKept(s, 16), s.Value(1), G91(s, 0x64);
  s.Text("info.bin"), s.Value(kResults), s.Value(40), s.System(0x32);
  // Frames pass.
  G90(s, 0x50), s.Keep(20);
  for (int i = 0; i < 2; ++i) PushKept(s, 20), s.Values({0, 100, 60, 0, 0}), G90(s, 0x20);
  if (forever) {
    const tools::Label loop = s.assembler().NewLabel();
    s.assembler().Bind(loop);
    s.assembler().Emit("jump", {loop});
  }
  return s.Image();
}

struct Point {
  std::uint32_t x, y;
  std::uint32_t colour;  // 0x00RRGGBB
  const char* what;
};

// The pixels the scene must show.
std::vector<Point> ExpectedPoints() {
  std::vector<Point> points;
  // Without wrap: row 0 green, red, then cleared; row 1 red, green, cleared; row 2 cleared.
  const std::uint32_t g = kGreen & 0xFFFFFF, r = kRed & 0xFFFFFF;
  const std::uint32_t plain[3][4] = {{g, r, 0, 0}, {r, g, 0, 0}, {0, 0, 0, 0}};
  const std::uint32_t wrapped[3][4] = {{g, r, r, g}, {r, g, g, r}, {g, r, r, g}};
  for (std::uint32_t i = 0; i < 3; ++i) {
    for (std::uint32_t j = 0; j < 4; ++j) {
      points.push_back({8 + 16 * j, 8 + 16 * i, plain[i][j], "map"});
      points.push_back({8 + 16 * j, kWrappedMapY + 8 + 16 * i, wrapped[i][j], "wrapped map"});
    }
  }
  const auto x = static_cast<std::uint32_t>(kLandscapeX);
  points.push_back({x + 1, 34, kBlue & 0xFFFFFF, "row 0"});
  points.push_back({x + 7, 34, kCyan & 0xFFFFFF, "sprite over row 0"});
  points.push_back({x + 10, 40, kYellow & 0xFFFFFF, "row 1 over the sprite"});
  points.push_back({x + 7, 44, kCyan & 0xFFFFFF, "sprite below row 1"});
  points.push_back({x + 5, 29, kWhite & 0xFFFFFF, "floor"});
  points.push_back({x + 30, 40, kMagenta, "silhouette"});
  points.push_back({610, 310, kOrange, "where the deleted sprite was"});
  points.push_back({700, 500, kOrange, "background"});
  return points;
}

void ExpectPoints(const std::function<Rgb(std::uint32_t, std::uint32_t)>& pixel) {
  for (const Point& p : ExpectedPoints()) {
    const Rgb seen = pixel(p.x, p.y);
    EXPECT_EQ((seen.r << 16) | (seen.g << 8) | seen.b, static_cast<int>(p.colour))
        << p.what << " at " << p.x << "," << p.y;
  }
}

void FillGame(testing::GameFolder& game, const std::vector<std::uint8_t>& program) {
  game.Write("launcher._vk", program);
  tools::ArchiveWriter archive(tools::ArchiveFormat::kArc20);
  EXPECT_TRUE(archive.Add("chips.bmp", ChipSheet()));
  EXPECT_TRUE(archive.Add("parts.bmp", LandscapeParts()));
  EXPECT_TRUE(archive.WriteFile(game.EnginePath() + "pictures.arc"));
}

TEST(TileWorldGameTest, MapsLandscapeEffectorAndLayersReachTheFrame) {
  testing::GameFolder game;
  FillGame(game, TileWorld(false));
  const std::filesystem::path shot = game.path() / "frame.png";
  const testing::EngineRun run = game.RunGame({{"KVE_SCREENSHOT", shot.string()}});
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");
  const std::vector<std::uint32_t> words = testing::ReadWords(game.path() / "info.bin");
  ASSERT_EQ(words.size(), 10u) << run.output;
  EXPECT_EQ(words[8 / 4], 1u);            // DELETE_OBJECT deleted the sprite
  EXPECT_EQ(words[24 / 4], 0u + 10 + 1);  // cell (1, 0): row 1 at priority 0
  EXPECT_EQ(words[28 / 4], 1u);           // found

  std::ifstream file(shot, std::ios::binary);
  ASSERT_TRUE(file) << run.output;
  const std::vector<std::uint8_t> png{std::istreambuf_iterator<char>(file),
                                      std::istreambuf_iterator<char>()};
  const testing::LibraryImage frame = testing::ReadPngWithLibrary(png);
  ASSERT_EQ(frame.width, static_cast<std::uint32_t>(kScreenWidth));
  ASSERT_GE(frame.channels, 3u);
  ExpectPoints([&](std::uint32_t x, std::uint32_t y) { return testing::PixelAt(frame, x, y); });
}

TEST(TileWorldGameTest, ABadPillarTableNamesThePillar) {
  Script s;
  MakeLandscape(s, 0);
  testing::GameFolder game;
  FillGame(game, s.Image());
  const testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_NE(game.ErrorReport().find("柱番号 [ 1 ] に無効な情報が指定されています"),
            std::string::npos)
      << game.ErrorReport();
}

TEST(TileWorldGameTest, TheFrameIsReadBackFromTheXServer) {
  testing::VirtualDisplay x;
  if (!x.available()) GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
  testing::GameFolder game;
  FillGame(game, TileWorld(true));
  testing::EngineProcess engine = game.Start(
      {game.path().string()},
      {{"DISPLAY", x.name()}, {"SDL_VIDEODRIVER", "x11"}, {"LSAN_OPTIONS", "detect_leaks=0"}});
  ASSERT_TRUE(engine.started());
  const std::uint64_t window = x.WaitForViewableWindow("Palmivert", std::chrono::seconds(60));
  ASSERT_NE(window, 0u) << engine.Output();
  // The silhouette is drawn last of all the parts checked.
  const std::vector<Point> points = ExpectedPoints();
  const Point last = *std::find_if(points.begin(), points.end(), [](const Point& p) {
    return std::string(p.what) == "silhouette";
  });
  std::optional<testing::WindowPixels> pixels;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end) {
    pixels = x.ReadWindowPixels(window);
    if (pixels && pixels->width == kScreenWidth) {
      const std::size_t at = (std::size_t{last.y} * pixels->width + last.x) * 3;
      if (((pixels->rgb[at] << 16) | (pixels->rgb[at + 1] << 8) | pixels->rgb[at + 2]) ==
          static_cast<int>(last.colour))
        break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(pixels) << engine.Output();
  ASSERT_EQ(pixels->width, static_cast<std::uint32_t>(kScreenWidth));
  ExpectPoints([&](std::uint32_t px, std::uint32_t py) {
    const std::size_t at = (std::size_t{py} * pixels->width + px) * 3;
    return Rgb{pixels->rgb[at], pixels->rgb[at + 1], pixels->rgb[at + 2]};
  });
}

}  // namespace
}  // namespace kve

// The real engine program runs scripts of the knob, movie, watched-sprite, bitmap, map and font
// rows: a wave vector map, a text drawn into a bitmap and the scene rendered into a bitmap are
// written out and compared with what the bodies make; a ZEL movie made by our writer is loaded,
// duplicated, decoded at once and in the background and unregistered; a missing screen movie
// leaves its message in the error report; and under a virtual display the target of a knob set
// by the script is seen where the knob's value puts it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "graphics/bodies/bitmap_management.h"
#include "graphics/bodies/vector_maps.h"
#include "graphics/graphic_mngr.h"
#include "graphics/movies/zel_header.h"
#include "tests/game/game_script.h"
#include "tests/support/engine_game.h"
#include "tests/support/virtual_display.h"
#include "tools/zel_writer.h"

namespace kve {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::kResults;
using testing::Script;

void PushKept(Script& s, std::int64_t offset) {
  s.Value(kResults + offset);
  s.assembler().Emit("load", {std::int64_t{2}});
}

// GET_BITMAP_IMAGE of the bitmap into the results at the offset (its size 4 bytes before).
void KeepImage(Script& s, std::int64_t bitmap, std::int64_t offset, std::int64_t room) {
  s.Values({kResults + offset, kResults + offset - 4, room, bitmap}), s.Graphics(0x90, 0x15);
}

Bytes ReadBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

Bytes Slice(const Bytes& bytes, std::size_t offset, std::size_t size) {
  if (offset + size > bytes.size()) return {};
  return Bytes(bytes.begin() + static_cast<long>(offset),
               bytes.begin() + static_cast<long>(offset + size));
}

constexpr std::int64_t kWave[] = {7, 1, 3, 9, 2, 4};
constexpr std::uint32_t kMapWidth = 32, kMapHeight = 24;
constexpr std::int64_t kTextAt = 0x2000, kRenderAt = 0x4000;
constexpr std::uint32_t kTextWidth = 64, kTextHeight = 24;

// Pixels of the wave map that the script reads (a vector map has no packed image to copy out).
constexpr std::uint32_t kMapPoints[][2] = {{0, 0}, {5, 3}, {31, 23}, {17, 11}, {2, 20}, {30, 1}};

// Results: the text's width, the render's code, the map's pixels at 0x10 and their read codes
// at 0x40; then the text's and
// the render's pixels.
std::vector<std::uint8_t> BitmapScript() {
  Script s;
  s.Value(1), s.System(0x64);  // the main window shown
  s.Values({1, kMapWidth, kMapHeight, 4}), s.Graphics(0x90, 0x11);
  s.Value(1);
  for (std::int64_t value : kWave) s.Value(value);
  s.Graphics(0x91, 0x16);
  for (std::size_t i = 0; i < std::size(kMapPoints); ++i) {
    s.Values({kResults + 0x10 + 4 * static_cast<std::int64_t>(i), 1, kMapPoints[i][0],
              kMapPoints[i][1]});
    s.Graphics(0x92, 0x17), s.Keep(0x40 + 4 * static_cast<std::int64_t>(i));  // its code
  }
  s.Values({2, kTextWidth, kTextHeight, 2}), s.Graphics(0x90, 0x11);
  s.Values({2, 0}), s.Graphics(0x90, 0x13);
  s.Values({2, 1, 2}), s.Text("Ab"), s.Values({0, 16, 100, 0, 0, 0xFFFFFF});
  s.Graphics(0x92, 0x1C), s.Keep(0);
  KeepImage(s, 2, kTextAt, 0x2000);
  // A red 8 x 8 sprite at the screen's top-left, rendered with (0, 0) at (10, 20).
  s.Values({3, 8, 8, 2}), s.Graphics(0x90, 0x11);
  s.Values({3, 0xFFFF0000}), s.Graphics(0x90, 0x13);
  s.Graphics(0x90, 0x50), s.Keep(8);
  PushKept(s, 8), s.Values({0, 0, 3, 0, 0, 100}), s.Graphics(0x90, 0x56);
  PushKept(s, 8), s.Value(1), s.Graphics(0x90, 0x30);  // shown
  s.Values({4, kMapWidth, kMapHeight, 1}), s.Graphics(0x90, 0x11);
  s.Values({4, 0x123456}), s.Graphics(0x90, 0x13);
  s.Values({4, 10, 20, 65535}), s.Graphics(0x91, 0x05), s.Keep(4);
  KeepImage(s, 4, kRenderAt, 0x1000);
  s.Text("out.bin"), s.Values({kResults, 0x5000}), s.System(0x32);
  return s.Image();
}

TEST(KnobMovieBitmapGameTest, MapsTextAndTheSceneAreDrawnIntoBitmaps) {
  testing::GameFolder game;
  game.Write("launcher._vk", BitmapScript());
  const testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");
  const Bytes out = ReadBytes(game.path() / "out.bin");
  ASSERT_EQ(out.size(), 0x5000u) << run.output;
  std::uint32_t width = 0, render = 0;
  std::memcpy(&width, out.data(), 4);
  std::memcpy(&render, out.data() + 4, 4);

  // The wave map as the body makes it.
  DCGraphicMngr graphics;
  SetGraphicMngr(&graphics);
  ASSERT_EQ(graphics.CreateBitmap(1, kMapWidth, kMapHeight, 4), 1u);
  ASSERT_EQ(GenerateWaveVectorMap(1, 7, 1, 3, 9, 2, 4), 0u);
  for (std::size_t i = 0; i < std::size(kMapPoints); ++i) {
    std::uint32_t expected = 0, seen = 0;
    ASSERT_EQ(ReadBitmapPixel(&expected, 1, kMapPoints[i][0], kMapPoints[i][1]), 0u);
    std::memcpy(&seen, out.data() + 0x10 + 4 * i, 4);
    EXPECT_EQ(seen, expected) << kMapPoints[i][0] << ", " << kMapPoints[i][1];
    std::memcpy(&seen, out.data() + 0x40 + 4 * i, 4);
    EXPECT_EQ(seen, 0u);
  }
  SetGraphicMngr(nullptr);

  // The text: inked pixels, all within the width it reports.
  EXPECT_GT(width, 4u);
  EXPECT_LE(width, kTextWidth);
  const Bytes text = Slice(out, kTextAt, kTextWidth * kTextHeight * 4);
  std::uint32_t inked = 0, right = 0;
  for (std::uint32_t y = 0; y < kTextHeight; ++y) {
    for (std::uint32_t x = 0; x < kTextWidth; ++x) {
      if (text[4 * (x + kTextWidth * y) + 1] == 0) continue;
      ++inked;
      right = std::max(right, x);
    }
  }
  EXPECT_GT(inked, 10u);
  EXPECT_LE(right, 1 + width);

  // The render: the sprite from (10, 20), everything else cleared.
  EXPECT_EQ(render, 0u);
  // The 24-bit image is copied out at 3 bytes a pixel.
  const Bytes scene = Slice(out, kRenderAt, kMapWidth * kMapHeight * 3);
  ASSERT_FALSE(scene.empty());
  const auto colour = [&scene](std::uint32_t x, std::uint32_t y) {
    std::uint32_t value = 0;
    std::memcpy(&value, scene.data() + 3 * (x + kMapWidth * y), 3);
    return value;
  };
  EXPECT_EQ(colour(10, 20), 0xFF0000u);
  EXPECT_EQ(colour(17, 23), 0xFF0000u);
  EXPECT_EQ(colour(9, 20), 0u);
  EXPECT_EQ(colour(18, 21), 0u);
  EXPECT_EQ(colour(0, 0), 0u);
}

constexpr std::uint32_t kMovieWidth = 24, kMovieHeight = 16;

Bytes MoviePixels(std::uint32_t frame) {
  Bytes pixels;
  for (std::uint32_t y = 0; y < kMovieHeight; ++y) {
    for (std::uint32_t x = 0; x < kMovieWidth; ++x) {
      pixels.insert(pixels.end(), {static_cast<std::uint8_t>(x * 9 + frame * 30),
                                   static_cast<std::uint8_t>(y * 13),
                                   static_cast<std::uint8_t>(x + y + frame), 0xFF});
    }
  }
  return pixels;
}

Bytes TwoFrameMovie() {
  const Bytes first = MoviePixels(0), second = MoviePixels(1);
  return tools::MakeZelFile(
      MakeZelHeader(kZelFirstGeneration, kMovieWidth, kMovieHeight, 32, 2, 7, 2), {},
      {tools::EncodeFirstGenerationFrame(first, nullptr, kMovieWidth, kMovieHeight, 32),
       tools::EncodeFirstGenerationFrame(second, first.data(), kMovieWidth, kMovieHeight, 32)});
}

constexpr std::int64_t kFrameZero = 0x1000, kFrameOne = 0x2000;

// Results (words): load, decode of frame 0, duplicate, second duplicate, background decode of
// frame 1 (a delta frame on frame 0), decode of frame 9 through the second id, unregister, second
// unregister; the id at 0x40, its header values at 0x44, the second id at 0x60; then both
// frames' pixels.
std::vector<std::uint8_t> MovieScript() {
  Script s;
  s.Values({kResults + 0x40, kResults + 0x44, 0}), s.Text("clip.zel"), s.Graphics(0x90, 0xF4);
  s.Keep(0);
  s.Values({5, kMovieWidth, kMovieHeight, 2}), s.Graphics(0x90, 0x11);
  s.Value(5), PushKept(s, 0x40), s.Value(0), s.Graphics(0x90, 0xF6), s.Keep(4);
  KeepImage(s, 5, kFrameZero, 0x1000);
  s.Value(kResults + 0x60), PushKept(s, 0x40), s.Graphics(0x90, 0xF7), s.Keep(8);
  s.Value(kResults + 0x64), PushKept(s, 0x40), s.Graphics(0x90, 0xF7), s.Keep(12);
  s.System(0x53);  // the next decode runs in the background
  s.Value(5), PushKept(s, 0x40), s.Value(1), s.Graphics(0x90, 0xF6), s.Keep(16);
  KeepImage(s, 5, kFrameOne, 0x1000);
  s.Value(5), PushKept(s, 0x60), s.Value(9), s.Graphics(0x90, 0xF6), s.Keep(20);
  PushKept(s, 0x40), s.Graphics(0x90, 0xF5), s.Keep(24);
  PushKept(s, 0x40), s.Graphics(0x90, 0xF5), s.Keep(28);
  s.Text("movie.bin"), s.Values({kResults, 0x3000}), s.System(0x32);
  return s.Image();
}

TEST(KnobMovieBitmapGameTest, ZelMoviesAreRegisteredDuplicatedDecodedAndUnregistered) {
  testing::GameFolder game;
  game.Write("launcher._vk", MovieScript());
  game.Write("clip.zel", TwoFrameMovie());
  const testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");
  const Bytes out = ReadBytes(game.path() / "movie.bin");
  ASSERT_EQ(out.size(), 0x3000u) << run.output;
  std::vector<std::uint32_t> words(0x70 / 4);
  std::memcpy(words.data(), out.data(), 0x70);
  EXPECT_EQ(words[0], 0u);  // loaded
  EXPECT_EQ(words[1], 0u);  // decoded at once
  EXPECT_EQ(words[2], 0u);  // duplicated
  EXPECT_EQ(words[3], 7u);  // it has a second id already
  EXPECT_EQ(words[4], 0u);  // decoded in the background
  EXPECT_EQ(words[5], 4u);  // no frame 9
  EXPECT_EQ(words[6], 0u);  // unregistered
  EXPECT_EQ(words[7], 3u);  // unknown now
  EXPECT_NE(words[0x60 / 4], words[0x40 / 4]);
  EXPECT_EQ(words[0x44 / 4], kMovieWidth);
  EXPECT_EQ(words[0x44 / 4 + 1], kMovieHeight);
  EXPECT_EQ(Slice(out, kFrameOne, kMovieWidth * kMovieHeight * 4), MoviePixels(1));
  EXPECT_EQ(Slice(out, kFrameZero, kMovieWidth * kMovieHeight * 4), MoviePixels(0));
}

TEST(KnobMovieBitmapGameTest, AMissingScreenMovieEndsTheScriptWithItsMessage) {
  Script s;
  s.Text("absent.mpg"), s.Values({0, 0, 320, 240}), s.Graphics(0x90, 0xF0);
  s.Value(1), s.Keep(0);
  s.Text("reached.bin"), s.Values({kResults, 4}), s.System(0x32);
  testing::GameFolder game;
  game.Write("launcher._vk", s.Image());
  const testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_NE(game.ErrorReport().find("指定された動画ファイル [ absent.mpg ] は存在しません"),
            std::string::npos)
      << game.ErrorReport() << run.output << run.exit_code;
  EXPECT_FALSE(std::filesystem::exists(game.path() / "reached.bin"));
}

// A blue background and a red 40 x 30 target at (100, 100), held by a knob whose 440-pixel track
// has four step positions: the value 3, the last, puts the target at the track's end, x 500.
std::vector<std::uint8_t> KnobScene() {
  Script s;
  s.Value(1), s.System(0x64);  // the main window shown
  s.Values({1, 800, 600, 1}), s.Graphics(0x90, 0x11);
  s.Values({1, 0x0000FF}), s.Graphics(0x90, 0x13);
  s.Value(1), s.Graphics(0x90, 0x40);
  s.Values({1, 1}), s.Graphics(0x90, 0x4C);
  s.Values({2, 40, 30, 1}), s.Graphics(0x90, 0x11);
  s.Values({2, 0xFF0000}), s.Graphics(0x90, 0x13);
  s.Graphics(0x90, 0x50), s.Keep(0);
  PushKept(s, 0), s.Values({100, 100, 2, 0, 0, 100}), s.Graphics(0x90, 0x56);
  PushKept(s, 0), s.Value(1), s.Graphics(0x90, 0x30);  // shown
  PushKept(s, 0), s.Graphics(0x90, 0xD0), s.Keep(4);
  PushKept(s, 4), s.Values({100, 100}), s.Graphics(0x90, 0xD5);
  PushKept(s, 4), s.Values({440, 30}), s.Graphics(0x90, 0xD9);
  PushKept(s, 4), s.Values({4, 0}), s.Graphics(0x90, 0xD8);
  PushKept(s, 4), s.Value(1), s.Graphics(0x90, 0xD4);
  PushKept(s, 4), s.Values({3, 0}), s.Graphics(0x90, 0xD6);
  const tools::Label loop = s.assembler().NewLabel();
  s.assembler().Bind(loop);
  s.assembler().Emit("jump", {loop});
  return s.Image();
}

TEST(KnobMovieBitmapGameTest, AKnobsTargetIsSeenWhereItsValuePutsIt) {
  testing::VirtualDisplay display;
  if (!display.available()) GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
  testing::GameFolder game;
  game.Write("launcher._vk", KnobScene());
  testing::EngineProcess engine =
      game.Start({game.path().string()}, {{"DISPLAY", display.name()},
                                          {"SDL_VIDEODRIVER", "x11"},
                                          {"LSAN_OPTIONS", "detect_leaks=0"}});
  ASSERT_TRUE(engine.started());
  const std::uint64_t window = display.WaitForViewableWindow("Palmivert", std::chrono::seconds(30));
  ASSERT_NE(window, 0u) << engine.Output();
  const auto rgb = [](const testing::WindowPixels& pixels, std::uint32_t x, std::uint32_t y) {
    const std::size_t at = 3 * (std::size_t{y} * pixels.width + x);
    return std::uint32_t{pixels.rgb[at]} << 16 | std::uint32_t{pixels.rgb[at + 1]} << 8 |
           pixels.rgb[at + 2];
  };
  std::optional<testing::WindowPixels> seen;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    seen = display.ReadWindowPixels(window);
    if (seen && seen->width >= 800 && rgb(*seen, 520, 115) == 0xFF0000) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(seen) << engine.Output();
  ASSERT_GE(seen->width, 800u);
  EXPECT_EQ(rgb(*seen, 500, 100), 0xFF0000u);  // the target at its new place
  EXPECT_EQ(rgb(*seen, 539, 129), 0xFF0000u);
  EXPECT_EQ(rgb(*seen, 120, 115), 0x0000FFu);  // gone from the old one
  EXPECT_EQ(rgb(*seen, 540, 115), 0x0000FFu);
  EXPECT_EQ(rgb(*seen, 499, 115), 0x0000FFu);
}

}  // namespace
}  // namespace kve

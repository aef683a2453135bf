// The real engine program runs the road of one display request: a start program makes a bitmap
// of the screen's size, clears it to blue and makes it the background, loads a red picture from
// an archive into another bitmap, shows it as a sprite, moves it and fades it to half; the frame
// the engine presented last (saved as a picture at the end of a headless run) shows the sprite
// half over the blue at its new place. Loading a picture that is missing ends the script with a
// message naming the archive and the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/pictures/raw_picture.h"
#include "tests/game/game_script.h"
#include "tests/support/engine_game.h"
#include "tests/support/image_library_files.h"
#include "tools/archive_writer.h"
#include "tools/picture_writer.h"

namespace kve {
namespace {

using testing::kResults;
using testing::Script;

constexpr std::int64_t kScreenWidth = 800;
constexpr std::int64_t kScreenHeight = 600;
constexpr std::uint32_t kPictureWidth = 16;
constexpr std::uint32_t kPictureHeight = 8;
constexpr std::int64_t kSpriteX = 100;
constexpr std::int64_t kSpriteY = 200;

void Graphics90(Script& s, std::uint8_t sub) { s.assembler().EmitGroup(0x90, sub); }

// Pushes the sprite handle kept at the start of the results.
void PushSprite(Script& s) {
  s.Value(kResults);
  s.assembler().Emit("load", {std::int64_t{2}});
}

std::vector<std::uint8_t> RoadOfOneRequest() {
  Script s;
  // Bitmap 1: the screen's size, blue; the background, shown.
  s.Value(1), s.Value(kScreenWidth), s.Value(kScreenHeight), s.Value(1), Graphics90(s, 0x11);
  s.Value(1), s.Value(0x000000FF), Graphics90(s, 0x13);
  s.Value(1), Graphics90(s, 0x40);
  s.Value(1), s.Value(1), Graphics90(s, 0x4C);
  // Bitmap 2: the red picture from the archive.
  s.Value(2), s.Text("pictures.arc"), s.Text("red.bmp"), Graphics90(s, 0x10);
  // A sprite of it at (10, 20) drawn at its level (mode 1), moved to its place, then faded to half
  // (the thread waits).
  Graphics90(s, 0x50), s.Keep(0);
  PushSprite(s), s.Value(10), s.Value(20), s.Value(2), s.Value(1), s.Value(256), s.Value(100);
  Graphics90(s, 0x56);
  PushSprite(s), s.Value(kSpriteX), s.Value(kSpriteY), Graphics90(s, 0x33);
  PushSprite(s), s.Value(128), s.Value(100), s.Value(60), s.Value(0), s.Value(0);
  Graphics90(s, 0x20);
  // A second, still fade keeps frames coming with the final state.
  PushSprite(s), s.Value(128), s.Value(100), s.Value(60), s.Value(0), s.Value(0);
  Graphics90(s, 0x20);
  return s.Image();
}

std::vector<std::uint8_t> RedBmp() {
  std::vector<std::uint8_t> pixels;
  for (std::uint32_t i = 0; i < kPictureWidth * kPictureHeight; ++i) {
    pixels.insert(pixels.end(), {0x00, 0x00, 0xFF});  // blue, green, red
  }
  return tools::MakeBmp(tools::BmpFieldsOf(kPictureWidth, kPictureHeight, 24), pixels);
}

struct Rgb {
  int r, g, b;
};

Rgb PixelAt(const testing::LibraryImage& frame, std::uint32_t x, std::uint32_t y) {
  const std::size_t at = (std::size_t{y} * frame.width + x) * frame.channels;
  return {frame.samples[at], frame.samples[at + 1], frame.samples[at + 2]};
}

void ExpectNear(const Rgb& seen, const Rgb& expected, const char* where) {
  EXPECT_NEAR(seen.r, expected.r, 2) << where;
  EXPECT_NEAR(seen.g, expected.g, 2) << where;
  EXPECT_NEAR(seen.b, expected.b, 2) << where;
}

TEST(DisplayObjectsGameTest, ABackgroundAndAFadedMovedSpriteReachTheFrame) {
  testing::GameFolder game;
  game.Write("launcher._vk", RoadOfOneRequest());
  tools::ArchiveWriter archive(tools::ArchiveFormat::kArc20);
  ASSERT_TRUE(archive.Add("red.bmp", RedBmp()));
  ASSERT_TRUE(archive.WriteFile(game.EnginePath() + "pictures.arc"));
  const std::filesystem::path shot = game.path() / "frame.png";
  const testing::EngineRun run = game.RunGame({{"KVE_SCREENSHOT", shot.string()}});
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");

  std::ifstream file(shot, std::ios::binary);
  ASSERT_TRUE(file) << run.output;
  const std::vector<std::uint8_t> png{std::istreambuf_iterator<char>(file),
                                      std::istreambuf_iterator<char>()};
  const testing::LibraryImage frame = testing::ReadPngWithLibrary(png);
  ASSERT_EQ(frame.width, static_cast<std::uint32_t>(kScreenWidth));
  ASSERT_EQ(frame.height, static_cast<std::uint32_t>(kScreenHeight));
  ASSERT_GE(frame.channels, 3u);
  ExpectNear(PixelAt(frame, 0, 0), {0, 0, 255}, "background");
  ExpectNear(PixelAt(frame, 12, 22), {0, 0, 255}, "where the sprite was first");
  ExpectNear(PixelAt(frame, kSpriteX + 1, kSpriteY + 1), {128, 0, 127}, "sprite, top left");
  ExpectNear(PixelAt(frame, kSpriteX + kPictureWidth - 1, kSpriteY + kPictureHeight - 1),
             {128, 0, 127}, "sprite, bottom right");
  ExpectNear(PixelAt(frame, kSpriteX + kPictureWidth, kSpriteY), {0, 0, 255}, "right of it");
}

// A composite name (raw pictures separated by "/") is always loaded by a procedure the thread waits
// for; the script then finds the bitmap made.
TEST(DisplayObjectsGameTest, ACompositeNameIsLoadedWhileTheScriptWaits) {
  testing::GameFolder game;
  Script s;
  s.Value(3), s.Text("pictures.arc"), s.Text("red.raw/red.raw,4,2"), Graphics90(s, 0x10);
  s.Value(kResults + 4), s.Value(3), Graphics90(s, 0x16), s.Keep(0);
  s.Text("info.bin"), s.Value(kResults), s.Value(28), s.System(0x32);
  game.Write("launcher._vk", s.Image());
  tools::ArchiveWriter archive(tools::ArchiveFormat::kArc20);
  RawPictureHeader header;
  header.width = kPictureWidth;
  header.height = kPictureHeight;
  header.bits_per_pixel = 24;
  const std::vector<std::uint8_t> pixels(kPictureWidth * kPictureHeight * 3, 0x40);
  ASSERT_TRUE(archive.Add("red.raw", tools::MakeRawPicture(header, pixels)));
  ASSERT_TRUE(archive.WriteFile(game.EnginePath() + "pictures.arc"));
  const testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");
  const std::vector<std::uint32_t> words = testing::ReadWords(game.path() / "info.bin");
  ASSERT_EQ(words.size(), 7u) << run.output;
  EXPECT_NE(words[0], 0u);  // the bitmap exists
  EXPECT_EQ(words[3], kPictureWidth);
  EXPECT_EQ(words[4], kPictureHeight);
}

TEST(DisplayObjectsGameTest, AMissingPictureNamesArchiveAndFile) {
  testing::GameFolder game;
  Script s;
  // A hold window makes the load immediate.
  s.Value(10000), Graphics90(s, 0x07);
  s.Value(2), s.Text("pictures.arc"), s.Text("absent.bmp"), Graphics90(s, 0x10);
  game.Write("launcher._vk", s.Image());
  tools::ArchiveWriter archive(tools::ArchiveFormat::kArc20);
  ASSERT_TRUE(archive.Add("red.bmp", RedBmp()));
  ASSERT_TRUE(archive.WriteFile(game.EnginePath() + "pictures.arc"));
  const testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_NE(
      game.ErrorReport().find("指定されたファイル [ pictures.arc : absent.bmp ] は存在しません"),
      std::string::npos)
      << game.ErrorReport();
}

}  // namespace
}  // namespace kve

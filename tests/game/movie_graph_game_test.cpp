// The real engine plays movies made by `movie make` on the movie graph: $91F0 and $91F1 play one
// into a bitmap that a sprite shows, the script waits for the frame event and then reads $91F7
// and uses $92F4-$92F6, $91F3 and $91F2; $92F0 plays an archive entry (made with the archive
// writer) as the screen movie, whose frame is the last one presented, letterboxed to the screen;
// $92F1 registers a block-transform movie of an archive by its header, whose frames are then read
// from the archive as they are decoded, or the whole movie.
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

#include "graphics/movies/zel_header.h"
#include "tests/game/game_script.h"
#include "tests/support/build_paths.h"
#include "tests/support/engine_game.h"
#include "tests/support/image_library_files.h"
#include "tests/support/virtual_display.h"
#include "tools/archive_writer.h"
#include "tools/zel_writer.h"

namespace kve {
namespace {

using testing::kResults;
using testing::Script;

void PushKept(Script& s, std::int64_t offset) {
  s.Value(kResults + offset);
  s.assembler().Emit("load", {std::int64_t{2}});
}

// Results (words): 0 $91F0, 4 $91F1, 8 $91F7's flag, 12 $92F5, 16 $92F4, 20 $92F6, 24 $91F3,
// 28 $91F2, 32 $92F0's duration, 36 $90F2 while it runs, 40 $91F3 once stopped; 0x40 the
// remaining time, 0x44 the frame, 0x48 the position, 0x50 the frame event; the bitmap's image
// at 0x1000 (its size at 0xFFC).
std::vector<std::uint8_t> MovieScript() {
  Script s;
  tools::ScriptAssembler& a = s.assembler();
  s.Value(1), s.System(0x64);  // the main window shown
  s.Values({5}), s.Text("clip.avi"), s.Values({0, 128}), s.Graphics(0x91, 0xF0), s.Keep(0);
  s.Graphics(0x90, 0x50), s.Keep(0x30);
  PushKept(s, 0x30), s.Values({0, 0, 5, 0, 0, 100}), s.Graphics(0x90, 0x56);
  PushKept(s, 0x30), s.Value(1), s.Graphics(0x90, 0x30);
  s.Values({kResults + 0x40, 5}), s.Graphics(0x91, 0xF1), s.Keep(4);
  const tools::Label wait = a.NewLabel();
  a.Bind(wait);
  s.System(0x5F);
  s.Value(kResults + 0x50), s.System(0xA0), s.Keep(0x5C);
  PushKept(s, 0x50);
  a.Emit("branch_compare_imm", {std::int64_t{0x81}, wait, std::int64_t{0x10000}});
  s.Values({kResults + 0x44, 5}), s.Graphics(0x91, 0xF7), s.Keep(8);
  s.Values({kResults + 0x48, 5}), s.Graphics(0x92, 0xF5), s.Keep(12);
  s.Values({5, 0}), s.Graphics(0x92, 0xF4), s.Keep(16);
  s.Values({5, 64}), s.Graphics(0x92, 0xF6), s.Keep(20);
  s.Values({5, 1}), s.Graphics(0x91, 0xF3), s.Keep(24);
  s.Values({5}), s.Graphics(0x91, 0xF2), s.Keep(28);
  s.Values({5, 0}), s.Graphics(0x91, 0xF3), s.Keep(40);
  s.Values({kResults + 0x1000, kResults + 0xFFC, 0x2000, 5}), s.Graphics(0x90, 0x15);
  // The screen movie from the archive; the script ends while it runs.
  s.Text("movies.arc"), s.Text("screen.avi"), s.Values({0, 0, 640, 480});
  s.Graphics(0x92, 0xF0), s.Keep(32);
  for (int i = 0; i < 20; ++i) s.System(0x5F);
  s.Graphics(0x90, 0xF2), s.Keep(36);
  s.Text("out.bin"), s.Values({kResults, 0x3000}), s.System(0x32);
  return s.Image();
}

std::uint32_t Word(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  std::uint32_t value = 0;
  if (at + 4 <= bytes.size()) std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

TEST(MovieGraphGameTest, ABitmapMovieAndAScreenMovieFromAnArchive) {
  testing::GameFolder game;
  testing::GameFolder maker;
  maker.UseProgram(KVE_MOVIE_PROGRAM);
  // Frames that are each a second's first: white.
  testing::EngineRun made =
      maker.Run({"make", "--video-codec", "rawvideo", "--pixel-format", "bgr24", "--rate", "1",
                 "--pattern", "32x16:3", (game.path() / "clip.avi").string()});
  ASSERT_EQ(made.exit_code, 0) << made.output;
  made = maker.Run({"make", "--video-codec", "mjpeg", "--rate", "1", "--pattern", "64x32:4",
                    (maker.path() / "screen.avi").string()});
  ASSERT_EQ(made.exit_code, 0) << made.output;
  std::ifstream screen(maker.path() / "screen.avi", std::ios::binary);
  const std::string screen_bytes{std::istreambuf_iterator<char>(screen),
                                 std::istreambuf_iterator<char>()};
  tools::ArchiveWriter archive(tools::ArchiveFormat::kArc20);
  ASSERT_TRUE(archive.Add("other.bin", std::string(999, 'x')));
  ASSERT_TRUE(archive.Add("screen.avi", screen_bytes));
  ASSERT_TRUE(archive.WriteFile(game.EnginePath() + "movies.arc"));
  game.Write("launcher._vk", MovieScript());

  const std::filesystem::path shot = game.path() / "frame.png";
  const testing::EngineRun run = game.RunGame({{"KVE_SCREENSHOT", shot.string()}});
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");
  std::ifstream out_file(game.path() / "out.bin", std::ios::binary);
  const std::vector<std::uint8_t> out{std::istreambuf_iterator<char>(out_file),
                                      std::istreambuf_iterator<char>()};
  ASSERT_EQ(out.size(), 0x3000u) << run.output;
  EXPECT_EQ(Word(out, 0), 0u);
  EXPECT_EQ(Word(out, 4), 0u);
  // The remaining time at the start: the movie runs before it is read, so a little may be gone.
  EXPECT_LE(Word(out, 0x40), 3000u);
  EXPECT_GT(Word(out, 0x40), 2500u);
  EXPECT_EQ(Word(out, 0x50), 0x10000u);
  EXPECT_EQ(Word(out, 0x54), 5u);  // the event's bitmap
  EXPECT_EQ(Word(out, 8), 1u);
  EXPECT_LT(Word(out, 0x44), 3u);
  EXPECT_EQ(Word(out, 12), 0u);
  EXPECT_LT(Word(out, 0x48), 3000u);
  EXPECT_EQ(Word(out, 16), 0u);
  EXPECT_EQ(Word(out, 20), 0u);  // no sound: nothing to set
  EXPECT_EQ(Word(out, 24), 0u);
  EXPECT_EQ(Word(out, 28), 0u);
  EXPECT_EQ(Word(out, 40), 4u);  // no movie in the bitmap once stopped
  EXPECT_EQ(Word(out, 32), 4000u);
  EXPECT_EQ(Word(out, 36), 1u);
  // The bitmap keeps the movie's white frame at its size.
  ASSERT_EQ(Word(out, 0xFFC), 32u * 16u * 3u) << "the image's size";
  for (std::size_t at : {std::size_t{0}, std::size_t{32 * 16 * 3 - 3}}) {
    EXPECT_EQ(out[0x1000 + at], 0xFF) << at;
    EXPECT_EQ(out[0x1000 + at + 2], 0xFF) << at;
  }

  std::ifstream file(shot, std::ios::binary);
  ASSERT_TRUE(file) << run.output;
  const std::vector<std::uint8_t> png{std::istreambuf_iterator<char>(file),
                                      std::istreambuf_iterator<char>()};
  const testing::LibraryImage frame = testing::ReadPngWithLibrary(png);
  ASSERT_GE(frame.channels, 3u);
  ASSERT_GT(frame.height, 24u);
  // A 2:1 picture on a 4:3 screen: a region of 64 x 48 with the picture in rows 8 to 39, so a
  // sixth of the height black above and below.
  const auto sample = [&](std::uint32_t y) {
    return frame.samples[(std::size_t{y} * frame.width + frame.width / 2) * frame.channels];
  };
  EXPECT_LT(sample(frame.height / 12), 16) << "bar above";
  EXPECT_GT(sample(frame.height / 2), 230) << "picture";
  EXPECT_LT(sample(frame.height - 1 - frame.height / 12), 16) << "bar below";
  EXPECT_GT(sample(frame.height / 6 + frame.height / 24), 230) << "the picture's top";
}

constexpr std::uint32_t kZelWidth = 24, kZelHeight = 16;

// A picture of one colour (blue, green, red).
tools::MoviePicture Plain(std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
  tools::MoviePicture picture{kZelWidth, kZelHeight, 3, {}};
  for (std::uint32_t i = 0; i < kZelWidth * kZelHeight; ++i)
    picture.pixels.insert(picture.pixels.end(), {blue, green, red});
  return picture;
}

// Results (words): 0 $92F1 with the header only, 4 the decode of frame 1 through its id, 8 $92F1
// on a first-generation movie with the header only, 12 $92F1 loading the whole movie; the ids at
// 0x40, 0x60 and 0x80, the header values at 0x44; frame 1's image at 0x100 (its size at 0xFC).
std::vector<std::uint8_t> ZelHeaderScript() {
  Script s;
  s.Values({kResults + 0x40, kResults + 0x44}), s.Text("movies.arc"), s.Text("clip.zel");
  s.Value(1), s.Graphics(0x92, 0xF1), s.Keep(0);
  s.Values({6, kZelWidth, kZelHeight, 1}), s.Graphics(0x90, 0x11);
  s.Value(6), PushKept(s, 0x40), s.Value(1), s.Graphics(0x90, 0xF6), s.Keep(4);
  s.Values({kResults + 0x100, kResults + 0xFC, 0x1000, 6}), s.Graphics(0x90, 0x15);
  s.Values({kResults + 0x60, kResults + 0x64}), s.Text("movies.arc"), s.Text("old.zel");
  s.Value(1), s.Graphics(0x92, 0xF1), s.Keep(8);
  s.Values({kResults + 0x80, 0}), s.Text("movies.arc"), s.Text("clip.zel");
  s.Value(0), s.Graphics(0x92, 0xF1), s.Keep(12);
  s.Text("out.bin"), s.Values({kResults, 0x1200}), s.System(0x32);
  return s.Image();
}

TEST(MovieGraphGameTest, AHeaderRegisteredFromAnArchiveDecodesItsFramesFromThere) {
  const tools::MoviePicture frames[] = {Plain(0x40, 0x80, 0xC0), Plain(0xC0, 0x80, 0x40)};
  const std::vector<std::uint8_t> dct = tools::MakeZelFile(
      MakeZelHeader(kZelDct, kZelWidth, kZelHeight, 24, 1, 7, 2), tools::QuantisationBlock(90),
      {tools::EncodeDctMovieFrame(frames[0], 90, kZelDct),
       tools::EncodeDctMovieFrame(frames[1], 90, kZelDct)});
  const std::vector<std::uint8_t> key(kZelWidth * kZelHeight * 4, 0x55);
  const std::vector<std::uint8_t> old = tools::MakeZelFile(
      MakeZelHeader(kZelFirstGeneration, kZelWidth, kZelHeight, 32, 2, 7, 1), {},
      {tools::EncodeFirstGenerationFrame(key, nullptr, kZelWidth, kZelHeight, 32)});
  testing::GameFolder game;
  tools::ArchiveWriter archive(tools::ArchiveFormat::kArc20);
  ASSERT_TRUE(archive.Add("other.bin", std::string(333, 'x')));
  ASSERT_TRUE(archive.Add("clip.zel", std::string(dct.begin(), dct.end())));
  ASSERT_TRUE(archive.Add("old.zel", std::string(old.begin(), old.end())));
  ASSERT_TRUE(archive.WriteFile(game.EnginePath() + "movies.arc"));
  game.Write("launcher._vk", ZelHeaderScript());

  const testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");
  std::ifstream out_file(game.path() / "out.bin", std::ios::binary);
  const std::vector<std::uint8_t> out{std::istreambuf_iterator<char>(out_file),
                                      std::istreambuf_iterator<char>()};
  ASSERT_EQ(out.size(), 0x1200u) << run.output;
  EXPECT_EQ(Word(out, 0), 0u);   // registered
  EXPECT_EQ(Word(out, 4), 0u);   // decoded
  EXPECT_EQ(Word(out, 8), 2u);   // not a block-transform movie
  EXPECT_EQ(Word(out, 12), 0u);  // the whole movie loaded
  EXPECT_NE(Word(out, 0x40), 0u);
  EXPECT_NE(Word(out, 0x80), Word(out, 0x40));
  EXPECT_EQ(Word(out, 0x60), 0u);  // nothing written for the refused one
  // Width, height, pixel format, the movie's value and the frame count.
  const std::uint32_t values[] = {kZelWidth, kZelHeight, 1, 7, 2};
  for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(Word(out, 0x44 + 4 * i), values[i]) << i;
  ASSERT_EQ(Word(out, 0xFC), kZelWidth * kZelHeight * 3);
  for (std::uint32_t i = 0; i < kZelWidth * kZelHeight * 3; ++i) {
    ASSERT_NEAR(out[0x100 + i], frames[1].pixels[i], 6) << i;
  }
}

// The screen movie from the archive, then turns for ever.
std::vector<std::uint8_t> ScreenMovieScript() {
  Script s;
  s.Value(1), s.System(0x64);
  s.Text("movies.arc"), s.Text("screen.avi"), s.Values({0, 0, 640, 480});
  s.Graphics(0x92, 0xF0), s.Keep(0);
  const tools::Label loop = s.assembler().NewLabel();
  s.assembler().Bind(loop);
  s.System(0x5F);
  s.assembler().Emit("jump", {loop});
  return s.Image();
}

// The screen movie's frame as the X server shows it in the window: the white picture between
// black bars, letterboxed to the screen's proportions.
TEST(MovieGraphGameTest, TheScreenMoviesFrameReachesTheXServerLetterboxed) {
  testing::VirtualDisplay display;
  if (!display.available()) GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
  testing::GameFolder game;
  testing::GameFolder maker;
  maker.UseProgram(KVE_MOVIE_PROGRAM);
  const testing::EngineRun made =
      maker.Run({"make", "--video-codec", "rawvideo", "--rate", "1", "--pattern", "64x32:30",
                 (maker.path() / "screen.avi").string()});
  ASSERT_EQ(made.exit_code, 0) << made.output;
  std::ifstream screen(maker.path() / "screen.avi", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(screen), std::istreambuf_iterator<char>()};
  tools::ArchiveWriter archive(tools::ArchiveFormat::kArc20);
  ASSERT_TRUE(archive.Add("screen.avi", bytes));
  ASSERT_TRUE(archive.WriteFile(game.EnginePath() + "movies.arc"));
  game.Write("launcher._vk", ScreenMovieScript());
  testing::EngineProcess engine =
      game.Start({game.path().string()}, {{"DISPLAY", display.name()},
                                          {"SDL_VIDEODRIVER", "x11"},
                                          {"LSAN_OPTIONS", "detect_leaks=0"}});
  ASSERT_TRUE(engine.started());
  const std::uint64_t window = display.WaitForViewableWindow("Palmivert", std::chrono::seconds(30));
  ASSERT_NE(window, 0u) << engine.Output();
  const auto red = [](const testing::WindowPixels& pixels, std::uint32_t y) {
    return pixels.rgb[3 * (std::size_t{y} * pixels.width + pixels.width / 2)];
  };
  std::optional<testing::WindowPixels> seen;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    seen = display.ReadWindowPixels(window);
    if (seen && seen->height > 24 && red(*seen, seen->height / 2) == 0xFF) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(seen) << engine.Output();
  ASSERT_GT(seen->height, 24u);
  // A 2:1 picture on a 4:3 screen: a sixth of the height black above and below it.
  EXPECT_EQ(red(*seen, seen->height / 2), 0xFF) << engine.Output();
  EXPECT_EQ(red(*seen, seen->height / 12), 0x00);
  EXPECT_EQ(red(*seen, seen->height - 1 - seen->height / 12), 0x00);
  EXPECT_EQ(red(*seen, seen->height / 6 + seen->height / 24), 0xFF);
  EXPECT_TRUE(display.RequestClose(window));
}

}  // namespace
}  // namespace kve

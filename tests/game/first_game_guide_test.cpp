// The README's first-game guide as a maker follows it: its kasm sources (the files the README
// shows) assembled by kasm, packed with pictures and a WAV file by arc and kx, and the archive run
// by the real engine, headless.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/build_paths.h"
#include "tests/support/engine_game.h"
#include "tests/support/image_library_files.h"
#include "tools/picture_writer.h"
#include "tools/wave_writer.h"

namespace kve {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

const fs::path kSource = KVE_SOURCE_DIR;

// Runs one of our tools with the arguments; its output on failure.
void RunTool(const char* program, std::vector<std::string> arguments) {
  testing::GameFolder runner;
  runner.UseProgram(program);
  const testing::EngineRun run = runner.Run(std::move(arguments));
  ASSERT_EQ(run.exit_code, 0) << program << ": " << run.output;
}

// A BMP of one colour, top row first.
std::vector<std::uint8_t> PlainBmp(std::uint32_t width, std::uint32_t height, std::uint8_t red,
                                   std::uint8_t green, std::uint8_t blue) {
  std::vector<std::uint8_t> pixels;
  for (std::uint32_t i = 0; i < width * height; ++i)
    pixels.insert(pixels.end(), {blue, green, red});
  return tools::MakeBmp(tools::BmpFieldsOf(width, height, 24), pixels);
}

TEST(FirstGameGuideTest, TheReadmeShowsTheGuidesSources) {
  const std::string readme = ReadText(kSource / "README.md");
  for (const char* source : {"launcher.kasm", "greet.kasm"}) {
    const std::string text = ReadText(kSource / "docs/first-game" / source);
    ASSERT_FALSE(text.empty()) << source;
    EXPECT_NE(readme.find("```\n" + text + "```"), std::string::npos) << source;
  }
  EXPECT_NE(readme.find("docs/first-game/scene/launcher.kasm /tmp/scene-src/launcher._vk"),
            std::string::npos);
}

TEST(FirstGameGuideTest, StepOneCountsAndCallsTheSecondProgram) {
  testing::GameFolder game;
  const fs::path sources = game.path() / "mygame-src";
  fs::create_directories(sources);
  RunTool(KVE_KASM_PROGRAM, {(kSource / "docs/first-game/launcher.kasm").string(),
                             (sources / "launcher._vk").string()});
  RunTool(KVE_KASM_PROGRAM,
          {(kSource / "docs/first-game/greet.kasm").string(), (sources / "greet._vk").string()});
  const fs::path archive = game.path() / "mygame" / "game.arc";
  fs::create_directories(archive.parent_path());
  RunTool(KVE_ARC_PROGRAM, {"pack", sources.string(), archive.string()});

  const testing::EngineRun run = game.Run({archive.string()});
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(run.exit_code, 0);
  std::size_t at = 0;
  for (const char* shown :
       {"Number : 1 ", "Number : 2 ", "Number : 3 ", "Hello from the second program. Again?"}) {
    at = run.output.find(shown, at);
    ASSERT_NE(at, std::string::npos) << shown << "\n" << run.output;
  }
  EXPECT_EQ(run.output.find("Number : 4 "), std::string::npos) << run.output;
}

TEST(FirstGameGuideTest, StepTwoPlaysTheSceneSavesAndEnds) {
  testing::GameFolder game;
  const fs::path sources = game.path() / "scene-src";
  const fs::path folder = game.path() / "scene";
  fs::create_directories(sources);
  fs::create_directories(folder);
  game.Write("scene-src/room.bmp", PlainBmp(800, 600, 40, 80, 120));
  game.Write("scene-src/character.bmp", PlainBmp(200, 300, 200, 150, 100));
  std::vector<std::int32_t> music;
  for (int i = 0; i < 2 * 22050; ++i) music.push_back((i * 53) % 12000 - 6000);
  game.Write("music.wav", tools::MakeWaveFile(16, 2, 22050, music));
  RunTool(KVE_KX_PROGRAM, {"pack-ogg", "--loop-start", "0", (game.path() / "music.wav").string(),
                           (sources / "music.kx").string()});
  RunTool(KVE_KASM_PROGRAM, {(kSource / "docs/first-game/scene/launcher.kasm").string(),
                             (sources / "launcher._vk").string()});
  RunTool(KVE_ARC_PROGRAM, {"pack", sources.string(), (folder / "game.arc").string()});

  const fs::path shot = game.path() / "last.png";
  const testing::EngineRun run =
      game.Run({(folder / "game.arc").string()}, {{"KVE_SCREENSHOT", shot.string()}},
               std::chrono::seconds(120));
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_FALSE(fs::exists(folder / "KVEError.txt")) << ReadText(folder / "KVEError.txt");
  // The save slot beside the archive: its header, then the whole save-data area, whose step
  // word at $0400 was 1 when it was saved.
  const std::string slot = ReadText(folder / "KVE0001.cad");
  ASSERT_GT(slot.size(), 64u + 0x400u + 4u);
  EXPECT_EQ(std::string(slot.c_str() + 16), "The harbour at dusk");
  // The last frame: the room as the background, the character in front of it.
  const std::string png = ReadText(shot);
  const testing::LibraryImage frame = testing::ReadPngWithLibrary(
      std::span(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()));
  ASSERT_EQ(frame.width, 800u) << run.output;
  ASSERT_GE(frame.channels, 3u);
  const auto pixel = [&frame](std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = &frame.samples[(y * frame.width + x) * frame.channels];
    return std::vector<int>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(pixel(50, 50), (std::vector<int>{40, 80, 120}));
  EXPECT_EQ(pixel(400, 250), (std::vector<int>{200, 150, 100}));
}

}  // namespace
}  // namespace kve

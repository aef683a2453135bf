// The real engine program with its scene: a start program asks for the display objects' counts
// and the compositor's band size, changes the screen to 640 x 480 (the scene then composes into
// the new staging surface: composing into the dropped one would be caught by the sanitizers) and
// asks for the band size again. The frame the engine presented (saved as a picture at the end of
// a headless run) is the composed scene at the new size: the background, disabled at start,
// black.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/game/game_script.h"
#include "tests/support/engine_game.h"
#include "tests/support/image_library_files.h"

namespace kve {
namespace {

using testing::kResults;
using testing::ReadWords;
using testing::Script;

// The pool kinds 0-7, 16 and 17, then kind 8 (no pool), then the band size.
constexpr std::uint32_t kKinds[] = {0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 8};
constexpr std::size_t kKindCount = std::size(kKinds);

std::vector<std::uint8_t> SceneQueries() {
  Script s;
  for (std::size_t i = 0; i < kKindCount; ++i) {
    s.Value(kKinds[i]);
    s.assembler().Emit("object_count");
    s.Keep(static_cast<std::int64_t>(i * 4));
  }
  s.System(0x0B);
  s.Keep(static_cast<std::int64_t>(kKindCount * 4));
  // Screen size 1 (640 x 480), pixel mode 1, in a window.
  s.Value(1), s.Value(1), s.Value(0), s.System(0x60);
  s.System(0x0B);
  s.Keep(static_cast<std::int64_t>((kKindCount + 1) * 4));
  s.Text("scene.bin"), s.Value(kResults), s.Value((kKindCount + 2) * 4), s.System(0x32);
  return s.Image();
}

TEST(DisplayGameTest, ScriptsSeeTheSceneAndTheFrameIsComposed) {
  testing::GameFolder game;
  game.Write("launcher._vk", SceneQueries());
  const std::filesystem::path shot = game.path() / "frame.png";
  testing::EngineRun run = game.RunGame({{"KVE_SCREENSHOT", shot.string()}});
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");

  const std::vector<std::uint32_t> words = ReadWords(game.path() / "scene.bin");
  ASSERT_EQ(words.size(), kKindCount + 2) << run.output;
  for (std::size_t i = 0; i + 1 < kKindCount; ++i) EXPECT_EQ(words[i], 0u) << "kind " << kKinds[i];
  EXPECT_EQ(words[kKindCount - 1], 0xFFFFFFFFu);  // no pool of kind 8
  EXPECT_GT(words[kKindCount], 0u);               // pixels per band at 800 x 600
  EXPECT_GT(words[kKindCount + 1], 0u);           // and at 640 x 480

  std::ifstream file(shot, std::ios::binary);
  ASSERT_TRUE(file) << run.output;
  const std::vector<std::uint8_t> png{std::istreambuf_iterator<char>(file),
                                      std::istreambuf_iterator<char>()};
  const testing::LibraryImage frame = testing::ReadPngWithLibrary(png);
  EXPECT_EQ(frame.width, 640u);
  EXPECT_EQ(frame.height, 480u);
  for (std::uint8_t sample : frame.samples) ASSERT_EQ(sample, 0);
}

}  // namespace
}  // namespace kve

// The movie tool as a maker and a player use it: `movie make` writes a movie of the pattern with
// sound, `movie play` plays it in its own window on the engine's movie player. Headless, the
// last presented frame and the sound the disk driver wrote are exact; on a virtual X display the
// window's pixels read back from the server show the movie letterboxed while it plays.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/game/demo_frames.h"
#include "tests/support/build_paths.h"
#include "tests/support/engine_game.h"
#include "tests/support/virtual_display.h"

namespace kve {
namespace {

namespace fs = std::filesystem;

testing::EngineRun RunMovie(std::vector<std::string> arguments,
                            const testing::Environment& environment = {}) {
  testing::GameFolder runner;
  runner.UseProgram(KVE_MOVIE_PROGRAM);
  return runner.Run(std::move(arguments), environment);
}

std::vector<float> ReadFloats(const fs::path& path) {
  const std::string bytes = testing::ReadText(path);
  std::vector<float> floats(bytes.size() / sizeof(float));
  std::memcpy(floats.data(), bytes.data(), floats.size() * sizeof(float));
  return floats;
}

TEST(MovieProgramTest, PlaysAMovieWithItsLastFrameAndSoundExact) {
  testing::GameFolder folder;
  std::vector<std::int16_t> sound(44100 * 2);  // one second of stereo at 44100 Hz
  for (std::size_t i = 0; i < sound.size(); ++i) {
    sound[i] = static_cast<std::int16_t>(static_cast<int>(i % 7000) - 3500);
  }
  const fs::path raw = folder.Write(
      "sound.raw", std::string_view(reinterpret_cast<const char*>(sound.data()), sound.size() * 2));
  const std::string movie = (folder.path() / "pattern.avi").string();
  const testing::EngineRun made =
      RunMovie({"make", "--video-codec", "rawvideo", "--audio-codec", "pcm_s16le", "--rate", "10",
                "--pattern", "64x48:10", "--audio", raw.string(), "--audio-rate", "44100",
                "--channels", "2", movie});
  ASSERT_EQ(made.exit_code, 0) << made.output;
  EXPECT_NE(made.output.find("avi rawvideo pcm_s16le 64x48 10 frames at 10/s"), std::string::npos)
      << made.output;

  const fs::path shot = folder.path() / "last.png";
  const fs::path played = folder.path() / "played.raw";
  const testing::EngineRun run =
      RunMovie({"play", "--size", "64x48", "--screenshot", shot.string(), movie},
               {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", played.string()}});
  ASSERT_EQ(run.exit_code, 0) << run.output;

  // The last frame, index 9 (bits 0 and 3): grey blocks 8 pixels wide in the top half.
  const testing::LibraryImage image = testing::ReadPng(shot);
  ASSERT_EQ(image.width, 64u);
  ASSERT_EQ(image.height, 48u);
  for (std::uint32_t x = 0; x < 64; ++x) {
    const std::uint8_t expected = (x / 8 == 0 || x / 8 == 3) ? 0x80 : 0x00;
    EXPECT_EQ(image.samples[(10 * 64 + x) * image.channels], expected) << x;
    EXPECT_EQ(image.samples[(40 * 64 + x) * image.channels], 0) << x;
  }

  // The sound reaches the device sample for sample.
  const std::vector<float> heard = ReadFloats(played);
  std::size_t first = 0;
  while (first < heard.size() && heard[first] == 0.0f) ++first;
  first -= first % 2;
  // The first sample is -3500: the search lands on it.
  ASSERT_LE(first + sound.size(), heard.size()) << "the sound was not played to its end";
  for (std::size_t i = 0; i < sound.size(); ++i) {
    ASSERT_EQ(heard[first + i], sound[i] / 32768.0f) << i;
  }
}

TEST(MovieProgramTest, ReportsWhatCannotBeOpenedOrMade) {
  testing::GameFolder folder;
  const testing::EngineRun missing = RunMovie({"play", (folder.path() / "none.avi").string()});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.output.find("open failed 0x80070002"), std::string::npos) << missing.output;
  const testing::EngineRun usage = RunMovie({"make", "--rate", "0", "x.avi"});
  EXPECT_EQ(usage.exit_code, 2) << usage.output;
  const testing::EngineRun codec = RunMovie({"make", "--video-codec", "nosuchcodec", "--pattern",
                                             "8x8:1", (folder.path() / "x.avi").string()});
  EXPECT_EQ(codec.exit_code, 1);
  EXPECT_NE(codec.output.find("error: no encoder nosuchcodec"), std::string::npos) << codec.output;
}

TEST(MovieProgramTest, TheXServerShowsTheMovieLetterboxedWhileItPlays) {
  testing::VirtualDisplay display;
  if (!display.available()) GTEST_SKIP() << "Xvfb is not installed";
  testing::GameFolder folder;
  // One frame a second: every frame is a second's first, all white; four seconds of it.
  const std::string movie = (folder.path() / "white.avi").string();
  ASSERT_EQ(
      RunMovie({"make", "--video-codec", "rawvideo", "--rate", "1", "--pattern", "64x48:4", movie})
          .exit_code,
      0);
  folder.UseProgram(KVE_MOVIE_PROGRAM);
  testing::EngineProcess player =
      folder.Start({"play", "--size", "128x48", movie}, {{"DISPLAY", display.name()},
                                                         {"SDL_VIDEODRIVER", "x11"},
                                                         {"SDL_AUDIODRIVER", "dummy"},
                                                         {"LSAN_OPTIONS", "detect_leaks=0"}});
  const std::uint64_t window = display.WaitForViewableWindow("movie", std::chrono::seconds(20));
  ASSERT_NE(window, 0u) << player.Output();
  // 64 x 48 in 128 x 48: white from x 32 to 95, black beside.
  bool seen = false;
  for (int attempt = 0; attempt < 200 && !seen; ++attempt) {
    const std::optional<testing::WindowPixels> pixels = display.ReadWindowPixels(window);
    if (pixels && pixels->width == 128 && pixels->height == 48) {
      auto at = [&](int x, int y) {
        return pixels->rgb[(static_cast<std::size_t>(y) * 128 + x) * 3];
      };
      seen = at(33, 24) == 0xFF && at(94, 24) == 0xFF && at(64, 0) == 0xFF && at(64, 47) == 0xFF &&
             at(0, 24) == 0 && at(31, 24) == 0 && at(96, 24) == 0 && at(127, 24) == 0;
    }
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(seen) << "the server never showed the letterboxed white frame";
  const testing::EngineRun run = player.Wait(std::chrono::seconds(60));
  EXPECT_EQ(run.exit_code, 0) << run.output;
}

}  // namespace
}  // namespace kve

// The movies' sound as the real engine plays it on SDL's disk audio driver: $91F8 plays a movie
// made by `movie make` whose sound reaches the device sample for sample while $91FA says it plays.
// On a virtual X display the test minimises and restores the window as a window manager would:
// the player and the screen movie fall silent while the window is minimised and are heard again
// once it is restored.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/game/game_script.h"
#include "tests/support/build_paths.h"
#include "tests/support/engine_game.h"
#include "tests/support/virtual_display.h"

namespace kve {
namespace {

namespace fs = std::filesystem;
using testing::kResults;
using testing::Script;

constexpr int kRate = 44100;

// Stereo sound that is never silent, so that muting shows as zeros.
std::vector<std::int16_t> Sound(int seconds) {
  std::vector<std::int16_t> sound(static_cast<std::size_t>(kRate) * 2 * seconds);
  for (std::size_t i = 0; i < sound.size(); ++i)
    sound[i] = static_cast<std::int16_t>(1000 + static_cast<int>(i % 5000));
  return sound;
}

// clip.avi in the game folder: the sound under a 32 x 16 picture at 10 frames a second.
void MakeMovie(const testing::GameFolder& game, const std::vector<std::int16_t>& sound) {
  testing::GameFolder maker;
  maker.UseProgram(KVE_MOVIE_PROGRAM);
  const fs::path raw = maker.Write(
      "sound.raw", std::string_view(reinterpret_cast<const char*>(sound.data()), sound.size() * 2));
  const std::string frames = std::to_string(sound.size() / 2 / kRate * 10);
  const testing::EngineRun made =
      maker.Run({"make", "--video-codec", "rawvideo", "--audio-codec", "pcm_s16le", "--rate", "10",
                 "--pattern", "32x16:" + frames, "--audio", raw.string(), "--audio-rate",
                 std::to_string(kRate), "--channels", "2", (game.path() / "clip.avi").string()});
  ASSERT_EQ(made.exit_code, 0) << made.output;
}

std::vector<float> ReadFloats(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::vector<float> floats(bytes.size() / sizeof(float));
  std::memcpy(floats.data(), bytes.data(), floats.size() * sizeof(float));
  return floats;
}

// The first sample of the first stereo frame that is not silent; the size when there is none.
std::size_t FirstHeard(const std::vector<float>& heard, std::size_t from) {
  std::size_t at = from;
  while (at < heard.size() && heard[at] == 0.0f) ++at;
  return at - at % 2;
}

float Expected(std::int16_t sample) { return static_cast<float>(sample) / 32768.0f; }

// Plays clip.avi on the player at full volume and turns while $91FA says it plays, or for ever;
// results (words): 0 $91F8, 4 $91FA at once, 8 $91FA after the wait.
std::vector<std::uint8_t> PlayerScript(bool forever) {
  Script s;
  tools::ScriptAssembler& a = s.assembler();
  const tools::Label wait = a.NewLabel();
  s.Value(1), s.System(0x64);  // the main window shown
  s.Value(0), s.Text("clip.avi"), s.Value(128), s.Graphics(0x91, 0xF8), s.Keep(0);
  s.Graphics(0x91, 0xFA), s.Keep(4);
  a.Bind(wait);
  s.System(0x5F);
  if (forever) a.Emit("jump", {wait});
  s.Graphics(0x91, 0xFA);
  a.Emit("branch_if_to", {std::int64_t{0}, wait});  // while it plays
  s.Graphics(0x91, 0xFA), s.Keep(8);
  s.Text("out.bin"), s.Values({kResults, 12}), s.System(0x32);
  return s.Image();
}

TEST(MovieSoundGameTest, ThePlayersSoundIsExact) {
  testing::GameFolder game;
  const std::vector<std::int16_t> sound = Sound(2);
  MakeMovie(game, sound);
  game.Write("launcher._vk", PlayerScript(false));
  const fs::path played = game.path() / "played.raw";
  const testing::EngineRun run =
      game.RunGame({{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", played.string()}});
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");
  const std::vector<std::uint32_t> out = testing::ReadWords(game.path() / "out.bin");
  EXPECT_EQ(out, (std::vector<std::uint32_t>{0, 1, 0})) << run.output;

  const std::vector<float> heard = ReadFloats(played);
  const std::size_t first = FirstHeard(heard, 0);
  ASSERT_LE(first + sound.size(), heard.size()) << "the sound was not played to its end";
  for (std::size_t i = 0; i < sound.size(); ++i) {
    ASSERT_EQ(heard[first + i], Expected(sound[i])) << i;
  }
}

// The sound heard from the first stereo frame at or after the index: how many samples follow the
// movie's sound exactly from some point of it (the sound's value tells where in it they start).
std::size_t FollowingTheSound(const std::vector<float>& heard, std::size_t from) {
  if (from >= heard.size()) return 0;
  const int start = static_cast<int>(heard[from] * 32768.0f) - 1000;
  if (start < 0 || start >= 5000) return 0;
  std::size_t count = 0;
  while (from + count < heard.size() &&
         heard[from + count] ==
             Expected(static_cast<std::int16_t>(1000 + (start + count) % 5000))) {
    ++count;
  }
  return count;
}

// Plays clip.avi as the screen movie, then turns for ever.
std::vector<std::uint8_t> ScreenMovieScript() {
  Script s;
  s.Value(1), s.System(0x64);
  s.Text("clip.avi"), s.Values({0, 0, 640, 480}), s.Graphics(0x90, 0xF0), s.Keep(0);
  const tools::Label loop = s.assembler().NewLabel();
  s.assembler().Bind(loop);
  s.System(0x5F);
  s.assembler().Emit("jump", {loop});
  return s.Image();
}

TEST(MovieSoundGameTest, MinimisingSilencesTheMoviesUntilTheWindowIsRestored) {
  testing::VirtualDisplay display;
  if (!display.available()) GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
  const struct {
    const char* what;
    std::vector<std::uint8_t> script;
  } cases[] = {{"the player", PlayerScript(true)}, {"the screen movie", ScreenMovieScript()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::GameFolder game;
    MakeMovie(game, Sound(8));
    game.Write("launcher._vk", c.script);
    const fs::path played = game.path() / "played.raw";
    testing::EngineProcess engine =
        game.Start({game.path().string()}, {{"DISPLAY", display.name()},
                                            {"SDL_VIDEODRIVER", "x11"},
                                            {"SDL_AUDIODRIVER", "disk"},
                                            {"SDL_DISKAUDIOFILE", played.string()},
                                            {"LSAN_OPTIONS", "detect_leaks=0"}});
    ASSERT_TRUE(engine.started());
    const std::uint64_t window =
        display.WaitForViewableWindow("Palmivert", std::chrono::seconds(30));
    ASSERT_NE(window, 0u) << engine.Output();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (FirstHeard(ReadFloats(played), 0) >= ReadFloats(played).size() &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    ASSERT_TRUE(display.SetMinimised(window, true));
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    ASSERT_TRUE(display.SetMinimised(window, false));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_TRUE(display.RequestClose(window));
    engine.Wait(std::chrono::seconds(20));

    // Heard exactly from the start, silent for most of the time the window stayed minimised (a
    // loaded machine may be late to see either change) and heard exactly again after it. The
    // longest silence counts: a loaded machine may also let the sound fall behind for a moment.
    const std::vector<float> heard = ReadFloats(played);
    const std::size_t first = FirstHeard(heard, 0);
    EXPECT_GE(FollowingTheSound(heard, first), std::size_t{kRate} / 2)
        << "a quarter of a second before minimising";
    std::size_t silence = 0, again = heard.size();
    for (std::size_t at = first; at < heard.size();) {
      std::size_t end = at;
      while (end < heard.size() && heard[end] == 0.0f) ++end;
      if (end - at > silence) {
        silence = end - at;
        again = end;
      }
      at = end + 1;
    }
    EXPECT_GE(silence, std::size_t{kRate} * 2) << "a second of silence";
    EXPECT_GE(FollowingTheSound(heard, again - again % 2), std::size_t{kRate})
        << "heard after restoring";
  }
}

}  // namespace
}  // namespace kve

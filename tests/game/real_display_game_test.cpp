// The demo on a real X display (Xvfb), as a player sees it. The engine shows its main window
// within a few seconds of the start, with the title in it, and a close from the window system
// ends it normally. The playback program (the same engine, with a clock that moves one frame at a
// time) stops at each of the playback test's named frames until the test has read the window's
// pixels back from the X server: they are exactly the frame the engine presented, and they equal
// the golden frames as the playback test compares them. Skipped without Xvfb.
#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/game/demo_frames.h"
#include "tests/game/game_script.h"
#include "tests/support/build_paths.h"
#include "tests/support/engine_game.h"
#include "tests/support/virtual_display.h"

namespace kve {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTitleStart = "Palmivert - Quorvane";
// How long the window may take to appear: a player sees it within a few seconds; the tests run
// under the sanitizers, on a machine busy with other tests, where start-up takes several times
// as long. A window that is never shown fails all the same.
constexpr auto kWindowDeadline = std::chrono::seconds(30);
// How long a presented frame may take to reach the server.
constexpr auto kFrameDeadline = std::chrono::seconds(15);

testing::LibraryImage AsImage(const testing::WindowPixels& pixels) {
  return {pixels.width, pixels.height, 3, pixels.rgb};
}

testing::LibraryImage WithoutAlpha(const testing::LibraryImage& image) {
  if (image.channels == 3) return image;
  testing::LibraryImage rgb{image.width, image.height, 3, {}};
  for (std::size_t at = 0; at + image.channels <= image.samples.size(); at += image.channels) {
    rgb.samples.insert(rgb.samples.end(), image.samples.begin() + static_cast<long>(at),
                       image.samples.begin() + static_cast<long>(at) + 3);
  }
  return rgb;
}

// The window's pixels once they are the expected ones, or the last read at the deadline (frames
// reach the server a little after they are presented).
std::optional<testing::LibraryImage> ReadUntilEqual(const testing::VirtualDisplay& display,
                                                    std::uint64_t window,
                                                    const testing::LibraryImage& expected) {
  std::optional<testing::LibraryImage> seen;
  const auto end = std::chrono::steady_clock::now() + kFrameDeadline;
  do {
    if (std::optional<testing::WindowPixels> pixels = display.ReadWindowPixels(window)) {
      seen = AsImage(*pixels);
      if (seen->samples == expected.samples) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < end);
  return seen;
}

// The picture the playback program took, once it is there and whole.
std::optional<testing::LibraryImage> WaitForPicture(const fs::path& path,
                                                    testing::EngineProcess& engine) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < end && !testing::ProcessIsGone(engine.pid())) {
    if (fs::exists(path)) {
      try {
        return WithoutAlpha(testing::ReadPng(path));
      } catch (const std::exception&) {
        // Still being written.
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

class RealDisplayGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display_.available()) GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
    game_.Write("installer.arc",
                testing::ReadText(fs::path(KVE_DEMO_DIR) / "game" / "installer.arc"));
  }

  // The sanitizer build's leak check cannot tell what the window system's libraries, loaded and
  // unloaded at run time, leave behind; the headless runs check the engine's own memory.
  testing::Environment OnTheDisplay(testing::Environment more) const {
    more.push_back({"DISPLAY", display_.name()});
    more.push_back({"SDL_VIDEODRIVER", "x11"});
    more.push_back({"LSAN_OPTIONS", "detect_leaks=0"});
    return more;
  }

  testing::VirtualDisplay display_;
  testing::GameFolder game_;
};

TEST_F(RealDisplayGameTest, TheDemoShowsItsTitleInAWindowAndEndsWhenItIsClosed) {
  testing::EngineProcess engine =
      game_.Start({game_.path().string() + "/"}, OnTheDisplay({{"SDL_AUDIODRIVER", "dummy"}}));
  const std::uint64_t window = display_.WaitForViewableWindow(kTitleStart, kWindowDeadline);
  ASSERT_NE(window, 0u) << "no main window was shown: " << engine.Output();

  const testing::NamedFrame& title = testing::kNamedFrames[0];
  const testing::LibraryImage golden =
      WithoutAlpha(testing::ReadPng(testing::DemoGoldens() / "title.png"));
  const std::optional<testing::LibraryImage> seen = ReadUntilEqual(display_, window, golden);
  ASSERT_TRUE(seen) << "the window's pixels could not be read";
  ASSERT_EQ(seen->width, 800u);
  ASSERT_EQ(seen->height, 600u);
  // Whatever the fonts: the sky at the top.
  EXPECT_EQ(testing::PixelAt(*seen, 10, 10).b, testing::PixelAt(golden, 10, 10).b);
  if (testing::GoldensDoNotApply().empty()) testing::ExpectMatchesGolden(*seen, golden, title);

  ASSERT_TRUE(display_.RequestClose(window));
  const testing::EngineRun run = engine.Wait(std::chrono::seconds(30));
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output.find("X Error"), std::string::npos) << run.output;
  EXPECT_EQ(game_.ErrorReport(), "");
}

TEST_F(RealDisplayGameTest, TheServersPixelsAtTheNamedFramesAreTheGoldens) {
  const fs::path played = game_.path() / "played.raw";
  const fs::path shots = game_.path() / "shots";
  const fs::path gates = game_.path() / "gates";
  fs::create_directories(shots);
  fs::create_directories(gates);
  // At each named frame: a picture of what was presented, then the main loop holds until the
  // test opens the gate, so that the screen keeps that frame (the rain moves with every frame).
  const std::string script = testing::DemoPlaybackScript(played, [&](const testing::NamedFrame& n) {
    const std::string frame = std::to_string(n.frame);
    return frame + " shot " + (shots / n.name).string() + ".png\n" + frame + " hold-file " +
           (gates / n.name).string() + "\n";
  });
  game_.UseProgram(KVE_PLAYBACK_PROGRAM);
  testing::EngineProcess engine =
      game_.Start({game_.path().string() + "/"},
                  OnTheDisplay({{"SDL_AUDIODRIVER", "disk"},
                                {"SDL_DISKAUDIOFILE", played.string()},
                                {"KVE_PLAYBACK", game_.Write("playback.txt", script).string()}}));
  const std::string goldens_differ = testing::GoldensDoNotApply();
  for (const testing::NamedFrame& named : testing::kNamedFrames) {
    const fs::path shot = shots / (std::string(named.name) + ".png");
    const std::optional<testing::LibraryImage> presented = WaitForPicture(shot, engine);
    ASSERT_TRUE(presented) << named.name << ": " << engine.Output();
    const std::uint64_t window = display_.WaitForViewableWindow(kTitleStart, kWindowDeadline);
    ASSERT_NE(window, 0u) << named.name << ": the main window is not shown";
    const std::optional<testing::LibraryImage> seen = ReadUntilEqual(display_, window, *presented);
    ASSERT_TRUE(seen) << named.name;
    EXPECT_TRUE(seen->samples == presented->samples)
        << named.name << ": the X server does not show the presented frame";
    if (goldens_differ.empty()) {
      testing::ExpectMatchesGolden(
          *seen,
          WithoutAlpha(
              testing::ReadPng(testing::DemoGoldens() / (std::string(named.name) + ".png"))),
          named);
    }
    std::ofstream(gates / named.name, std::ios::binary) << "1";
  }
  const testing::EngineRun run = engine.Wait(std::chrono::seconds(120));
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(run.exit_code, 0) << run.output;
  if (!goldens_differ.empty()) GTEST_SKIP() << goldens_differ;
}

// A game that shows its window, switches between the window and the full screen (800 x 600,
// pixel mode 1) a few times, ending in full screen when asked, writes switched.bin and then
// waits for the player.
std::vector<std::uint8_t> SwitchingProgram(bool end_in_full_screen) {
  testing::Script s;
  const auto wait = [&s](std::int64_t ms) { s.Values({ms, 1, 0}), s.System(0x5C), s.Keep(0); };
  s.Value(1), s.System(0x64);
  for (int i = 0; i < 3; ++i) {
    s.Values({2, 1, 1}), s.System(0x60);
    wait(300);
    s.Values({2, 1, 0}), s.System(0x60);
    wait(300);
  }
  if (end_in_full_screen) s.Values({2, 1, 1}), s.System(0x60), wait(300);
  s.Text("switched.bin"), s.Value(testing::kResults), s.Value(4), s.System(0x32);
  const tools::Label forever = s.assembler().NewLabel();
  s.assembler().Bind(forever);
  wait(100);
  s.assembler().Emit("jump", {forever});
  return s.Image();
}

// Closing the window after switches to the full screen and back, or in the full screen, ends the
// engine through its shutdown: never with an X error about a window that is gone.
TEST_F(RealDisplayGameTest, ClosesAfterFullScreenSwitchesEndNormally) {
  for (bool full_screen : {false, true}) {
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(std::string(full_screen ? "in the full screen" : "back in the window") +
                   ", round " + std::to_string(round));
      testing::GameFolder game;
      game.Write("launcher._vk", SwitchingProgram(full_screen));
      testing::EngineProcess engine =
          game.Start({game.path().string()}, OnTheDisplay({{"SDL_AUDIODRIVER", "dummy"}}));
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!fs::exists(game.path() / "switched.bin") && !testing::ProcessIsGone(engine.pid()) &&
             std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      ASSERT_TRUE(fs::exists(game.path() / "switched.bin")) << engine.Output();
      const std::uint64_t window = display_.WaitForViewableWindow(kTitleStart, kWindowDeadline);
      ASSERT_NE(window, 0u) << engine.Output();
      ASSERT_TRUE(display_.RequestClose(window));
      const testing::EngineRun run = engine.Wait(std::chrono::seconds(30));
      ASSERT_FALSE(run.timed_out) << run.output;
      EXPECT_EQ(run.exit_code, 0) << run.output;
      EXPECT_EQ(run.output.find("X Error"), std::string::npos) << run.output;
      EXPECT_EQ(game.ErrorReport(), "");
    }
  }
}

}  // namespace
}  // namespace kve

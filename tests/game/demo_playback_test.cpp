// The bundled demo game played to its end by the real engine on SDL's offscreen and disk drivers,
// its clock moved by the playback program one frame at a time (the opening movie's too): clicks
// and keys go on through the title and the messages and answer the choice at chosen frames, and
// the frames at the named points are compared with goldens. The music the disk driver wrote crosses
// its loop point sample for sample and is turned down by the settings screen's knob, and the save
// slot the demo wrote (and loaded to bring its scene back) is there.
//
// The named frames and the goldens are described in tests/game/demo_frames.h. To make the
// goldens again (and the README's picture, docs/demo.png):
//   KVE_REMAKE_DEMO_GOLDENS=1 ctest --test-dir build/dev -R DemoPlayback
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/demo_frames.h"
#include "tests/support/build_paths.h"
#include "tests/support/engine_game.h"

namespace kve {
namespace {

namespace fs = std::filesystem;

using testing::kAwaitedAudioBytes;
using testing::kNamedFrames;
using testing::NamedFrame;
using testing::PixelAt;
using testing::ReadPng;
using testing::ReadText;
using testing::Rgb;

constexpr std::uint32_t kRate = testing::kDemoRate;
// The music: half a second of opening, then two seconds that loop (kx info shows both).
constexpr std::size_t kMusicFrames = 110250;
constexpr std::size_t kLoopStart = 22050;
// The stretch after the loop point compared with the stretch after the loop start.
constexpr std::size_t kComparedFrames = kRate / 5;

// The rows of the choice's two items in the screen.
constexpr std::uint32_t kFirstItemTop = 458;
constexpr std::uint32_t kSecondItemTop = 482;
constexpr std::uint32_t kSecondItemBottom = 506;

// Pixels of the choice's highlight colour in rows top..bottom (bottom exclusive).
std::size_t CountRed(const testing::LibraryImage& image, std::uint32_t top, std::uint32_t bottom) {
  std::size_t red = 0;
  for (std::uint32_t y = top; y < bottom; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const Rgb p = PixelAt(image, x, y);
      if (p.r > 200 && p.g < 60 && p.b < 60) ++red;
    }
  }
  return red;
}

void ExpectNear(const Rgb& seen, const Rgb& expected, const char* where) {
  EXPECT_NEAR(seen.r, expected.r, 3) << where;
  EXPECT_NEAR(seen.g, expected.g, 3) << where;
  EXPECT_NEAR(seen.b, expected.b, 3) << where;
}

// One playback of the demo, which both tests look at.
class DemoPlaybackTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    game_ = new testing::GameFolder;
    game_->UseProgram(KVE_PLAYBACK_PROGRAM);
    game_->Write("installer.arc", ReadText(fs::path(KVE_DEMO_DIR) / "game" / "installer.arc"));
    fs::create_directories(Shots());
    const fs::path script = game_->Write("playback.txt", Script());
    testing::EngineProcess engine =
        game_->Start({game_->path().string() + "/"}, {{"SDL_AUDIODRIVER", "disk"},
                                                      {"SDL_DISKAUDIOFILE", Played().string()},
                                                      {"KVE_PLAYBACK", script.string()}});
    run_ = new testing::EngineRun(engine.Wait(std::chrono::seconds(120)));
  }
  static void TearDownTestSuite() {
    delete run_;
    delete game_;
  }

  static fs::path Played() { return game_->path() / "played.raw"; }
  static fs::path Shots() { return game_->path() / "shots"; }

  // The input that leads to the named frames, and a picture of each.
  static std::string Script() {
    const auto shot = [](const NamedFrame& named) {
      return std::to_string(named.frame) + " shot " + (Shots() / named.name).string() + ".png\n";
    };
    return testing::DemoPlaybackScript(Played(), shot);
  }

  static testing::GameFolder* game_;
  static testing::EngineRun* run_;
};

testing::GameFolder* DemoPlaybackTest::game_ = nullptr;
testing::EngineRun* DemoPlaybackTest::run_ = nullptr;

TEST_F(DemoPlaybackTest, PlaysToItsEndThroughTheNamedFrames) {
  const testing::EngineRun& run = *run_;
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(game_->ErrorReport(), "");

  // The save slot the demo wrote and loaded: a 64-byte header and what it holds.
  const fs::path slot = game_->path() / "KVE0001.cad";
  ASSERT_TRUE(fs::exists(slot)) << run.output;
  EXPECT_GT(fs::file_size(slot), 64u);

  // Whatever the fonts: the title is the sky, the load brought back the room and the character.
  const testing::LibraryImage title = ReadPng(Shots() / "title.png");
  ASSERT_EQ(title.width, 800u) << run.output;
  ExpectNear(PixelAt(title, 10, 10), {25, 37, 93}, "the sky at the top");
  // The opening movie fills the screen with its sun going down beside the lighthouse.
  const testing::LibraryImage opening = ReadPng(Shots() / "opening.png");
  ASSERT_EQ(opening.width, 800u) << run.output;
  ExpectNear(PixelAt(opening, 300, 340), {255, 244, 214}, "the movie's sun");
  ExpectNear(PixelAt(opening, 650, 380), {236, 232, 226}, "the movie's lighthouse");
  const testing::LibraryImage loaded = ReadPng(Shots() / "after_load.png");
  ASSERT_EQ(loaded.width, 800u) << run.output;
  ExpectNear(PixelAt(loaded, 20, 200), {214, 196, 168}, "the room's wall");
  ExpectNear(PixelAt(loaded, 410, 330), {250, 222, 200}, "the character's face");
  // The load brings back the very frame that was shown when the slot was written.
  EXPECT_EQ(loaded.samples, ReadPng(Shots() / "line_rules_message.png").samples);
  // The choice highlights the second item in red after Down, and the first not.
  const testing::LibraryImage choice = ReadPng(Shots() / "choice.png");
  ASSERT_EQ(choice.width, 800u) << run.output;
  EXPECT_EQ(CountRed(choice, kFirstItemTop, kSecondItemTop), 0u);
  EXPECT_GT(CountRed(choice, kSecondItemTop, kSecondItemBottom), 50u);

  const fs::path goldens = testing::DemoGoldens();
  if (std::getenv("KVE_REMAKE_DEMO_GOLDENS") != nullptr) {
    for (const NamedFrame& named : kNamedFrames) {
      const std::string file = std::string(named.name) + ".png";
      fs::copy_file(Shots() / file, goldens / file, fs::copy_options::overwrite_existing);
    }
    fs::copy_file(Shots() / "ruby_message.png", fs::path(KVE_SOURCE_DIR) / "docs" / "demo.png",
                  fs::copy_options::overwrite_existing);
    std::ofstream(goldens / "VERSIONS", std::ios::binary) << testing::CurrentFontVersions();
    GTEST_SKIP() << "goldens made again in " << goldens;
  }
  if (const std::string why = testing::GoldensDoNotApply(); !why.empty()) GTEST_SKIP() << why;
  for (const NamedFrame& named : kNamedFrames) {
    const std::string file = std::string(named.name) + ".png";
    testing::ExpectMatchesGolden(ReadPng(Shots() / file), ReadPng(goldens / file), named);
  }
}

TEST_F(DemoPlaybackTest, TheMusicCrossesItsLoopPointSampleForSample) {
  ASSERT_FALSE(run_->timed_out) << run_->output;
  const std::string bytes = ReadText(Played());
  std::vector<float> played(bytes.size() / sizeof(float));
  std::memcpy(played.data(), bytes.data(), sizeof(float) * played.size());
  // Nothing sounds before the music; the first click comes after the awaited stretch.
  std::size_t first = 0;
  while (first < played.size() && played[first] == 0.0f) ++first;
  const std::size_t start = first / 2;
  const std::size_t end = start + kMusicFrames + kComparedFrames;
  ASSERT_LE(2 * end, kAwaitedAudioBytes / sizeof(float)) << "the music started late";
  // Past its end the music goes on from its loop start, and only from there.
  const float* after_end = &played[2 * (start + kMusicFrames)];
  const float* after_loop_start = &played[2 * (start + kLoopStart)];
  const float* before_end = &played[2 * (start + kMusicFrames - kComparedFrames)];
  const float* before_loop_start = &played[2 * (start + kLoopStart - kComparedFrames)];
  double energy = 0;
  for (std::size_t i = 0; i < 2 * kComparedFrames; ++i) {
    ASSERT_EQ(after_end[i], after_loop_start[i]) << "sample " << i << " after the loop point";
    energy += std::abs(after_end[i]);
  }
  EXPECT_GT(energy / (2 * kComparedFrames), 0.01) << "the music was not heard";
  EXPECT_NE(std::memcmp(before_end, before_loop_start, sizeof(float) * 2 * kComparedFrames), 0)
      << "the opening is not the loop's end";
}

// The settings screen's knob, dragged to the left, sets the music's volume: from then on the
// music (which nothing else in the demo turns down) is heard far quieter to the end, but heard.
TEST_F(DemoPlaybackTest, TheVolumeKnobTurnsTheMusicDown) {
  ASSERT_FALSE(run_->timed_out) << run_->output;
  const std::string bytes = ReadText(Played());
  std::vector<float> played(bytes.size() / sizeof(float));
  std::memcpy(played.data(), bytes.data(), sizeof(float) * played.size());
  // The mean level of each tenth of a second, from the music's first sample on.
  constexpr std::size_t kWindow = kRate / 10;
  std::size_t first = 0;
  while (first < played.size() && played[first] == 0.0f) ++first;
  std::vector<double> levels;
  for (std::size_t at = first / 2 * 2; at + 2 * kWindow <= played.size(); at += 2 * kWindow) {
    double sum = 0;
    for (std::size_t i = 0; i < 2 * kWindow; ++i) sum += std::abs(played[at + i]);
    levels.push_back(sum / (2 * kWindow));
  }
  const std::size_t loop_windows = kMusicFrames / kWindow;
  constexpr std::size_t kQuietWindows = 3;
  ASSERT_GT(levels.size(), loop_windows + kQuietWindows) << "too little sound was written";
  double loud = 0;
  for (std::size_t i = 0; i < loop_windows; ++i) loud += levels[i] / loop_windows;
  ASSERT_GT(loud, 0.01) << "the music was not heard";
  for (std::size_t i = levels.size() - kQuietWindows; i < levels.size(); ++i) {
    EXPECT_LT(levels[i], loud / 4) << "window " << i << " of " << levels.size();
    EXPECT_GT(levels[i], 0.0) << "window " << i << ": the music stopped";
  }
}

// Without a player the demo goes on by itself: the title and the messages time out, a child
// thread answers the choice, the settings screen goes by with its knob untouched, and the engine
// quits on the last screen drawn through the effector, which its last frame shows.
TEST(DemoUnattendedTest, PlaysToItsEndWithoutInput) {
  testing::GameFolder game;
  game.UseProgram(KVE_PLAYBACK_PROGRAM);
  game.Write("installer.arc", ReadText(fs::path(KVE_DEMO_DIR) / "game" / "installer.arc"));
  const fs::path script = game.Write("playback.txt", "");
  const fs::path last_frame = game.path() / "last.png";
  testing::EngineProcess engine =
      game.Start({game.path().string() + "/"}, {{"SDL_AUDIODRIVER", "dummy"},
                                                {"KVE_SCREENSHOT", last_frame.string()},
                                                {"KVE_PLAYBACK", script.string()}});
  const testing::EngineRun run = engine.Wait(std::chrono::seconds(120));
  ASSERT_FALSE(run.timed_out) << "the demo waited for input: " << run.output;
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");
  EXPECT_TRUE(fs::exists(game.path() / "KVE0001.cad"));
  const testing::LibraryImage last = ReadPng(last_frame);
  ASSERT_EQ(last.width, 800u) << run.output;
  ExpectNear(PixelAt(last, 5, 5), {0, 0, 0}, "outside the turned scene");
  ExpectNear(PixelAt(last, 200, 250), {214, 196, 168}, "the room's wall, turned");
}

}  // namespace
}  // namespace kve

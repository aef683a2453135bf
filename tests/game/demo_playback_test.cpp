// The bundled demo game played to its end by the real engine on SDL's offscreen and disk drivers,
// its clock moved by the playback program one frame at a time: clicks and keys go on through the
// title and the messages and answer the choice at chosen frames, and the frames at the named
// points are compared with goldens. The music the disk driver wrote crosses its loop point sample
// for sample, and the save slot the demo wrote (and loaded to bring its scene back) is there.
//
// The goldens in tests/data/demo/ hold for the FreeType version and the IPA font files named in
// tests/data/demo/VERSIONS (made with libfreetype6 2.12.1+dfsg-5+deb12u4 and
// fonts-ipafont-gothic and fonts-ipafont-mincho 00303-23) and are compared only with those; where
// the fonts are drawn, a few pixels may differ a little. To make them again (and the README's
// picture, docs/demo.png):
//   KVE_REMAKE_DEMO_GOLDENS=1 ctest --test-dir build/dev -R DemoPlayback
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fonts/font_catalog.h"
#include "tests/support/engine_game.h"
#include "tests/support/image_library_files.h"
#include "tests/text/file_digest.h"

namespace kve {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kRate = 44100;
// The music: half a second of opening, then two seconds that loop (kx info shows both).
constexpr std::size_t kMusicFrames = 110250;
constexpr std::size_t kLoopStart = 22050;
// The stretch after the loop point compared with the stretch after the loop start.
constexpr std::size_t kComparedFrames = kRate / 5;
// The title holds until this much sound has been written: the music alone, through its loop.
constexpr std::uint64_t kAwaitedAudioBytes = 6ull * kRate * 2 * sizeof(float);

// Where text is drawn: pixels there may differ by up to kTextTolerance in a channel, at most
// kTextShare of them (the glyphs' edges as FreeType smooths them); elsewhere frames are exact.
struct Area {
  std::uint32_t left, top, right, bottom;  // right and bottom exclusive
};
constexpr Area kTitleText{0, 120, 800, 360};
constexpr Area kMessageText{20, 434, 780, 584};
constexpr int kTextTolerance = 24;
constexpr double kTextShare = 0.02;

struct NamedFrame {
  const char* name;
  std::uint64_t frame;
  Area text;
};

// The title; the first Japanese message with ruby, shown whole by a click while its characters
// were still appearing; the second, whose closing bracket may not begin a line (after Return);
// the scene brought back by the load, its message appeared again in full; the two-item choice
// with the second item selected by Down; the message for that answer.
const NamedFrame kNamedFrames[] = {
    {"title", 26, kTitleText},
    {"ruby_message", 260, kMessageText},
    {"line_rules_message", 400, kMessageText},
    {"after_load", 1100, kMessageText},
    {"choice", 1370, kMessageText},
    {"second_answer", 1520, kMessageText},
};

// The rows of the choice's two items in the screen.
constexpr std::uint32_t kFirstItemTop = 458;
constexpr std::uint32_t kSecondItemTop = 482;
constexpr std::uint32_t kSecondItemBottom = 506;

std::string ReadText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  const std::string text = ReadText(path);
  return {text.begin(), text.end()};
}

std::string CurrentVersions() {
  std::ostringstream text;
  text << "freetype " << platform::FontEngineVersion() << "\n"
       << "ipag.ttf " << testing::FileDigest("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf")
       << "\n"
       << "ipam.ttf " << testing::FileDigest("/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf")
       << "\n";
  return text.str();
}

testing::LibraryImage ReadPng(const fs::path& path) {
  return testing::ReadPngWithLibrary(ReadBytes(path));
}

struct Rgb {
  int r, g, b;
};

Rgb PixelAt(const testing::LibraryImage& image, std::uint32_t x, std::uint32_t y) {
  const std::size_t at = (std::size_t{y} * image.width + x) * image.channels;
  return {image.samples[at], image.samples[at + 1], image.samples[at + 2]};
}

bool Inside(const Area& area, std::uint32_t x, std::uint32_t y) {
  return x >= area.left && x < area.right && y >= area.top && y < area.bottom;
}

// Exact outside the text area; inside it, small differences in a small share of the pixels.
void ExpectMatchesGolden(const testing::LibraryImage& seen, const testing::LibraryImage& golden,
                         const NamedFrame& named) {
  ASSERT_EQ(seen.width, golden.width) << named.name;
  ASSERT_EQ(seen.height, golden.height) << named.name;
  std::size_t outside = 0;
  std::size_t inside = 0;
  std::size_t beyond_tolerance = 0;
  for (std::uint32_t y = 0; y < seen.height; ++y) {
    for (std::uint32_t x = 0; x < seen.width; ++x) {
      const Rgb a = PixelAt(seen, x, y);
      const Rgb b = PixelAt(golden, x, y);
      const int d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
      if (d == 0) continue;
      if (!Inside(named.text, x, y)) {
        ++outside;
      } else {
        ++inside;
        if (d > kTextTolerance) ++beyond_tolerance;
      }
    }
  }
  const double text_pixels = static_cast<double>(named.text.right - named.text.left) *
                             (named.text.bottom - named.text.top);
  EXPECT_EQ(outside, 0u) << named.name << ": pixels outside the text differ";
  EXPECT_EQ(beyond_tolerance, 0u) << named.name;
  EXPECT_LE(static_cast<double>(inside), kTextShare * text_pixels) << named.name;
}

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

  // Clicks and keys at chosen frames: through the title and the messages (the save's and the
  // load's messages go on by themselves); the frames at the named points are taken.
  static std::string Script() {
    std::ostringstream script;
    script << "25 await-file " << Played().string() << " " << kAwaitedAudioBytes << "\n"
           << "30 click 400 300\n"    // the title
           << "230 click 400 300\n"   // the first message, still appearing, shows whole
           << "300 key Return\n"      // and goes on
           << "440 click 400 300\n"   // the second goes on to the save; then the auto mode
           << "1120 click 400 300\n"  // the restored message goes on
           << "1200 click 400 300\n"  // the question shows whole
           << "1320 click 400 300\n"  // and goes on to the choice
           << "1360 key Down\n"       // the second item is selected
           << "1380 key Return\n";    // and chosen
    for (const NamedFrame& named : kNamedFrames) {
      script << named.frame << " shot " << (Shots() / named.name).string() << ".png\n";
    }
    return script.str();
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

  const fs::path goldens = fs::path(KVE_SOURCE_DIR) / "tests" / "data" / "demo";
  if (std::getenv("KVE_REMAKE_DEMO_GOLDENS") != nullptr) {
    for (const NamedFrame& named : kNamedFrames) {
      const std::string file = std::string(named.name) + ".png";
      fs::copy_file(Shots() / file, goldens / file, fs::copy_options::overwrite_existing);
    }
    fs::copy_file(Shots() / "ruby_message.png", fs::path(KVE_SOURCE_DIR) / "docs" / "demo.png",
                  fs::copy_options::overwrite_existing);
    std::ofstream(goldens / "VERSIONS", std::ios::binary) << CurrentVersions();
    GTEST_SKIP() << "goldens made again in " << goldens;
  }
  if (ReadText(goldens / "VERSIONS") != CurrentVersions()) {
    GTEST_SKIP() << "the goldens were made with other fonts or FreeType:\n"
                 << ReadText(goldens / "VERSIONS") << "this machine has:\n"
                 << CurrentVersions();
  }
  for (const NamedFrame& named : kNamedFrames) {
    const std::string file = std::string(named.name) + ".png";
    ExpectMatchesGolden(ReadPng(Shots() / file), ReadPng(goldens / file), named);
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

// Without a player the demo goes on by itself: the title and the messages time out, a child
// thread answers the choice, and the engine quits on the last scene, which its last frame shows.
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
  ExpectNear(PixelAt(last, 20, 200), {214, 196, 168}, "the room's wall");
  ExpectNear(PixelAt(last, 410, 330), {250, 222, 200}, "the character's face");
}

}  // namespace
}  // namespace kve

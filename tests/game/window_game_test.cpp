// The real engine program runs scripts that make a window object, fill its back layer, draw a
// bitmap onto it, set and read its text rectangle and cursor, and capture the composed window
// into a bitmap that they encode and write out; the test decodes the picture and finds the fill
// and the bitmap in it. Refusals end the script with the window messages.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/game/captured_picture.h"
#include "tests/game/game_script.h"
#include "tests/support/engine_game.h"

namespace kve {
namespace {

using testing::kResults;
using testing::ReadWords;
using testing::Script;

constexpr std::uint32_t kWindow = 0xB0000000;  // the first slot of the window pool
constexpr std::uint32_t kWidth = 64;
constexpr std::uint32_t kHeight = 32;
constexpr std::uint32_t kFill = 0xFF204060;
constexpr std::uint32_t kBitmapPixel = 0xFFC08010;
constexpr std::int32_t kBitmapX = 10;
constexpr std::int32_t kBitmapY = 6;
constexpr std::uint32_t kBitmapSide = 4;

constexpr std::int64_t kPixels = 0x100;
constexpr std::int64_t kSize = 0x200;  // the file's size, followed by the file
constexpr std::int64_t kWritten = 0x2000;

// Results: the window's handle, its text rectangle (4 words), then what GET_WINDOW_CURSOR pushed
// (1, x, y), then whether the cursor is at a line start. The encoded capture is written to
// window.bin.
std::vector<std::uint8_t> WindowScript() {
  Script s;
  for (std::uint32_t i = 0; i < kBitmapSide * kBitmapSide; ++i) {
    s.Value(kBitmapPixel);
    s.Keep(kPixels + 4 * i);
  }
  s.Values({5, kBitmapSide, kBitmapSide, 2}), s.Graphics(0x90, 0x11);
  s.Values({5, kBitmapSide, kBitmapSide, 2, kResults + kPixels}), s.Graphics(0x90, 0x14);

  s.Values({kWidth, kHeight}), s.Graphics(0x90, 0x80);
  s.Keep(0);
  s.Values({kWindow, 1}), s.Graphics(0x90, 0x84);
  s.Values({kWindow, 100, 50, 0, 0, 0, 10}), s.Graphics(0x90, 0x85);
  s.Values({kWindow, 1}), s.Graphics(0x92, 0x88);
  s.Values({kWindow, kFill}), s.Graphics(0x92, 0x8A);
  s.Values({kWindow, kBitmapX, kBitmapY, 5, 0, 0}), s.Graphics(0x92, 0x89);
  s.Values({kWindow, 4, 2, 30, 20}), s.Graphics(0x90, 0x88);
  s.Values({kResults + 4, kWindow}), s.Graphics(0x90, 0x89);
  s.Keep(0x40);
  s.Values({kWindow, 7, 9}), s.Graphics(0x91, 0x8C);
  s.Values({kWindow}), s.Graphics(0x91, 0x8D);
  s.Keep(28), s.Keep(24), s.Keep(20);
  s.Values({kWindow}), s.Graphics(0x91, 0x8E);
  s.Keep(32);

  s.Values({6, kWindow}), s.Graphics(0x90, 0x83);
  s.Values({kResults + kSize + 4, kResults + kSize, 6, 0, 0}), s.Graphics(0x90, 0xCE);
  s.Text("window.bin"), s.Value(kResults + kSize), s.Value(kWritten), s.System(0x32);
  s.Text("results.bin"), s.Value(kResults), s.Value(36), s.System(0x32);
  return s.Image();
}

TEST(WindowGameTest, AScriptDrawsIntoAWindowAndCapturesItsComposedImage) {
  testing::GameFolder game;
  game.Write("launcher._vk", WindowScript());
  const testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");

  const std::vector<std::uint32_t> words = ReadWords(game.path() / "results.bin");
  ASSERT_EQ(words.size(), 9u) << run.output;
  EXPECT_EQ(words[0], kWindow);
  EXPECT_EQ(std::vector<std::uint32_t>(words.begin() + 1, words.begin() + 5),
            (std::vector<std::uint32_t>{4, 2, 33, 21}));  // inclusive right and bottom
  EXPECT_EQ(std::vector<std::uint32_t>(words.begin() + 5, words.begin() + 8),
            (std::vector<std::uint32_t>{1, 7, 9}));
  EXPECT_EQ(words[8], 0u);  // (7, 9) is not the start of a line in (4, 2)-(33, 21)

  const std::optional<testing::CapturedPicture> picture =
      testing::ReadCapturedPicture(game.path() / "window.bin", kWritten);
  ASSERT_TRUE(picture) << run.output;
  ASSERT_EQ(picture->width, kWidth);
  ASSERT_EQ(picture->height, kHeight);
  const auto rgb = [&](std::uint32_t x, std::uint32_t y) { return picture->at(x, y); };
  EXPECT_EQ(rgb(0, 0), kFill & 0xFFFFFF);
  EXPECT_EQ(rgb(kWidth - 1, kHeight - 1), kFill & 0xFFFFFF);
  EXPECT_EQ(rgb(kBitmapX, kBitmapY), kBitmapPixel & 0xFFFFFF);
  EXPECT_EQ(rgb(kBitmapX + kBitmapSide - 1, kBitmapY + kBitmapSide - 1), kBitmapPixel & 0xFFFFFF);
  EXPECT_EQ(rgb(kBitmapX + kBitmapSide, kBitmapY), kFill & 0xFFFFFF);
}

struct RefusalCase {
  const char* name;
  void (*emit)(Script&);
  const char* message;
};

const RefusalCase kRefusals[] = {
    {"DeletedHandle",
     [](Script& s) {
       s.Values({kWindow}), s.Graphics(0x90, 0x81);
       s.Values({kWindow, 1}), s.Graphics(0x90, 0x84);
     },
     "無効なウィンドウハンドルが指定されました"},
    {"PrintWithoutFont",
     [](Script& s) {
       s.Value(kWindow), s.Text("a"), s.Values({0xFFFFFF, 0, 0}), s.Graphics(0x91, 0x91);
     },
     "指定されたウィンドウにはフォントが設定されていません"},
    {"SecondLevelOf300",
     [](Script& s) {
       s.Values({kWindow, 0, 0, 0, 0, 300, 0}), s.Graphics(0x90, 0x85);
     },
     "アディションレベル [ 300 ] が指定されました"},
    {"DrawOrder6",
     [](Script& s) {
       s.Values({kWindow, 6}), s.Graphics(0x90, 0x82);
     },
     "無効な描画順序 [ 6 ] が指定されました"},
    {"TextRectOutside",
     [](Script& s) {
       s.Values({kWindow, 60, 0, 10, 10}), s.Graphics(0x90, 0x88);
     },
     "原点座標 [ 60 , 0 ] , 横幅 [ 10 ] , 縦幅 [ 10 ]"},
    {"MissingBitmapOnBack",
     [](Script& s) {
       s.Values({kWindow, 0, 0, 77, 0, 0}), s.Graphics(0x92, 0x89);
     },
     "指定されたビットマップ [ 77 ] は存在しません"},
    {"FontSize0",
     [](Script& s) {
       s.Values({kWindow, 0, 0, 100, 0, 0, 0}), s.Graphics(0x91, 0x88);
     },
     "指定されたフォントサイズ [ 0 ] は無効です"},
    {"FontWidth0",
     [](Script& s) {
       s.Values({kWindow, 0, 16, 0, 0, 0, 0}), s.Graphics(0x91, 0x88);
     },
     "指定されたフォント幅 [ 0 ] は無効です"},
    {"LineGap801",
     [](Script& s) {
       s.Values({kWindow, 801}), s.Graphics(0x91, 0x89);
     },
     "指定された隙間係数 [ 801 ] は無効です"},
};

class WindowRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(WindowRefusalTest, EndsTheScriptWithItsMessage) {
  Script s;
  s.Values({kWidth, kHeight}), s.Graphics(0x90, 0x80);
  s.Keep(0x40);
  GetParam().emit(s);
  s.Text("after.bin"), s.Value(kResults), s.Value(4), s.System(0x32);
  testing::GameFolder game;
  game.Write("launcher._vk", s.Image());
  const testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_NE(game.ErrorReport().find(GetParam().message), std::string::npos) << game.ErrorReport();
  EXPECT_FALSE(std::filesystem::exists(game.path() / "after.bin"));
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kve

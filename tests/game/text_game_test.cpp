// The real engine program runs a script that sets a ruby word and lists the words of a text,
// measures texts, draws a styled text of two lines into a bitmap and reads its pixels back, asks
// where the text ended, and extracts the link texts of a message; the test reads what the script
// wrote out. A refusal (an out area too small for the listing) ends the script with the
// invalid-pointer message.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/game/game_script.h"
#include "tests/support/engine_game.h"

namespace kve {
namespace {

using testing::kResults;
using testing::ReadWords;
using testing::Script;

constexpr std::int64_t kBitmap = 5;
constexpr std::uint32_t kWidth = 96;
constexpr std::uint32_t kHeight = 48;
constexpr std::int64_t kSize = 16;
constexpr std::int64_t kListing = 0x100;
constexpr std::int64_t kLinks = 0x200;
constexpr std::int64_t kPixels = 0x400;

void Graphics(Script& s, std::uint8_t group, std::uint8_t sub) {
  s.assembler().EmitGroup(group, sub);
}

void Values(Script& s, std::initializer_list<std::int64_t> values) {
  for (std::int64_t value : values) s.Value(value);
}

// Results (words): the number of words listed, the extents of "ab" and "abab" with their codes,
// the line count, the last text position, the number of link texts. Then the listing, the link
// slots and the bitmap's pixels, written out whole to text.bin.
std::vector<std::uint8_t> TextScript() {
  Script s;
  s.Text("漢字"), s.Text("かんじ"), Graphics(s, 0x91, 0x94);
  s.Value(kResults + kListing), s.Text("この漢字と漢字"), Graphics(s, 0x91, 0x95);
  s.Keep(0);

  s.Value(kResults + 4), s.Text("ab"), Values(s, {kSize, 100, 0, 0, 0}), Graphics(s, 0x91, 0x9B);
  s.Keep(8);
  s.Value(kResults + 12), s.Text("abab"), Values(s, {kSize, 100, 0, 0, 0});
  Graphics(s, 0x91, 0x9B);
  s.Keep(16);

  Values(s, {kBitmap, kWidth, kHeight, 2}), Graphics(s, 0x90, 0x11);
  Values(s, {kBitmap, 2, 2}), s.Text("ab\nc"), Values(s, {0, 0, 0, kSize, 100, 0, 0, 0, 0});
  s.Value(0xFFFFFF), Graphics(s, 0x91, 0x9C);
  s.Keep(20);
  Values(s, {kResults + 24, 256}), Graphics(s, 0x92, 0x9B);

  s.Value(kResults + kLinks), s.Text("<l>yes</l> or <L>no</L>"), Graphics(s, 0x91, 0x9E);
  s.Keep(32);

  Values(s, {kResults + kPixels, kResults + 36, kWidth * kHeight * 4, kBitmap});
  Graphics(s, 0x90, 0x15);
  s.Text("text.bin"), s.Value(kResults), s.Value(kPixels + kWidth * kHeight * 4), s.System(0x32);
  return s.Image();
}

TEST(TextGameTest, AScriptSetsRubyMeasuresDrawsStyledTextAndExtractsLinks) {
  testing::GameFolder game;
  game.Write("launcher._vk", TextScript());
  const testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");

  const std::vector<std::uint32_t> words = ReadWords(game.path() / "text.bin");
  ASSERT_EQ(words.size(), (kPixels + kWidth * kHeight * 4) / 4) << run.output;
  const auto text_at = [&](std::int64_t offset) {
    return std::string(reinterpret_cast<const char*>(words.data()) + offset);
  };
  EXPECT_EQ(words[0], 2u);
  EXPECT_EQ(text_at(kListing), "漢字\\かんじ\n漢字\\かんじ\n");

  EXPECT_EQ(words[2], 0u);
  EXPECT_EQ(words[4], 0u);
  EXPECT_GT(words[1], 0u);
  EXPECT_GT(words[3], words[1]);  // "abab" is wider than "ab"

  EXPECT_EQ(words[5], 2u);                            // two lines
  EXPECT_GT(static_cast<std::int32_t>(words[7]), 2);  // the text ended below its first line

  EXPECT_EQ(words[8], 2u);
  EXPECT_EQ(text_at(kLinks), "yes");
  EXPECT_EQ(text_at(kLinks + 128), "no");

  // Ink on both lines and nothing far right of the short lines.
  ASSERT_EQ(words[9], kWidth * kHeight * 4);
  const auto pixel = [&](std::uint32_t x, std::uint32_t y) {
    return words[kPixels / 4 + x + kWidth * y];
  };
  std::uint32_t first_line = 0, second_line = 0, far_right = 0;
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      if (pixel(x, y) == 0) continue;
      if (x >= 2 + 3 * kSize) ++far_right;
      if (y < 2 + kSize) {
        ++first_line;
      } else {
        ++second_line;
      }
    }
  }
  EXPECT_GT(first_line, 0u);
  EXPECT_GT(second_line, 0u);
  EXPECT_EQ(far_right, 0u);
}

TEST(TextGameTest, AListingAreaTooSmallEndsTheScript) {
  Script s;
  s.Text("漢字"), s.Text("かんじ"), Graphics(s, 0x91, 0x94);
  // Four bytes before the end of the save-data area.
  s.Value(0xFFFC), s.Text("漢字"), Graphics(s, 0x91, 0x95);
  s.Text("after.bin"), s.Value(kResults), s.Value(4), s.System(0x32);
  testing::GameFolder game;
  game.Write("launcher._vk", s.Image());
  const testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_NE(game.ErrorReport().find("無効なポインタ"), std::string::npos) << game.ErrorReport();
  EXPECT_FALSE(std::filesystem::exists(game.path() / "after.bin"));
}

}  // namespace
}  // namespace kve

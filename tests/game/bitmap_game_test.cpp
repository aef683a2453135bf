// The real engine program runs scripts that make bitmaps, fill them from script memory, mirror
// them and encode them into compressed picture files that they write out; the test decodes the
// file a script wrote. A refused quality ends the script with its message.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "graphics/pictures/compressed_picture.h"
#include "graphics/pictures/raw_picture.h"
#include "tests/game/game_script.h"
#include "tests/support/engine_game.h"
#include "tools/archive_writer.h"

namespace kve {
namespace {

using testing::kResults;
using testing::Script;

constexpr std::int64_t kPixels = 0x100;
constexpr std::int64_t kSize = 0x1FC;  // the file's size, followed by the file
constexpr std::int64_t kWritten = 0x1000;
constexpr std::uint32_t kWidth = 3;
constexpr std::uint32_t kHeight = 2;

std::uint32_t Pixel(std::uint32_t x, std::uint32_t y) {
  return 0x80102030u + 0x010203u * (x + 3 * y);
}

void Graphics90(Script& s, std::uint8_t sub) { s.assembler().EmitGroup(0x90, sub); }

// Bitmap 5 of 3 x 2 32-bit pixels from script memory, mirrored left to right into bitmap 6, which
// is encoded (kind 0) into the results; then the results are written to picture.bin.
std::vector<std::uint8_t> EncodingScript(std::uint32_t kind, std::uint32_t quality) {
  Script s;
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      s.Value(Pixel(x, y));
      s.Keep(kPixels + 4 * (x + kWidth * y));
    }
  }
  s.Value(5), s.Value(kWidth), s.Value(kHeight), s.Value(2), Graphics90(s, 0x11);
  s.Value(5), s.Value(kWidth), s.Value(kHeight), s.Value(2), s.Value(kResults + kPixels);
  Graphics90(s, 0x14);
  s.Value(6), s.Value(5), s.Value(0), Graphics90(s, 0xC2);
  s.Value(kResults + kSize + 4), s.Value(kResults + kSize), s.Value(6), s.Value(kind);
  s.Value(quality), Graphics90(s, 0xCE);
  s.Text("picture.bin"), s.Value(kResults + kSize), s.Value(kWritten), s.System(0x32);
  return s.Image();
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(BitmapGameTest, AScriptMirrorsABitmapAndWritesItAsACompressedPicture) {
  testing::GameFolder game;
  game.Write("launcher._vk", EncodingScript(0, 0));
  const testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");

  const std::vector<std::uint8_t> written = ReadBytes(game.path() / "picture.bin");
  ASSERT_EQ(written.size(), static_cast<std::size_t>(kWritten)) << run.output;
  std::uint32_t size = 0;
  std::memcpy(&size, written.data(), 4);
  ASSERT_GT(size, 48u);
  ASSERT_LE(size, written.size() - 4);
  const std::vector<std::uint8_t> file(written.begin() + 4, written.begin() + 4 + size);
  const std::optional<std::size_t> decoded_size = CompressedBGDecodedSize(file);
  ASSERT_TRUE(decoded_size);
  std::vector<std::uint8_t> raw(*decoded_size);
  ASSERT_EQ(DecodeCompressedBG(raw, file), kResultOk);
  const std::optional<RawPictureHeader> header = ReadRawPictureHeader(raw);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->width, kWidth);
  EXPECT_EQ(header->height, kHeight);
  ASSERT_EQ(raw.size(), kRawPictureHeaderSize + kWidth * kHeight * 4);
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      std::uint32_t pixel = 0;
      std::memcpy(&pixel, raw.data() + kRawPictureHeaderSize + 4 * (x + kWidth * y), 4);
      EXPECT_EQ(pixel, Pixel(kWidth - 1 - x, y)) << x << ", " << y;
    }
  }
}

TEST(BitmapGameTest, AQualityAboveHundredEndsTheScript) {
  testing::GameFolder game;
  game.Write("launcher._vk", EncodingScript(1, 101));
  const testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_NE(game.ErrorReport().find("無効なパラメータ [ 101 ] が指定されました"), std::string::npos)
      << game.ErrorReport();
  EXPECT_FALSE(std::filesystem::exists(game.path() / "picture.bin"));
}

// A picture that a script cannot do without ends the game as every fatal error does: its message
// is shown (headless: on standard error) and is the error report's.
TEST(BitmapGameTest, AMissingOrDamagedPictureIsShownAndReported) {
  // A compressed picture's signature and a header whose sizes lead nowhere.
  std::string damaged = std::string("CompressedBG___") + '\0';
  for (int i = 0; i < 32; ++i) damaged += static_cast<char>(0xA5 ^ (i * 37));
  tools::ArchiveWriter writer(tools::ArchiveFormat::kArc20);
  ASSERT_TRUE(writer.Add("damaged.cbg", std::vector<std::uint8_t>(damaged.begin(), damaged.end())));
  const std::vector<std::uint8_t> archive = writer.Build();
  const struct {
    const char* file;
    const char* message;
  } cases[] = {
      {"nothere.cbg", "指定されたファイル [ game.arc : nothere.cbg ] は存在しません"},
      {"damaged.cbg",
       "指定されたファイル [ game.arc : damaged.cbg ] "
       "はBGではない、もしくはサポート外の形式のデータです"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Script s;
    s.Value(1), s.Text("game.arc"), s.Text(c.file), Graphics90(s, 0x10);
    testing::GameFolder game;
    game.Write("game.arc", archive);
    game.Write("launcher._vk", s.Image());
    const testing::EngineRun run = game.RunGame();
    ASSERT_FALSE(run.timed_out) << run.output;
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(game.ErrorReport().find(c.message), std::string::npos) << game.ErrorReport();
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  }
}

}  // namespace
}  // namespace kve

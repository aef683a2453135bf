// The real engine program reads a lossy compressed picture ("CompressedBG___" version 2) that a
// script loads as a data file: the file services decode it on the way, and the script writes
// the raw picture it received to a file. (No script instruction draws bitmaps yet, and the
// engine reads no archives before its archive chain is made at start-up, so this is where a
// script meets the picture today.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "graphics/pictures/compressed_picture_v2.h"
#include "graphics/pictures/picture_hooks.h"
#include "tests/support/engine_game.h"
#include "tools/picture_writer.h"
#include "tools/script_assembler.h"

namespace kve {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Where the script keeps the load's result and, after it, the picture.
constexpr std::int64_t kResults = 0x2000;

Bytes LoadAndWriteProgram(std::int64_t picture_size) {
  tools::ScriptAssembler s;
  const tools::Label archive = s.NewLabel();
  const tools::Label name = s.NewLabel();
  const tools::Label output = s.NewLabel();
  s.Emit("push_i32", {kResults + 16});
  s.Emit("push_code_pointer", {archive});
  s.Emit("push_code_pointer", {name});
  s.EmitGroup(0x80, 0x30);
  s.Emit("push_i32", {kResults});
  s.Emit("store_value_first", {std::int64_t{2}});
  s.Emit("push_code_pointer", {output});
  s.Emit("push_i32", {kResults});
  s.Emit("push_i32", {16 + picture_size});
  s.EmitGroup(0x80, 0x32);
  s.Emit("ret");
  s.Bind(archive);
  s.String("");
  s.Bind(name);
  s.String("photo.bg");
  s.Bind(output);
  s.String("decoded.bin");
  return tools::MakeProgramImage(s.Finish());
}

Bytes Picture() {
  RawPictureHeader header;
  header.width = 20;
  header.height = 10;
  header.bits_per_pixel = 24;
  Bytes pixels(20 * 10 * 3);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<std::uint8_t>(40 + i % 150);
  const Bytes raw = tools::MakeRawPicture(header, pixels);
  std::size_t size = 0;
  YCCBGJPG::CompressedImageV2Write({}, &size, raw, 90);
  Bytes file(size);
  EXPECT_EQ(YCCBGJPG::CompressedImageV2Write(file, &size, raw, 90), kV2Ok);
  return file;
}

TEST(CompressedPictureGameTest, ScriptLoadsAVersionTwoPicture) {
  const Bytes file = Picture();
  const std::optional<Bytes> expected = DecodePictureFile(file);
  ASSERT_TRUE(expected);
  ASSERT_EQ(expected->size(), 16u + 20 * 10 * 4);  // 24-bit pixels in 4 bytes, 3 of them filled

  testing::GameFolder game;
  game.Write("photo.bg", file);
  game.Write("launcher._vk", LoadAndWriteProgram(static_cast<std::int64_t>(expected->size())));
  const testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");

  std::ifstream in(game.path() / "decoded.bin", std::ios::binary);
  const Bytes written{std::istreambuf_iterator<char>(in), {}};
  ASSERT_EQ(written.size(), 16 + expected->size()) << run.output;
  EXPECT_EQ(written[0] | written[1] << 8, static_cast<int>(expected->size()));
  EXPECT_EQ(Bytes(written.begin() + 16, written.end()), *expected);
}

}  // namespace
}  // namespace kve

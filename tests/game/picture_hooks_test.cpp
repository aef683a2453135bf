// The engine program's picture hooks as a script meets them: a hex dump into a bitmap that does
// not exist ends the script with the bitmap's message. (Scripts reach bitmaps in no other way
// yet: the bitmap instructions are not part of the engine.)
#include <gtest/gtest.h>

#include "tests/support/engine_game.h"
#include "tools/script_assembler.h"

namespace kve {
namespace {

std::vector<std::uint8_t> HexDumpProgram(std::int64_t bitmap) {
  tools::ScriptAssembler s;
  const tools::Label data = s.NewLabel();
  const tools::Label after = s.NewLabel();
  s.Emit("jump", {after});
  s.Bind(data);
  s.String("abcdefgh");
  s.Bind(after);
  s.Emit("push_i32", {bitmap})
      .Emit("push_i8", {std::int64_t{10}})
      .Emit("push_i8", {std::int64_t{20}});
  s.Emit("push_code_pointer", {data});
  s.Emit("push_i32", {std::int64_t{4}}).Emit("push_i32", {std::int64_t{12}});
  s.Emit("push_i8", {std::int64_t{-1}});
  s.Emit("hex_dump");
  return tools::MakeProgramImage(s.Finish());
}

TEST(PictureHooksGameTest, HexDumpIntoAMissingBitmapEndsTheScript) {
  testing::GameFolder game;
  game.Write("launcher._vk", HexDumpProgram(7));
  const testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(game.ErrorReport().find("指定されたビットマップ [ 7 ] は存在しません"),
            std::string::npos)
      << game.ErrorReport();
}

}  // namespace
}  // namespace kve

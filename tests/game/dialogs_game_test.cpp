// The real engine program, headless, runs a script that asks the player through the engine's
// message boxes and dialogs: the scripted responder answers each with its default (the box's
// default button, the list's first item, a file picker cancelled), writes what was shown to the
// output as a box would, and the script reports what it got back through a file. A script that
// takes dropped files reads the path that a second engine hands over.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "platform/files/path.h"
#include "tests/game/game_script.h"
#include "tests/support/engine_game.h"

namespace kve {
namespace {

using testing::kResults;
using testing::Script;

constexpr std::int64_t kFontName = 64;
constexpr std::int64_t kChosenPath = 128;

std::vector<std::uint8_t> AskingProgram() {
  Script s;
  // Yes/No boxes: the default button is Yes, then No.
  s.Text("続けますか?"), s.Value(1), s.assembler().Emit("yes_no_box"), s.Keep(0);
  s.Text("やめますか?"), s.Value(0), s.assembler().Emit("yes_no_box"), s.Keep(4);
  // The font choice: the list dialog offers the Japanese faces, OK takes the first.
  s.Value(kResults + kFontName), s.Value(0), s.assembler().Emit("choose_font"), s.Keep(8);
  // The clipboard takes a Japanese text.
  s.Text("クリップボード"), s.assembler().Emit("set_clipboard"), s.Keep(12);
  // The open-file dialog: nobody picks a file.
  s.Value(kResults + kChosenPath), s.Text("セーブデータ"), s.Text("dat"), s.Text("開く"),
      s.Value(0), s.Value(0), s.System(0x3B), s.Keep(16);
  s.Text("dialogs.bin"), s.Value(kResults), s.Value(kChosenPath + 16), s.System(0x32);
  return s.Image();
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(DialogsGameTest, BoxesAndDialogsAnswerAScriptWithTheirDefaults) {
  testing::GameFolder game;
  game.Write("launcher._vk", AskingProgram());
  const testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");
  const std::string results = ReadFile(game.path() / "dialogs.bin");
  ASSERT_EQ(results.size(), static_cast<std::size_t>(kChosenPath + 16)) << run.output;
  std::uint32_t words[5];
  std::memcpy(words, results.data(), sizeof words);
  EXPECT_EQ(words[0], 1u);           // Yes
  EXPECT_EQ(words[1], 0u);           // No
  EXPECT_EQ(words[2], 1u);           // a face was chosen
  EXPECT_EQ(words[3], 1u);           // the clipboard holds the text
  EXPECT_EQ(words[4], 0xFFFFFFFFu);  // cancelled
  const std::string face(results.c_str() + kFontName);
  EXPECT_FALSE(face.empty()) << run.output;

  // What the player would have seen, as the responder wrote it.
  EXPECT_NE(run.output.find("[確認] 続けますか?"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("[確認] やめますか?"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("[一覧からの選択] フォントを選択してください"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("開く"), std::string::npos) << run.output;
}

// Takes dropped files, says it is ready, waits until a path is stored and reports it.
std::vector<std::uint8_t> DropTakingProgram() {
  Script s;
  s.Value(1), s.System(0x6C);
  s.Text("ready.bin"), s.Value(kResults), s.Value(4), s.System(0x32);
  tools::ScriptAssembler& a = s.assembler();
  const tools::Label wait = a.NewLabel();
  a.Bind(wait);
  s.System(0x5F);
  s.Value(kResults + 16), s.System(0x6D);
  a.Emit("branch_if_to", {std::int64_t{1}, wait});
  s.Text("dropped.bin"), s.Value(kResults + 16), s.Value(780), s.System(0x32);
  return s.Image();
}

TEST(DialogsGameTest, APathHandedOverBySecondEngineIsTheDroppedPath) {
  testing::GameFolder game;
  game.Write("launcher._vk", DropTakingProgram());
  std::future<testing::EngineRun> running =
      std::async(std::launch::async, [&game] { return game.RunGame(); });
  while (running.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready &&
         !std::filesystem::exists(game.path() / "ready.bin")) {
  }
  const std::filesystem::path other = game.path() / "other.arc";
  const testing::EngineRun second = game.Run({other.string()});
  EXPECT_EQ(second.exit_code, 0) << second.output;
  const testing::EngineRun run = running.get();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");
  const std::string dropped = ReadFile(game.path() / "dropped.bin");
  EXPECT_EQ(std::string(dropped.c_str()), platform::PosixToEnginePath(other.string()))
      << run.output;
}

}  // namespace
}  // namespace kve

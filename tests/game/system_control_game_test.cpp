// The real engine program runs scripts that use the system-control instructions: what one run
// keeps in the system save file (flags, system strings, the persistent area) comes back in the
// next, and the scripts report through files they write with the file instructions.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/engine_game.h"
#include "tools/script_assembler.h"

namespace kve {
namespace {

using tools::Label;
using tools::ScriptAssembler;

// Where the scripts gather their results: the save-data area.
constexpr std::int64_t kResults = 0x2000;

// A program whose instructions can name texts kept in its own code.
class Script {
 public:
  // Pushes a pointer to the text (stored after the code).
  void Text(const std::string& text) {
    const Label label = a_.NewLabel();
    a_.Emit("push_code_pointer", {label});
    texts_.push_back({label, text});
  }
  void Value(std::int64_t value) { a_.Emit("push_i32", {value}); }
  void System(std::uint8_t sub) { a_.EmitGroup(0x80, sub); }
  // Stores the value on top of the stack at results + offset.
  void Keep(std::int64_t offset) {
    Value(kResults + offset);
    a_.Emit("store_value_first", {std::int64_t{2}});
  }
  std::vector<std::uint8_t> Image() {
    a_.Emit("ret");
    for (const auto& [label, text] : texts_) {
      a_.Bind(label);
      a_.String(text);
    }
    return tools::MakeProgramImage(a_.Finish());
  }

 private:
  ScriptAssembler a_;
  std::vector<std::pair<Label, std::string>> texts_;
};

std::vector<std::uint32_t> ReadWords(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::vector<std::uint32_t> words(bytes.size() / 4);
  std::memcpy(words.data(), bytes.data(), words.size() * 4);
  return words;
}

// The first run sets flags, a system string and persistent bytes and writes the system save file.
std::vector<std::uint8_t> FirstRun() {
  Script s;
  s.Text("seen"), s.Value(16), s.System(0x88), s.Keep(0);                         // 1
  s.Text("seen"), s.Value(3), s.Value(1), s.Value(2), s.System(0x8A), s.Keep(4);  // 0
  s.Text("alice"), s.System(0x84), s.Keep(8);                                     // 1
  s.Value(0x40), s.Text("persist!"), s.Value(8), s.System(0x82);
  s.System(0x81), s.Keep(12);  // 1
  s.Text("first.bin"), s.Value(kResults), s.Value(16), s.System(0x32);
  return s.Image();
}

// The second run reads the system save file back and reports what it holds.
std::vector<std::uint8_t> SecondRun() {
  Script s;
  s.System(0x80), s.Keep(8), s.Keep(4), s.Keep(0);  // r, y, x
  s.Text("alice"), s.System(0x85), s.Keep(12);
  s.Text("bob"), s.System(0x85), s.Keep(16);
  s.Value(kResults + 20), s.Text("seen"), s.Value(3), s.System(0x8B), s.Keep(24);
  s.Value(kResults + 28), s.Text("seen"), s.Value(5), s.System(0x8B), s.Keep(32);
  s.Value(kResults + 36), s.Value(0x40), s.Value(8), s.System(0x83);
  s.Text("second.bin"), s.Value(kResults), s.Value(44), s.System(0x32);
  return s.Image();
}

TEST(SystemControlGameTest, SystemSaveFileCarriesFlagsStringsAndDataToTheNextRun) {
  testing::GameFolder game;
  game.Write("launcher._vk", FirstRun());
  testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");
  EXPECT_EQ(ReadWords(game.path() / "first.bin"), (std::vector<std::uint32_t>{1, 0, 1, 1}));
  EXPECT_TRUE(std::filesystem::exists(game.path() / "KVE.gdb"));

  game.Write("launcher._vk", SecondRun());
  run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");
  const std::vector<std::uint32_t> words = ReadWords(game.path() / "second.bin");
  ASSERT_EQ(words.size(), 11u) << run.output;
  EXPECT_EQ(words[2], 0u);  // read
  EXPECT_EQ(words[3], 1u);  // "alice" is a system string
  EXPECT_EQ(words[4], 0u);  // "bob" is not
  EXPECT_EQ(words[5], 1u);  // flag 3 set
  EXPECT_EQ(words[6], 0u);
  EXPECT_EQ(words[7], 0u);  // flag 5 clear
  EXPECT_EQ(words[8], 0u);
  char persistent[8];
  std::memcpy(persistent, &words[9], 8);
  EXPECT_EQ(std::string(persistent, 8), "persist!");
}

}  // namespace
}  // namespace kve

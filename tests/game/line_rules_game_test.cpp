// The real engine program runs a script that asks the character information of texts in both
// encodings: the answer says whether the character may begin a line, by the engine's own list of
// characters that may not.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/game/game_script.h"
#include "tests/support/engine_game.h"

namespace kve {
namespace {

using testing::ReadWords;
using testing::Script;

struct Probe {
  const char* text;
  std::uint32_t code;
  bool forbidden;
};

const Probe kProbes[] = {
    {"\xE3\x80\x82x", 0x3002, true},  // 。 in UTF-8
    {"\xE3\x80\x8D", 0x300D, true},   // 」
    {"\xE3\x81\x82", 0x3042, false},  // あ
    {"\xE3\x81\x81", 0x3041, false},  // ぁ: only the extended list holds small kana
    {"\xEF\xBC\x9F", 0xFF1F, true},   // ？
    {"\x81\x41", 0x8141, true},       // 、 in Shift-JIS
    {"\x81\x75", 0x8175, false},      // 「 in Shift-JIS
    {"\xA1", 0xA1, true},             // the half-width ｡ in Shift-JIS
    {",", ',', true},
    {"a", 'a', false},
};

std::vector<std::uint8_t> RulesScript() {
  Script s;
  std::int64_t offset = 0;
  for (const Probe& probe : kProbes) {
    s.Text(probe.text);
    s.assembler().Emit("char_info");
    s.Keep(offset + 12);  // may not begin a line
    s.Keep(offset + 8);   // wide
    s.Keep(offset + 4);   // code
    s.Keep(offset);       // length
    offset += 16;
  }
  s.Text("rules.bin"), s.Value(testing::kResults), s.Value(offset), s.System(0x32);
  return s.Image();
}

TEST(LineRulesGameTest, ScriptsSeeWhichCharactersMayNotBeginALine) {
  testing::GameFolder game;
  game.Write("launcher._vk", RulesScript());
  const testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");
  const std::vector<std::uint32_t> words = ReadWords(game.path() / "rules.bin");
  ASSERT_EQ(words.size(), std::size(kProbes) * 4) << run.output;
  for (std::size_t i = 0; i < std::size(kProbes); ++i) {
    EXPECT_EQ(words[4 * i + 1], kProbes[i].code) << i;
    EXPECT_EQ(words[4 * i + 3], kProbes[i].forbidden ? 1u : 0u) << std::hex << kProbes[i].code;
  }
}

}  // namespace
}  // namespace kve

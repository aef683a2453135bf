// The sound group's registration table: thirty rows, each sub-opcode once, each with a name, and
// registering it fills exactly those entries.
#include "instructions/sound/sound_instructions.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kve {
namespace {

TEST(SoundInstructionsTest, EveryRowHasItsOwnSubOpcodeAndAName) {
  std::set<std::uint8_t> subs;
  std::set<std::string> names;
  for (const SoundInstruction& row : SoundInstructions()) {
    EXPECT_TRUE(subs.insert(row.sub).second) << int{row.sub};
    EXPECT_TRUE(names.insert(row.name).second) << row.name;
    EXPECT_NE(row.handler, nullptr) << row.name;
  }
  EXPECT_EQ(subs.size(), 30u);
  InstructionTable table{};
  RegisterSoundInstructions(table);
  for (int sub = 0; sub < 256; ++sub) {
    EXPECT_EQ(table[sub] != nullptr, subs.contains(static_cast<std::uint8_t>(sub))) << sub;
  }
}

}  // namespace
}  // namespace kve

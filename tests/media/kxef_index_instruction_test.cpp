// $C0F0 run by the interpreter on an index file the test writes: the pairs and count land in the
// script's memory, and pairs that do not fit behind their pointer are refused without a write.
#include "instructions/sound/kxef_index_instruction.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/files/engine_folders.h"
#include "foundation/saves/save_data_area.h"
#include "interpreter/vm/group_dispatch.h"
#include "media/services/kxef_index.h"
#include "tests/instructions/display/display_script.h"
#include "tests/support/temp_folder.h"

namespace kve {
namespace {

// Offsets into the save data area, spaced so that nothing overlaps: the second name sits at kName
// + 0x20 = 0x120, and the spare count at kCount + 4 = 0x144.
constexpr std::uint32_t kName = 0x100;
constexpr std::uint32_t kCount = 0x140;
constexpr std::uint32_t kPairs = 0x180;

// Lays out an index: the 8-byte magic, the number of offsets at 20, the common value at 24 and the
// offsets from 288 on. Two offsets make 296 bytes.
std::string IndexFile(const std::vector<std::uint32_t>& offsets, std::uint32_t value) {
  std::string image(288 + 4 * offsets.size(), '\0');
  std::memcpy(image.data(), "kxef    ", 8);
  const auto n = static_cast<std::uint32_t>(offsets.size());
  std::memcpy(image.data() + 20, &n, 4);
  std::memcpy(image.data() + 24, &value, 4);
  std::memcpy(image.data() + 288, offsets.data(), 4 * offsets.size());
  return image;
}

std::vector<std::uint32_t> WordsAt(std::uint32_t offset, std::size_t count) {
  std::vector<std::uint32_t> words(count);
  std::memcpy(words.data(), GetSaveDataArea().data() + offset, 4 * count);
  return words;
}

TEST(KxefIndexInstructionTest, WritesThePairsOnlyWhereTheyFit) {
  // The area belongs to the process, so another test may already have allocated it.
  if (GetSaveDataArea().empty()) AllocateWorkBuffers();
  RegisterKxefIndexInstruction(*GroupInstructionTable(0xC0));
  EXPECT_EQ(KxefIndexInstruction().sub, 0xF0);
  testing::TempFolder data;
  data.Write("bank.kxef", IndexFile({8, 16}, 3));
  const std::filesystem::path working = std::filesystem::current_path();
  SetDataFolder(data.EnginePath().c_str());
  std::uint8_t* area = GetSaveDataArea().data();
  std::strcpy(reinterpret_cast<char*>(area + kName), "bank.kxef");
  std::strcpy(reinterpret_cast<char*>(area + kName + 0x20), "none.kxef");
  // Leaves 8 bytes up to the end of the area, room for one pair, while the file's two pairs need
  // 16.
  const auto last = static_cast<std::uint32_t>(GetSaveDataArea().size()) - 8;
  std::memset(area + last, 0xEE, 8);
  std::memset(area + kCount, 0xEE, 4);

  auto head = std::make_unique<CThread>(nullptr, 0, 0, 0, false, 0);
  const testing::DisplayOutcome outcome = testing::ContinueDisplayScript(
      testing::LoadDisplaySteps(head.get(), {{0xC0, 0xF0, {last, kCount, 0, kName, 0x100}},
                                             {0xC0, 0xF0, {kPairs, kCount + 4, 0, kName + 0x20, 0}},
                                             {0xC0, 0xF0, {kPairs, kCount, 0, kName, 0x100}}}));
  EXPECT_EQ(outcome.fatal, "");
  EXPECT_EQ(outcome.stack, (std::vector<std::uint32_t>{kKxefBadSize, kKxefMissing, kKxefOk}));
  // The 0xEE filling is still there, so the refused step did not write even the one pair that
  // would have fitted.
  EXPECT_EQ(WordsAt(last, 2), (std::vector<std::uint32_t>{0xEEEEEEEE, 0xEEEEEEEE}));
  EXPECT_EQ(WordsAt(kCount, 1), (std::vector<std::uint32_t>{2}));
  // Each offset has the base 0x100 added, 8 becoming 0x108, and is followed by the common value 3.
  EXPECT_EQ(WordsAt(kPairs, 4), (std::vector<std::uint32_t>{0x108, 3, 0x110, 3}));
  head->DeleteFollowingThreads();
  ResetEngineFolders();
  std::filesystem::current_path(working);
}

}  // namespace
}  // namespace kve

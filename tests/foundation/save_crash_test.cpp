// Kills a process that keeps rewriting the system save file and a save slot at random moments,
// and checks that the files always read back whole: the old contents or the new, never a mix.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

#include "foundation/little_endian.h"
#include "foundation/save_data_area.h"
#include "foundation/save_slot.h"
#include "foundation/system_save_file.h"
#include "tests/foundation/save_test_support.h"
#include "tests/support/scoped_environment.h"

namespace kve {
namespace {

// Area contents for one generation: its number at both ends, zeros between (cheap to encode,
// so that the run stays short).
void FillGeneration(std::span<std::uint8_t> area, std::uint32_t generation) {
  std::ranges::fill(area, 0);
  WriteU32Le(area.data(), generation);
  WriteU32Le(area.data() + area.size() - 4, generation);
}

// The generation an area holds, or 0 when it is not one whole generation.
std::uint32_t GenerationOf(std::span<const std::uint8_t> area) {
  const std::uint32_t generation = ReadU32Le(area.data());
  if (ReadU32Le(area.data() + area.size() - 4) != generation) return 0;
  for (std::size_t i = 4; i < area.size() - 4; ++i) {
    if (area[i] != 0) return 0;
  }
  return generation;
}

void WriteGeneration(std::uint32_t generation) {
  FillGeneration(GetSystemDataArea(), generation);
  FillGeneration(GetSaveDataArea(), generation);
  if (!WriteSystemSaveFile() || !WriteSaveSlot(1, "crash")) _exit(3);
}

TEST(SaveFilesUnderCrashes, KilledWriterLeavesOldOrNewFiles) {
  // A memory file system, where it exists, keeps the flushes cheap: a killed process tests the
  // order of the steps, not the disk.
  testing::ScopedEnvironment environment;
  if (std::filesystem::is_directory("/dev/shm")) environment.Set("TMPDIR", "/dev/shm");
  testing::SaveServicesForTest services;
  SetSaveSlotScramble(1);
  WriteGeneration(1);

  // How long one round of writing takes here, so that the kills land all over it.
  const auto start = std::chrono::steady_clock::now();
  WriteGeneration(2);
  const auto round = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::steady_clock::now() - start)
                         .count();

  std::mt19937 random(20261217);
  std::uint32_t last_system = 2;
  std::uint32_t last_slot = 2;
  for (int kill = 0; kill < 200; ++kill) {
    const std::uint32_t base = 10 + kill * 1000;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (std::uint32_t generation = base;; ++generation) WriteGeneration(generation);
    }
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<long>(0, round)(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own";

    ASSERT_EQ(ReadSystemSaveFile(nullptr), kResultOk) << "kill " << kill;
    const std::uint32_t system = GenerationOf(GetSystemDataArea());
    ASSERT_TRUE(system == last_system || system >= base) << "kill " << kill;
    last_system = system;

    std::vector<std::uint8_t> slot(64 + GetSaveDataArea().size());
    ASSERT_EQ(ReadSaveSlot(slot, 1), kSaveSlotOk) << "kill " << kill;
    const std::uint32_t saved = GenerationOf(std::span(slot).subspan(64));
    ASSERT_TRUE(saved == last_slot || saved >= base) << "kill " << kill;
    last_slot = saved;
  }
}

}  // namespace
}  // namespace kve

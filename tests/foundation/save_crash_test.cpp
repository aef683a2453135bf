// Kills a process that keeps rewriting the system save file and a save slot at random moments,
// and checks that the files always read back whole: the old contents or the new, never a mix.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

#include "foundation/file_service_hooks.h"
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

// One writer at a time per folder; several folders take turns so that the kills of a round run
// side by side.
struct Lane {
  testing::TempFolder folder;
  pid_t child = 0;
  long delay = 0;
  std::uint32_t base = 0;
  std::uint32_t last_system = 2;
  std::uint32_t last_slot = 2;
  // The files last checked, by inode and change time: an unchanged file need not be read again.
  std::pair<ino_t, long> system_seen{};
  std::pair<ino_t, long> slot_seen{};
};

std::pair<ino_t, long> Identity(const std::filesystem::path& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return {};
  return {status.st_ino, status.st_ctim.tv_sec * 1000000000L + status.st_ctim.tv_nsec};
}

// The lane whose folder the hooks name; a forked writer keeps the one it was started with.
int current_lane = 0;

TEST(SaveFilesUnderCrashes, KilledWriterLeavesOldOrNewFiles) {
  // A memory file system, where it exists, keeps the flushes cheap: a killed process tests the
  // order of the steps, not the disk.
  testing::ScopedEnvironment environment;
  if (std::filesystem::is_directory("/dev/shm")) environment.Set("TMPDIR", "/dev/shm");
  testing::SaveServicesForTest services;
  constexpr int kLanes = 4;
  constexpr int kRounds = 50;
  std::array<Lane, kLanes> lanes;
  FileServiceHooks hooks = GetFileServiceHooks();
  hooks.save_folder = [&lanes] { return lanes[current_lane].folder.EnginePath(); };
  SetFileServiceHooks(hooks);
  SetSaveSlotScramble(1);

  // How long one round of writing takes here, so that the kills land all over it.
  long round = 0;
  for (current_lane = 0; current_lane < kLanes; ++current_lane) {
    WriteGeneration(1);
    const auto start = std::chrono::steady_clock::now();
    WriteGeneration(2);
    round = std::max<long>(round, std::chrono::duration_cast<std::chrono::microseconds>(
                                      std::chrono::steady_clock::now() - start)
                                      .count());
  }

  std::mt19937 random(20261217);
  for (int kill = 0; kill < kRounds; ++kill) {
    for (current_lane = 0; current_lane < kLanes; ++current_lane) {
      Lane& lane = lanes[current_lane];
      lane.base = 10 + (kill * kLanes + current_lane) * 1000;
      lane.delay = std::uniform_int_distribution<long>(0, round * 3 / 2)(random);
      lane.child = fork();
      ASSERT_GE(lane.child, 0);
      if (lane.child == 0) {
        for (std::uint32_t generation = lane.base;; ++generation) WriteGeneration(generation);
      }
    }
    const auto start = std::chrono::steady_clock::now();
    std::array<Lane*, kLanes> by_delay;
    for (int i = 0; i < kLanes; ++i) by_delay[i] = &lanes[i];
    std::ranges::sort(by_delay, {}, &Lane::delay);
    for (Lane* lane : by_delay) {
      std::this_thread::sleep_until(start + std::chrono::microseconds(lane->delay));
      ::kill(lane->child, SIGKILL);
    }
    for (current_lane = 0; current_lane < kLanes; ++current_lane) {
      Lane& lane = lanes[current_lane];
      int status = 0;
      ASSERT_EQ(waitpid(lane.child, &status, 0), lane.child);
      ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own";

      const auto system_seen = Identity(lane.folder.path() / "KVE.gdb");
      if (system_seen != lane.system_seen) {
        ASSERT_EQ(ReadSystemSaveFile(nullptr), kResultOk) << "kill " << kill;
        const std::uint32_t system = GenerationOf(GetSystemDataArea());
        ASSERT_TRUE(system == lane.last_system || system >= lane.base) << "kill " << kill;
        lane.last_system = system;
        lane.system_seen = system_seen;
      }
      const auto slot_seen = Identity(lane.folder.path() / "KVE0001.cad");
      if (slot_seen != lane.slot_seen) {
        std::vector<std::uint8_t> slot(64 + GetSaveDataArea().size());
        ASSERT_EQ(ReadSaveSlot(slot, 1), kSaveSlotOk) << "kill " << kill;
        const std::uint32_t saved = GenerationOf(std::span(slot).subspan(64));
        ASSERT_TRUE(saved == lane.last_slot || saved >= lane.base) << "kill " << kill;
        lane.last_slot = saved;
        lane.slot_seen = slot_seen;
      }
    }
  }
}

}  // namespace
}  // namespace kve

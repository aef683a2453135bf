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
#include <optional>
#include <random>
#include <thread>
#include <tuple>
#include <vector>

#include "foundation/files/atomic_file_write.h"
#include "foundation/files/engine_folders.h"
#include "foundation/numeric/little_endian.h"
#include "foundation/saves/save_data_area.h"
#include "foundation/saves/save_slot.h"
#include "foundation/saves/system_save_file.h"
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

// What a folder holds: each entry's name, inode and change time.
using FolderState = std::vector<std::tuple<std::string, ino_t, long>>;

FolderState StateOf(const std::filesystem::path& folder) {
  FolderState state;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    struct stat status {};
    if (stat(entry.path().c_str(), &status) != 0) continue;
    state.emplace_back(entry.path().filename().string(), status.st_ino,
                       status.st_ctim.tv_sec * 1000000000L + status.st_ctim.tv_nsec);
  }
  std::ranges::sort(state);
  return state;
}

std::pair<ino_t, long> Identity(const FolderState& state, const std::string& name) {
  for (const auto& [entry, inode, changed] : state) {
    if (entry == name) return {inode, changed};
  }
  return {};
}

// One writer at a time per folder; several folders take turns so that the writers of a round
// run side by side.
struct Lane {
  testing::TempFolder folder;
  pid_t child = 0;
  FolderState before;
  std::optional<std::chrono::steady_clock::time_point> kill_at;
  bool killed = false;
  std::uint32_t base = 0;
  std::uint32_t last_system = 1;
  std::uint32_t last_slot = 1;
  // The files last checked: an unchanged file need not be read again.
  std::pair<ino_t, long> system_seen{};
  std::pair<ino_t, long> slot_seen{};
};

// Makes the lane's folder the save folder; a forked writer keeps the one it was started with.
void EnterLane(const Lane& lane) { SetSaveFolder(lane.folder.EnginePath().c_str()); }

using Clock = std::chrono::steady_clock;

// Each writer is killed at a random moment after it first touches its folder, within the time
// that writing both files takes: encoding alone changes no file, so the kills go where the
// files change.
TEST(SaveFilesUnderCrashes, KilledWriterLeavesOldOrNewFiles) {
  // A memory file system, where it exists, keeps the flushes cheap: a killed process tests the
  // order of the steps, not the disk.
  testing::ScopedEnvironment environment;
  if (std::filesystem::is_directory("/dev/shm")) environment.Set("TMPDIR", "/dev/shm");
  testing::SaveServicesForTest services;
  constexpr int kLanes = 4;
  constexpr int kRounds = 50;
  std::array<Lane, kLanes> lanes;
  SetSaveSlotScramble(1);
  for (const Lane& lane : lanes) {
    EnterLane(lane);
    WriteGeneration(1);
  }

  // How long writing the files takes here, apart from encoding.
  EnterLane(lanes[0]);
  const std::vector<std::uint8_t> container(1 << 20, 1);
  const auto start = Clock::now();
  ASSERT_TRUE(ReplaceFileContents(lanes[0].folder.EnginePath() + "probe", container));
  ASSERT_TRUE(WriteSaveSlot(2, "probe"));
  const long window =
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count() * 3;

  std::mt19937 random(20261217);
  for (int round = 0; round < kRounds; ++round) {
    for (int current_lane = 0; current_lane < kLanes; ++current_lane) {
      Lane& lane = lanes[current_lane];
      EnterLane(lane);
      lane.base = 10 + (round * kLanes + current_lane) * 1000;
      lane.before = StateOf(lane.folder.path());
      lane.kill_at.reset();
      lane.killed = false;
      lane.child = fork();
      ASSERT_GE(lane.child, 0);
      if (lane.child == 0) {
        for (std::uint32_t generation = lane.base;; ++generation) WriteGeneration(generation);
      }
    }
    const auto forked = Clock::now();
    for (int left = kLanes; left > 0;) {
      ASSERT_LT(Clock::now() - forked, std::chrono::seconds(60)) << "a writer never wrote";
      for (Lane& lane : lanes) {
        if (lane.killed) continue;
        if (!lane.kill_at && StateOf(lane.folder.path()) != lane.before) {
          lane.kill_at = Clock::now() + std::chrono::microseconds(
                                            std::uniform_int_distribution<long>(0, window)(random));
        }
        if (lane.kill_at && Clock::now() >= *lane.kill_at) {
          ::kill(lane.child, SIGKILL);
          lane.killed = true;
          --left;
        }
      }
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    for (Lane& lane : lanes) {
      EnterLane(lane);
      int status = 0;
      ASSERT_EQ(waitpid(lane.child, &status, 0), lane.child);
      ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own";

      const FolderState state = StateOf(lane.folder.path());
      const auto system_seen = Identity(state, "KVE.gdb");
      if (system_seen != lane.system_seen) {
        ASSERT_EQ(ReadSystemSaveFile(nullptr), kResultOk) << "round " << round;
        const std::uint32_t system = GenerationOf(GetSystemDataArea());
        ASSERT_TRUE(system == lane.last_system || system >= lane.base) << "round " << round;
        lane.last_system = system;
        lane.system_seen = system_seen;
      }
      const auto slot_seen = Identity(state, "KVE0001.cad");
      if (slot_seen != lane.slot_seen) {
        std::vector<std::uint8_t> slot(64 + GetSaveDataArea().size());
        ASSERT_EQ(ReadSaveSlot(slot, 1), kSaveSlotOk) << "round " << round;
        const std::uint32_t saved = GenerationOf(std::span(slot).subspan(64));
        ASSERT_TRUE(saved == lane.last_slot || saved >= lane.base) << "round " << round;
        lane.last_slot = saved;
        lane.slot_seen = slot_seen;
      }
    }
  }
}

}  // namespace
}  // namespace kve

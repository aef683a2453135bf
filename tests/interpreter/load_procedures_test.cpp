// The load procedures that read data files for scripts, stepped as the scheduler steps them while
// the background loader works: ranged and whole reads into script memory, the health check of a
// file against the hash list, and what happens to a procedure deleted while its load waits.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/containers/hash_list.h"
#include "foundation/files/engine_folders.h"
#include "foundation/loader/background_loader.h"
#include "interpreter/memory/script_memory.h"
#include "interpreter/procedures/file_procedures.h"
#include "interpreter/run/script_exit.h"
#include "tests/interpreter/interpreter_test_support.h"
#include "tests/interpreter/system_test_support.h"
#include "tests/support/temp_folder.h"
#include "tools/hash_list_writer.h"

namespace kve {
namespace {

using testing::SaveData;

class LoadProcedureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ClearSaveData();
    folder_.Write("plain.bin", "abcdefgh");
    SetDataFolder(folder_.EnginePath().c_str());
  }
  void TearDown() override {
    StopLoaderThread();
    FreeHashList();
    ResetEngineFolders();
  }

  // Steps the procedure until it is done (the loader delivers in its own time) and deletes it;
  // what it pushed.
  std::vector<std::uint32_t> Finish(std::unique_ptr<CProcedure> procedure) {
    std::int32_t result = 0;
    while ((result = procedure->Step()) == 0) {
    }
    EXPECT_EQ(result, 1);
    const std::uint32_t before = harness_.thread().GetEvaluationIndex();
    procedure.reset();
    std::vector<std::uint32_t> pushed;
    while (harness_.thread().GetEvaluationIndex() != before) {
      pushed.insert(pushed.begin(), harness_.thread().Pop());
    }
    return pushed;
  }

  std::unique_ptr<CProcedure> Read(std::uint32_t destination, const char* file,
                                   std::uint32_t offset, std::uint32_t length) {
    return std::make_unique<DCProcReadBinary>(&harness_.thread(), destination, nullptr, file,
                                              offset, length);
  }

  testing::TempFolder folder_;
  testing::ThreadHarness harness_;
};

TEST_F(LoadProcedureTest, ReadsRangesAndWholeFilesIntoScriptMemory) {
  ASSERT_TRUE(StartLoaderThread());
  struct Case {
    const char* file;
    std::uint32_t offset;
    std::uint32_t length;
    std::uint32_t status;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"plain.bin", 2, 3, 0, "cde"}, {"PLAIN.BIN", 0, 0, 0, "abcdefgh"},
      {"plain.bin", 16, 0, 3, ""},   {"plain.bin", 6, 5, 3, ""},
      {"missing.bin", 0, 4, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.offset));
    testing::ClearSaveData();
    EXPECT_EQ(Finish(Read(0x100, c.file, c.offset, c.length)),
              std::vector<std::uint32_t>{c.status});
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(SaveData().data() + 0x100)), c.bytes);
    EXPECT_EQ(GetThreadedProcedureCount(), 0u);
  }
}

// The destination is translated when the bytes arrive: a block freed meanwhile is a fatal error,
// and nothing is written.
TEST_F(LoadProcedureTest, DestinationFreedDuringTheLoadIsFatal) {
  ASSERT_TRUE(StartLoaderThread());
  const std::uint32_t block = AllocGlobalMemory(16);
  ASSERT_NE(block, 0u);
  auto procedure = Read(block, "plain.bin", 0, 8);
  FreeGlobalMemory(block);
  EXPECT_THROW(
      {
        while (procedure->Step() == 0) {
        }
      },
      FatalScriptExit);
  procedure.reset();
  EXPECT_EQ(GetThreadedProcedureCount(), 0u);
}

TEST_F(LoadProcedureTest, DeletingAWaitingProcedureCancelsItsLoad) {
  // Without the loader thread the request stays queued.
  auto procedure = Read(0x100, "plain.bin", 0, 4);
  EXPECT_EQ(GetThreadedProcedureCount(), 1u);
  EXPECT_EQ(procedure->Step(), 0);
  EXPECT_TRUE(IsFileQueueBusy());
  procedure.reset();
  EXPECT_FALSE(IsFileQueueBusy());
  EXPECT_EQ(GetThreadedProcedureCount(), 0u);
}

TEST_F(LoadProcedureTest, HealthOfFilesAgainstTheHashList) {
  folder_.Write("changed.bin", "0123");
  FileHash plain{};
  UpdateFileHash(plain, "abcdefgh", 8);
  FileHash changed{};
  UpdateFileHash(changed, "0124", 4);
  const std::vector<tools::HashListEntry> entries = {{"plain.bin", plain},
                                                     {"changed.bin", changed}};
  const std::string list = folder_.EnginePath() + "KVE.hvl";
  ASSERT_TRUE(tools::WriteHashList(list, entries, tools::HashListLayout::kVersion2));
  ASSERT_EQ(ReadHashList(list.c_str()), 0u);
  folder_.Write("unlisted.bin", "xyz");
  ASSERT_TRUE(StartLoaderThread());
  const std::vector<std::pair<const char*, std::uint32_t>> cases = {
      {"plain.bin", 0}, {"unlisted.bin", 10}, {"changed.bin", 11}, {"missing.bin", 0xFFFFFFFF}};
  for (const auto& [file, status] : cases) {
    SCOPED_TRACE(file);
    EXPECT_EQ(
        Finish(std::make_unique<DCProcExamineHealthOfFile>(&harness_.thread(), nullptr, file)),
        std::vector<std::uint32_t>{status});
  }
  EXPECT_EQ(GetThreadedProcedureCount(), 0u);
}

}  // namespace
}  // namespace kve

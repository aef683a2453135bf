// The URL read procedure against a local HTTP server, stepped as the scheduler steps it while its
// job thread reads: ranges and sizes reach script memory only when the read has ended, a read
// that fails writes nothing, and a stalled transfer is cancelled once waits stop being
// permitted or the procedure goes away.
#include "interpreter/procedures/internet_procedure.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/loader/loader_jobs.h"
#include "interpreter/memory/script_memory.h"
#include "interpreter/run/script_exit.h"
#include "interpreter/vm/vm_thread.h"
#include "tests/interpreter/interpreter_test_support.h"
#include "tests/interpreter/system_test_support.h"
#include "tests/support/local_http_server.h"

namespace kve {
namespace {

using testing::SaveData;

class InternetProcedureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ClearSaveData();
    SetWaitsPermitted(1);
  }
  // A cancelled read's job thread may still be ending; the engine waits for job threads at
  // shutdown, and so does every test, before the process exits under the leak checker.
  void TearDown() override {
    WaitForJobThreads();
    SetWaitsPermitted(1);
  }

  std::unique_ptr<CProcedure> Read(std::uint32_t destination, const std::string& path,
                                   std::uint32_t offset, std::uint32_t length) {
    return std::make_unique<DCProcReadFileFromInternet>(&harness_.thread(), destination,
                                                        server_.Url(path), offset, length);
  }

  // Steps until done, deletes the procedure; what it pushed.
  std::uint32_t Finish(std::unique_ptr<CProcedure> procedure) {
    std::int32_t result = 0;
    while ((result = procedure->Step()) == 0) std::this_thread::yield();
    EXPECT_EQ(result, 1);
    procedure.reset();
    EXPECT_EQ(GetThreadedProcedureCount(), 0u);
    return harness_.thread().Pop();
  }

  std::string TextAt(std::uint32_t offset, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(SaveData().data() + offset), size);
  }

  testing::LocalHttpServer server_{"0123456789abcdef"};
  testing::ThreadHarness harness_;
};

TEST_F(InternetProcedureTest, RangesSizesAndFailures) {
  EXPECT_EQ(Finish(Read(0x100, "/data", 10, 4)), 0u);
  EXPECT_EQ(TextAt(0x100, 4), "abcd");
  EXPECT_EQ(Finish(Read(0x200, "/data", 0, 0)), 0u);
  EXPECT_EQ(testing::WordAt(0x200), 16u);
  // Fewer bytes than asked: what arrived is written.
  EXPECT_EQ(Finish(Read(0x300, "/data", 12, 8)), 3u);
  EXPECT_EQ(TextAt(0x300, 4), "cdef");
  testing::PutText(0x400, "keep");
  EXPECT_EQ(Finish(Read(0x400, "/missing", 0, 4)), 1u);
  EXPECT_EQ(Finish(Read(0x400, "/missing", 0, 0)), 1u);
  EXPECT_EQ(TextAt(0x400, 4), "keep");
}

// The server sends 10 of the 16 bytes and then nothing.
TEST_F(InternetProcedureTest, StalledReadEndsWhenWaitsStop) {
  auto procedure = Read(0x100, "/stall", 0, 16);
  while (!server_.stalled()) ASSERT_EQ(procedure->Step(), 0);
  EXPECT_EQ(procedure->Step(), 0);
  SetWaitsPermitted(0);
  EXPECT_EQ(Finish(std::move(procedure)), 12u);
}

TEST_F(InternetProcedureTest, DeletedWhileReadingPushesMinusOne) {
  auto procedure = Read(0x100, "/stall", 0, 16);
  while (!server_.stalled()) ASSERT_EQ(procedure->Step(), 0);
  procedure.reset();
  EXPECT_EQ(harness_.thread().Pop(), 0xFFFFFFFFu);
  EXPECT_EQ(GetThreadedProcedureCount(), 0u);
}

// The destination is translated when the bytes arrive: a block freed meanwhile is a fatal error.
TEST_F(InternetProcedureTest, DestinationFreedDuringTheReadIsFatal) {
  const std::uint32_t block = AllocGlobalMemory(16);
  ASSERT_NE(block, 0u);
  auto procedure = Read(block, "/data", 0, 8);
  FreeGlobalMemory(block);
  EXPECT_THROW(
      {
        while (procedure->Step() == 0) std::this_thread::yield();
      },
      FatalScriptExit);
}

}  // namespace
}  // namespace kve

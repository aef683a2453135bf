#include "foundation/files/async_file_queue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "foundation/engine/result_word.h"
#include "foundation/loader/background_loader.h"
#include "foundation/saves/save_data_area.h"
#include "tests/support/temp_folder.h"

namespace kve {
namespace {

// Runs the queue on the test's thread, as the loader thread would.
void RunAll() {
  while (ProcessAsyncFileRequest() == 0) {
  }
}

class AsyncFileQueueTest : public ::testing::Test {
 protected:
  AsyncFileQueueTest() { InitAsyncFileQueue(); }
  ~AsyncFileQueueTest() override { CloseAllAsyncFiles(); }

  std::string Path(const std::string& name) const { return folder.EnginePath() + name; }
  std::uint32_t Open(const std::string& name, std::uint32_t mode) {
    std::uint32_t id = 0;
    EXPECT_EQ(OpenAsyncFile(id, Path(name).c_str(), mode), kResultOk);
    return id;
  }

  testing::TempFolder folder;
};

TEST_F(AsyncFileQueueTest, OpenResults) {
  folder.Write("Save.DAT", "0123456789");
  std::uint32_t id = 0;
  EXPECT_EQ(OpenAsyncFile(id, Path("x").c_str(), 3), kAsyncFileBadMode);
  EXPECT_EQ(OpenAsyncFile(id, Path("missing").c_str(), kAsyncFileRead), kAsyncFileOpenFailed);
  const std::uint32_t first = Open("Save.DAT", kAsyncFileRead);
  EXPECT_EQ(OpenAsyncFile(id, Path("save.dat").c_str(), kAsyncFileRead), kAsyncFileAlreadyOpen);
  const std::uint32_t second = Open("other", kAsyncFileCreate);
  EXPECT_EQ(second, first + 1);
  std::uint32_t result = 7;
  EXPECT_EQ(QueueAsyncFileSeek(&result, second + 1, 0), kAsyncFileNoSuchId);
  EXPECT_EQ(result, 7u);
}

TEST_F(AsyncFileQueueTest, TransfersAndSeeks) {
  folder.Write("data.bin", "0123456789");
  const std::uint32_t id = Open("data.bin", kAsyncFileRead);
  std::uint8_t buffer[16] = {};
  struct Step {
    const char* name;
    bool seek;
    std::uint32_t value;  // seek position or read count
    std::uint32_t result;
  };
  const Step steps[] = {
      {"read four", false, 4, 4},
      {"read past the end gives what is there", false, 16, 6},
      {"read at the end", false, 4, kAsyncFileFailed},
      {"seek to the start", true, 0, 1},
      {"zero-byte read", false, 0, kAsyncFileFailed},
      {"seek to the end", true, kAsyncFileSeekEnd, 1},
      {"nothing left", false, 1, kAsyncFileFailed},
      {"seek to the size", true, 10, 1},
      {"seek one past the end", true, 11, kAsyncFileFailed},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    std::uint32_t result = 99;
    ASSERT_EQ(step.seek ? QueueAsyncFileSeek(&result, id, step.value)
                        : QueueAsyncFileTransfer(&result, id, buffer, step.value),
              kResultOk);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(ProcessAsyncFileRequest(), 0);
    EXPECT_EQ(LoadResultWord(&result), step.result);
  }
  EXPECT_EQ(ProcessAsyncFileRequest(), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 6), "456789");
}

TEST_F(AsyncFileQueueTest, WriteModesAndClosing) {
  folder.Write("keep.bin", "abcdef");
  folder.Write("empty.bin", "abcdef");
  const std::uint32_t keep = Open("keep.bin", kAsyncFileOpenOrCreate);
  const std::uint32_t empty = Open("empty.bin", kAsyncFileCreate);
  std::uint8_t xy[] = {'X', 'Y'};
  std::uint32_t results[5] = {};
  ASSERT_EQ(QueueAsyncFileTransfer(&results[0], keep, xy, 2), kResultOk);
  ASSERT_EQ(QueueAsyncFileTransfer(&results[1], empty, xy, 2), kResultOk);
  ASSERT_EQ(QueueAsyncFileClose(&results[2], keep), kResultOk);
  // Queued while the file was still open, carried out after the close.
  ASSERT_EQ(QueueAsyncFileTransfer(&results[3], keep, xy, 2), kResultOk);
  ASSERT_EQ(QueueAsyncFileClose(nullptr, empty), kResultOk);
  RunAll();
  EXPECT_EQ(results[0], 2u);
  EXPECT_EQ(results[1], 2u);
  EXPECT_EQ(results[2], 1u);
  EXPECT_EQ(results[3], kAsyncFileFailed);
  EXPECT_EQ(QueueAsyncFileClose(&results[4], keep), kAsyncFileNoSuchId);

  std::uint32_t id = 0;
  ASSERT_EQ(OpenAsyncFile(id, Path("keep.bin").c_str(), kAsyncFileRead), kResultOk);
  std::uint8_t text[8] = {};
  std::uint32_t read = 0;
  ASSERT_EQ(QueueAsyncFileTransfer(&read, id, text, 8), kResultOk);
  RunAll();
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text), read), "XYcdef");
  EXPECT_EQ(std::filesystem::file_size(folder.path() / "empty.bin"), 2u);
}

TEST_F(AsyncFileQueueTest, CloseAllWithoutTheLoaderAndOpeningAgainAfterwards) {
  ASSERT_FALSE(IsLoaderThreadRunning());
  const std::uint32_t id = Open("a.bin", kAsyncFileCreate);
  std::uint8_t bytes[] = {1, 2, 3};
  std::uint32_t written = 0;
  ASSERT_EQ(QueueAsyncFileTransfer(&written, id, bytes, 3), kResultOk);
  CloseAllAsyncFiles();
  EXPECT_EQ(written, 3u);
  std::uint32_t result = 0;
  EXPECT_EQ(QueueAsyncFileSeek(&result, id, 0), kAsyncFileNoSuchId);

  // Scripts restarted after the close use the queue as before.
  const std::uint32_t again = Open("a.bin", kAsyncFileRead);
  EXPECT_GT(again, id);
  ASSERT_EQ(QueueAsyncFileSeek(&result, again, kAsyncFileSeekEnd), kResultOk);
  RunAll();
  EXPECT_EQ(result, 1u);
}

TEST_F(AsyncFileQueueTest, TheLoaderThreadCarriesRequestsOut) {
  ASSERT_TRUE(StartLoaderThread());
  folder.Write("l.bin", "loader");
  const std::uint32_t id = Open("l.bin", kAsyncFileRead);
  std::uint8_t text[6] = {};
  std::uint32_t result = 0;
  ASSERT_EQ(QueueAsyncFileTransfer(&result, id, text, 6), kResultOk);
  while (LoadResultWord(&result) == 0) std::this_thread::yield();
  EXPECT_EQ(result, 6u);
  Open("m.bin", kAsyncFileCreate);
  CloseAllAsyncFiles();
  StopLoaderThread();
  std::uint32_t dummy = 0;
  EXPECT_EQ(QueueAsyncFileSeek(&dummy, id, 0), kAsyncFileNoSuchId);
}

}  // namespace
}  // namespace kve

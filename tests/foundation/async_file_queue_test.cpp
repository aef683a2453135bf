/*
 * Exercises file requests that are queued under an id and carried out later, in the order they
 * were queued. Opening happens at once and yields the id; transfers, seeks and closes only enter
 * the queue, and their outcome arrives in the ticket, which also receives the bytes of a read.
 * Until the last test the queue is worked off on the test's own thread, which makes the moment of
 * each result predictable; the last one leaves that to the loader thread. The queue is shared by
 * the process, so the fixture initialises it before a test and closes what is open afterwards.
 */
#include "foundation/files/async_file_queue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "foundation/engine/result_word.h"
#include "foundation/loader/background_loader.h"
#include "foundation/saves/save_data_area.h"
#include "tests/support/temp_folder.h"

namespace kve {
namespace {

using Ticket = std::shared_ptr<AsyncFileTicket>;

// The starting value lets a test tell an untouched result word from a written one: a refused
// request leaves 7 as it was, while an accepted one replaces 99 with 0.
Ticket NewTicket(std::uint32_t result = 0) {
  auto ticket = std::make_shared<AsyncFileTicket>();
  ticket->result = result;
  return ticket;
}

std::uint32_t Result(const Ticket& ticket) { return LoadResultWord(&ticket->result); }

// Read data belongs to the ticket; the buffer passed when queueing is not where it arrives.
std::string Text(const Ticket& ticket) {
  return std::string(ticket->data.begin(), ticket->data.end());
}

// Runs the queue on the test's thread, as the loader thread would.
void RunAll() {
  // The return value is 0 after a request was taken from the queue, even one that failed, and 1
  // once the queue is empty, which ends the loop.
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
  // The two names differ only in case and mean the same file, so the second open is refused
  // although both only read.
  EXPECT_EQ(OpenAsyncFile(id, Path("save.dat").c_str(), kAsyncFileRead), kAsyncFileAlreadyOpen);
  const std::uint32_t second = Open("other", kAsyncFileCreate);
  // Ids are consecutive, and the refused open in between has not used one up.
  EXPECT_EQ(second, first + 1);
  const Ticket result = NewTicket(7);
  // An unknown id is refused when queueing, not when processing, and the ticket keeps its 7.
  EXPECT_EQ(QueueAsyncFileSeek(result, second + 1, 0), kAsyncFileNoSuchId);
  EXPECT_EQ(Result(result), 7u);
}

TEST_F(AsyncFileQueueTest, TransfersAndSeeks) {
  folder.Write("data.bin", "0123456789");
  const std::uint32_t id = Open("data.bin", kAsyncFileRead);
  // For a read only the length of the span counts, so a constant buffer will do. It has 16 bytes
  // because the longest read below asks for 16.
  const std::uint8_t buffer[16] = {};
  std::string got;
  struct Step {
    const char* name;
    bool seek;
    std::uint32_t value;  // seek position or read count
    std::uint32_t result;
  };
  // The steps share one file position. Reading 4 of 10 bytes leaves 6, so the request for 16
  // yields 6 and the next one fails. A successful seek reports 1 whatever the position; position
  // 10, the size itself, is allowed, and 11 is not.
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
    const Ticket result = NewTicket(99);
    ASSERT_EQ(step.seek ? QueueAsyncFileSeek(result, id, step.value)
                        : QueueAsyncFileTransfer(result, id, std::span(buffer, step.value)),
              kResultOk);
    // Queueing resets the word to 0, which marks the request as pending until it has been
    // processed.
    EXPECT_EQ(Result(result), 0u);
    EXPECT_EQ(ProcessAsyncFileRequest(), 0);
    EXPECT_EQ(Result(result), step.result);
    got += Text(result);
  }
  EXPECT_EQ(ProcessAsyncFileRequest(), 1);
  // Only the first two reads contribute, "0123" and "456789"; seeks and failed reads must leave
  // their ticket's data empty.
  EXPECT_EQ(got, "0123456789");
}

TEST_F(AsyncFileQueueTest, WriteModesAndClosing) {
  folder.Write("keep.bin", "abcdef");
  folder.Write("empty.bin", "abcdef");
  // This mode keeps the existing content, so writing 2 bytes over "abcdef" leaves "XYcdef". The
  // create mode on the next line empties the file first, and only the 2 new bytes remain.
  const std::uint32_t keep = Open("keep.bin", kAsyncFileOpenOrCreate);
  const std::uint32_t empty = Open("empty.bin", kAsyncFileCreate);
  std::uint8_t xy[] = {'X', 'Y'};
  std::vector<Ticket> results;
  for (int i = 0; i < 5; ++i) results.push_back(NewTicket());
  ASSERT_EQ(QueueAsyncFileTransfer(results[0], keep, xy), kResultOk);
  // The bytes are the buffer's when the write was queued.
  xy[0] = 'Z';
  ASSERT_EQ(QueueAsyncFileTransfer(results[1], empty, xy), kResultOk);
  ASSERT_EQ(QueueAsyncFileClose(results[2], keep), kResultOk);
  // Queued while the file was still open, carried out after the close.
  ASSERT_EQ(QueueAsyncFileTransfer(results[3], keep, xy), kResultOk);
  // A close may be queued without a ticket when nobody waits for its result.
  ASSERT_EQ(QueueAsyncFileClose(nullptr, empty), kResultOk);
  RunAll();
  EXPECT_EQ(Result(results[0]), 2u);
  EXPECT_EQ(Result(results[1]), 2u);
  EXPECT_EQ(Result(results[2]), 1u);
  EXPECT_EQ(Result(results[3]), kAsyncFileFailed);
  // By now the close has been processed, so the id is unknown already at queueing. The transfer
  // queued before that was accepted and failed only when its turn came.
  EXPECT_EQ(QueueAsyncFileClose(results[4], keep), kAsyncFileNoSuchId);

  std::uint32_t id = 0;
  ASSERT_EQ(OpenAsyncFile(id, Path("keep.bin").c_str(), kAsyncFileRead), kResultOk);
  const std::uint8_t text[8] = {};
  const Ticket read = NewTicket();
  ASSERT_EQ(QueueAsyncFileTransfer(read, id, text), kResultOk);
  RunAll();
  EXPECT_EQ(Result(read), 6u);
  EXPECT_EQ(Text(read), "XYcdef");
  std::ifstream empty_file(folder.path() / "empty.bin", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(empty_file), {}), "ZY");
  EXPECT_EQ(std::filesystem::file_size(folder.path() / "empty.bin"), 2u);
}

TEST_F(AsyncFileQueueTest, CloseAllWithoutTheLoaderAndOpeningAgainAfterwards) {
  ASSERT_FALSE(IsLoaderThreadRunning());
  const std::uint32_t id = Open("a.bin", kAsyncFileCreate);
  const std::uint8_t bytes[] = {1, 2, 3};
  const Ticket written = NewTicket();
  ASSERT_EQ(QueueAsyncFileTransfer(written, id, bytes), kResultOk);
  // With no loader thread to do it, this call has to carry out the pending write itself before
  // closing; the ticket then shows all 3 bytes written.
  CloseAllAsyncFiles();
  EXPECT_EQ(Result(written), 3u);
  const Ticket result = NewTicket();
  EXPECT_EQ(QueueAsyncFileSeek(result, id, 0), kAsyncFileNoSuchId);

  // Scripts restarted after the close use the queue as before.
  const std::uint32_t again = Open("a.bin", kAsyncFileRead);
  // Numbering goes on across the close, so an id kept from before cannot refer to a file opened
  // later.
  EXPECT_GT(again, id);
  ASSERT_EQ(QueueAsyncFileSeek(result, again, kAsyncFileSeekEnd), kResultOk);
  RunAll();
  EXPECT_EQ(Result(result), 1u);
}

TEST_F(AsyncFileQueueTest, TheLoaderThreadCarriesRequestsOut) {
  ASSERT_TRUE(StartLoaderThread());
  folder.Write("l.bin", "loader");
  const std::uint32_t id = Open("l.bin", kAsyncFileRead);
  const std::uint8_t text[6] = {};
  const Ticket result = NewTicket();
  ASSERT_EQ(QueueAsyncFileTransfer(result, id, text), kResultOk);
  while (Result(result) == 0) std::this_thread::yield();
  EXPECT_EQ(Result(result), 6u);
  EXPECT_EQ(Text(result), "loader");
  Open("m.bin", kAsyncFileCreate);
  // Called with the thread still running and m.bin still open, so closing has to work alongside
  // the loader.
  CloseAllAsyncFiles();
  StopLoaderThread();
  EXPECT_EQ(QueueAsyncFileSeek(NewTicket(), id, 0), kAsyncFileNoSuchId);
}

}  // namespace
}  // namespace kve

#include "foundation/loader_jobs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "foundation/dcfs_container.h"
#include "foundation/file_service_hooks.h"
#include "foundation/sdc_container.h"
#include "platform/sync.h"
#include "tests/support/sample_data.h"

namespace kve {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Wait(const std::shared_ptr<LoaderJob>& job) {
  ASSERT_NE(job, nullptr);
  while (!job->IsDone()) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

class LoaderJobsTest : public ::testing::Test {
 protected:
  LoaderJobsTest() { InitStructureCompression(); }
  ~LoaderJobsTest() override {
    WaitForJobThreads();
    ShutdownStructureCompression();
    SetFileServiceHooks({});
  }
};

TEST_F(LoaderJobsTest, EncodeThenDecode) {
  const Bytes data = testing::MixedSampleData(50000, 3);
  auto encoded = StartEncodeDataJob(data);
  Wait(encoded);
  ASSERT_GT(encoded->result, 0u);
  EXPECT_EQ(encoded->output.size(), encoded->result);
  EXPECT_TRUE(encoded->error_message.empty());

  auto decoded = StartDecodeDataJob(encoded->output);
  Wait(decoded);
  EXPECT_EQ(decoded->result, data.size());
  EXPECT_EQ(decoded->output, data);

  Bytes damaged = encoded->output;
  damaged[40] ^= 1;
  auto failed = StartDecodeDataJob(damaged);
  Wait(failed);
  EXPECT_EQ(failed->result, 0u);
}

TEST_F(LoaderJobsTest, OtherFilesGoThroughTheLoadedFileDecoder) {
  FileServiceHooks hooks;
  hooks.decode_loaded_blob = [](DataHolder& holder, std::uint32_t& size,
                                std::span<const std::uint8_t> data) -> std::uint32_t {
    if (data.size() < 2) return 5;
    size = static_cast<std::uint32_t>(data.size() * 2);
    if (!holder.Allocate(size)) return 5;
    for (std::uint32_t i = 0; i < size; ++i) holder.buffer[i] = data[i / 2];
    return 0;
  };
  SetFileServiceHooks(hooks);
  auto job = StartDecodeDataJob(Bytes{1, 2, 3});
  Wait(job);
  EXPECT_EQ(job->result, 6u);
  EXPECT_EQ(job->output, (Bytes{1, 1, 2, 2, 3, 3}));
  auto refused = StartDecodeDataJob(Bytes{1});
  Wait(refused);
  EXPECT_EQ(refused->result, 0u);
}

TEST_F(LoaderJobsTest, StructureCompressionRoundTrips) {
  Bytes frames(1000 * 1000);
  for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = (i % 1000) < 10 ? i / 1000 : 7;
  EXPECT_EQ(StructureCompressionSize(1000, 1000), DcfsEncodeBound(1000, 1000));
  auto job = StartStructureCompressionJob(frames, 1000, 1000);
  Wait(job);
  ASSERT_GT(job->result, 0u);
  Bytes dcfs(SdcUncompressedSize(job->output));
  ASSERT_EQ(ReadSdcContainer(dcfs, job->output), dcfs.size());
  Bytes back(frames.size());
  ASSERT_EQ(DcfsDecode(back, dcfs), kResultOk);
  EXPECT_EQ(back, frames);
}

TEST_F(LoaderJobsTest, StructureCompressionRefusesWhatDoesNotFit) {
  struct Case {
    const char* name;
    std::uint32_t frames;
    std::uint32_t size;
  };
  // The second wraps 32 bits when counted as frames x size x 3 / 2.
  for (const Case c :
       {Case{"larger than the space", 2, 0x4000000}, Case{"wrapping", 0x10000, 0x10000}}) {
    SCOPED_TRACE(c.name);
    EXPECT_GT(StructureCompressionSize(c.frames, c.size), kStructureCompressionSpace);
    auto job = StartStructureCompressionJob({}, c.frames, c.size);
    Wait(job);
    EXPECT_EQ(job->result, 0u);
    EXPECT_EQ(job->error_message, "構造体圧縮に必要なメモリが確保できませんでした");
  }
  EXPECT_EQ(StartStructureCompressionJob(Bytes(10), 2, 8), nullptr);

  ShutdownStructureCompression();
  auto job = StartStructureCompressionJob(Bytes(16), 2, 8);
  Wait(job);
  EXPECT_EQ(job->result, 0u);
  EXPECT_FALSE(job->error_message.empty());
}

TEST_F(LoaderJobsTest, OwnerMayDropAJobWhileItRuns) {
  const Bytes data = testing::RandomBytes(1 << 20, 5);
  for (int i = 0; i < 3; ++i) {
    auto job = StartEncodeDataJob(data);
    ASSERT_NE(job, nullptr);
  }
  WaitForJobThreads();
}

TEST_F(LoaderJobsTest, InternetReadCanBeCancelledThroughItsSession) {
  platform::Event closed(platform::Event::Mode::kManualReset);
  FileServiceHooks hooks;
  hooks.read_url = [&](std::atomic<std::uintptr_t>& session, std::uint8_t* buffer,
                       std::uint32_t& size, const std::string& url, std::uint32_t offset,
                       std::uint32_t length) -> std::int32_t {
    if (url == "measure") {
      size = 1234;
      return 0;
    }
    session.store(42);
    if (length > 0) buffer[0] = static_cast<std::uint8_t>(offset);
    closed.Wait();
    return 12;
  };
  hooks.close_internet_session = [&](std::uintptr_t session) {
    if (session == 42) closed.Set();
  };
  SetFileServiceHooks(hooks);

  auto measure = StartInternetReadJob("measure", 0, 0);
  Wait(measure);
  EXPECT_EQ(measure->result, 0u);
  EXPECT_EQ(measure->measured_size, 1234u);

  auto job = StartInternetReadJob("http://example.invalid/", 9, 4);
  ASSERT_NE(job, nullptr);
  while (job->internet_session.load() == 0) std::this_thread::yield();
  job->CancelInternetRead();
  Wait(job);
  EXPECT_EQ(job->result, 12u);
  EXPECT_EQ(job->output, (Bytes{9, 0, 0, 0}));
}

}  // namespace
}  // namespace kve

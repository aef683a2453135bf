/*
 * Runs the loader's background jobs to their end and checks what they leave behind. Each start
 * function hands out a shared job; the test polls it until it is done and reads its result and
 * output after that. The fixture sets up structure compression for each test and waits for the job
 * threads before taking it down. What a result of 0 means depends on the kind of job: failure for
 * encoding, decoding and compression, success for an internet read.
 */
#include "foundation/loader/loader_jobs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "foundation/containers/dcfs_container.h"
#include "foundation/containers/sdc_container.h"
#include "tests/support/local_http_server.h"
#include "tests/support/sample_data.h"
#include "tools/dsc_encoder.h"

namespace kve {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Result and output belong to the job's thread until IsDone says true, so tests call this before
// looking at them.
void Wait(const std::shared_ptr<LoaderJob>& job) {
  ASSERT_NE(job, nullptr);
  while (!job->IsDone()) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

class LoaderJobsTest : public ::testing::Test {
 protected:
  LoaderJobsTest() { InitStructureCompression(); }
  ~LoaderJobsTest() override {
    // The threads must have ended first, or a job could still be at work while structure
    // compression is shut down.
    WaitForJobThreads();
    ShutdownStructureCompression();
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
  // One flipped bit is enough for the decoder to refuse the data.
  damaged[40] ^= 1;
  auto failed = StartDecodeDataJob(damaged);
  Wait(failed);
  EXPECT_EQ(failed->result, 0u);
}

TEST_F(LoaderJobsTest, OtherFilesGoThroughTheLoadedFileDecoder) {
  const Bytes data = testing::MixedSampleData(5000, 4);
  const Bytes dsc = tools::DscEncode(data, 7);
  Bytes damaged_dsc = dsc;
  damaged_dsc.resize(dsc.size() / 2);
  // No picture decoder is installed here, so a picture does not decode.
  std::string picture_text = std::string("CompressedBG___", 16) + "payload";
  // The 16 bytes at the front are the 15 characters of the literal and its terminator, which the
  // explicit length keeps.
  const Bytes picture(picture_text.begin(), picture_text.end());
  struct Case {
    const char* name;
    Bytes input;
    Bytes decoded;  // empty: the job fails
  };
  const Case cases[] = {
      {"DSC image", dsc, data},
      {"anything else as it is", Bytes{1, 2, 3}, Bytes{1, 2, 3}},
      {"truncated DSC image", damaged_dsc, {}},
      {"picture the decoder refuses", picture, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto job = StartDecodeDataJob(c.input);
    Wait(job);
    // For the refused inputs this expects a result of 0 together with an empty output.
    EXPECT_EQ(job->result, c.decoded.size());
    EXPECT_EQ(job->output, c.decoded);
  }
}

TEST_F(LoaderJobsTest, StructureCompressionRoundTrips) {
  Bytes frames(1000 * 1000);
  // The first ten bytes of each 1000-byte frame hold the frame number cut to a byte, so frame 300
  // gets 44; the rest is 7. Neighbouring frames thus differ in few places.
  for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = (i % 1000) < 10 ? i / 1000 : 7;
  EXPECT_EQ(StructureCompressionSize(1000, 1000), DcfsEncodeBound(1000, 1000));
  auto job = StartStructureCompressionJob(frames, 1000, 1000);
  Wait(job);
  ASSERT_GT(job->result, 0u);
  // The job wraps its data twice, so it is undone from the outside in: first the SDC container,
  // then the DCFS data inside it.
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
    // The input is empty although the numbers announce far more, yet a job comes back: lack of
    // space is reported through the job and its message.
    auto job = StartStructureCompressionJob({}, c.frames, c.size);
    Wait(job);
    EXPECT_EQ(job->result, 0u);
    EXPECT_EQ(job->error_message, "構造体圧縮に必要なメモリが確保できませんでした");
  }
  // 2 frames of 8 bytes need 16 bytes, not 10; such a mismatch gives no job at all.
  EXPECT_EQ(StartStructureCompressionJob(Bytes(10), 2, 8), nullptr);

  // The fixture's destructor calls this again, so a second shutdown has to be harmless.
  ShutdownStructureCompression();
  auto job = StartStructureCompressionJob(Bytes(16), 2, 8);
  Wait(job);
  EXPECT_EQ(job->result, 0u);
  EXPECT_FALSE(job->error_message.empty());
}

TEST_F(LoaderJobsTest, OwnerMayDropAJobWhileItRuns) {
  const Bytes data = testing::RandomBytes(1 << 20, 5);
  for (int i = 0; i < 3; ++i) {
    // The pointer goes away at the end of each round while the thread may still be running, so the
    // job has to stay alive without its owner.
    auto job = StartEncodeDataJob(data);
    ASSERT_NE(job, nullptr);
  }
  WaitForJobThreads();
}

TEST_F(LoaderJobsTest, InternetReadCanBeCancelledThroughItsSession) {
  std::string body(100, '\0');
  // Each byte equals its own offset, so the output shows which part of the body was read.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i);
  testing::LocalHttpServer server(body);

  // A length of 0 fetches no data and just measures the body.
  auto measure = StartInternetReadJob(server.Url("/data"), 0, 0);
  Wait(measure);
  EXPECT_EQ(measure->result, 0u);
  EXPECT_EQ(measure->measured_size, 100u);

  // Offset 9 and length 4 give the bytes 9 to 12.
  auto read = StartInternetReadJob(server.Url("/data"), 9, 4);
  Wait(read);
  EXPECT_EQ(read->result, 0u);
  EXPECT_EQ(read->output, (Bytes{9, 10, 11, 12}));

  // The server sends 10 bytes and then nothing.
  auto job = StartInternetReadJob(server.Url("/stall"), 0, 50);
  ASSERT_NE(job, nullptr);
  while (!server.stalled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Sent once the server has gone silent, so the read cannot finish by itself with the 50 bytes it
  // asked for.
  job->CancelInternetRead();
  Wait(job);
  EXPECT_EQ(job->result, 12u);
  // The output holds what arrived (the cancel may come before the ten bytes are taken), never the
  // length asked for before it came.
  ASSERT_LE(job->output.size(), 10u);
  // Whatever arrived must be an unbroken piece from the start of the body, even if it is empty.
  EXPECT_EQ(job->output, Bytes(body.begin(), body.begin() + job->output.size()));
}

}  // namespace
}  // namespace kve

/*
 * Exercises the loader thread that serves queued file, music and sound requests. A test queues
 * requests with the address of a result word, polls that word until it leaves its pending value,
 * and then checks the word and whatever buffer came with it. Files come from a temporary data
 * folder, an archive in it or a medium, while a substitute host and sound hooks stand in for the
 * rest of the engine. Result words, holders and buffers belong to the test and must outlive their
 * request unless it is cancelled. Cancelling and stopping are tested with the loader held in the
 * middle of a request.
 */
#include "foundation/loader/background_loader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/engine/result_word.h"
#include "foundation/engine/sound_service_hooks.h"
#include "foundation/numeric/little_endian.h"
#include "platform/system/sync.h"
#include "tests/foundation/archive_test_support.h"
#include "tests/foundation/file_services_test_support.h"

namespace kve {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Polls without a time limit, so the caller must pass the value that means pending. That is 0 for
// file requests, but kLoadPending for music and sound, where 0 is a final status.
void WaitWhile(const std::uint32_t* word, std::uint32_t value) {
  while (LoadResultWord(word) == value) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// The loader over a game's data folder (see GameFolders). Loaded "CompressedBG___" pictures go
// through the host's picture decoder, where a test can hold the loader inside a request; they
// decode to "aaaa".
class BackgroundLoaderTest : public testing::GameFolders {
 protected:
  class GatedHost : public testing::RecordingHost {
   public:
    explicit GatedHost(BackgroundLoaderTest& test) : test_(test) {}
    std::optional<std::vector<std::uint8_t>> DecodePicture(std::span<const std::uint8_t>) override {
      // Runs on the loader thread. Setting the first event tells the test that a request is really
      // in hand; the wait then keeps it there until the test sets the second.
      if (test_.hold) {
        test_.entered.Set();
        test_.release.Wait();
      }
      return Bytes{'a', 'a', 'a', 'a'};
    }

   private:
    BackgroundLoaderTest& test_;
  };

  void SetUp() override {
    GameFolders::SetUp();
    // Replaces the host only after the base class has set up its own.
    SetFileServiceHost(&gated_host);
  }
  void TearDown() override {
    // The thread stops first, because a request still running could call the hooks or the host
    // that the next lines take away.
    StopLoaderThread();
    SetSoundServiceHooks({});
    GameFolders::TearDown();
  }

  // The literal has 15 characters; the length of 16 takes in its terminating zero as the last byte
  // of the signature.
  static std::string Picture() { return std::string("CompressedBG___", 16) + "payload"; }

  GatedHost gated_host{*this};
  // Written by the test and read on the loader thread, hence atomic.
  std::atomic<bool> hold{false};
  platform::Event entered{platform::Event::Mode::kManualReset};
  // With manual reset the event stays set, so one release also lets through pictures decoded later
  // in the same test.
  platform::Event release{platform::Event::Mode::kManualReset};
};

TEST_F(BackgroundLoaderTest, FileRequests) {
  data.Write("whole.bin", "whole file");
  // One byte short of what is asked below: a read of 16 bytes at offset 64 needs 80.
  data.Write("short.bin", std::string(79, 'x'));
  testing::WriteTestArchive(data, "data.arc", tools::ArchiveFormat::kArc20,
                            {{"packed.bin", "from the archive"}});
  ASSERT_TRUE(StartLoaderThread());

  DataHolder whole;
  // The words start at 1 while the loop below waits for them to leave 0. Queueing must therefore
  // reset them, or the wait would end at once and the checks would see the 1.
  std::uint32_t whole_result = 1;
  QueueDataFileLoad(&whole, &whole_result, nullptr, "whole.bin", 0, 0);
  DataHolder missing;
  std::uint32_t missing_result = 1;
  QueueDataFileLoad(&missing, &missing_result, "data.arc", "missing.bin", 0, 0);
  std::uint8_t range[16] = {};
  std::uint32_t short_result = 1;
  // A range read is all or nothing: the 15 bytes that do exist are not delivered as a partial
  // result.
  QueueFileRangeRead(range, &short_result, nullptr, "short.bin", 64, 16);
  std::uint32_t range_result = 1;
  // Offset 6 in "whole file" is the start of "file". An offset and a size of 0, as in the first
  // request, mean the whole file.
  QueueFileRangeRead(range, &range_result, nullptr, "whole.bin", 6, 4);
  DataHolder ranged;
  std::uint32_t ranged_result = 1;
  QueueDataFileLoad(&ranged, &ranged_result, nullptr, "whole.bin", 0, 5);
  DataHolder too_long;
  std::uint32_t too_long_result = 1;
  QueueDataFileLoad(&too_long, &too_long_result, nullptr, "whole.bin", 0, 0x80000000);
  DataHolder packed;
  std::uint32_t packed_result = 1;
  QueueDataFileLoad(&packed, &packed_result, "data.arc", "packed.bin", 0, 0);
  // No archive entry has a name this long; the main thread would end the engine over it.
  DataHolder long_name;
  std::uint32_t long_name_result = 1;
  QueueDataFileLoad(&long_name, &long_name_result, "data.arc", std::string(100, 'n').c_str(), 0, 0);
  std::uint8_t packed_range[3] = {};
  std::uint32_t packed_range_result = 1;
  // Offsets count within the unpacked entry and not within the archive file: in "from the archive"
  // position 5 begins "the".
  QueueFileRangeRead(packed_range, &packed_range_result, "data.arc", "packed.bin", 5, 3);

  // Nothing may be checked before its word has changed, since until then the loader may still be
  // writing the buffer.
  for (std::uint32_t* word :
       {&whole_result, &missing_result, &short_result, &range_result, &ranged_result,
        &too_long_result, &packed_result, &packed_range_result, &long_name_result}) {
    WaitWhile(word, 0);
  }
  // On success the word holds the number of bytes delivered, here the 10 of "whole file".
  EXPECT_EQ(whole_result, 10u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(whole.buffer), 10), "whole file");
  EXPECT_EQ(missing_result, kLoadFailed);
  EXPECT_EQ(missing.buffer, nullptr);
  EXPECT_EQ(short_result, kLoadFailed);
  EXPECT_EQ(range_result, 4u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(range), 4), "file");
  EXPECT_EQ(ranged_result, 5u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(ranged.buffer), 5), "whole");
  EXPECT_EQ(too_long_result, kLoadFailed);
  EXPECT_EQ(packed_result, 16u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(packed.buffer), 16), "from the archive");
  EXPECT_EQ(packed_range_result, 3u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(packed_range), 3), "the");
  EXPECT_EQ(long_name_result, kLoadFailed);
  EXPECT_FALSE(IsFileQueueBusy());

  // Without a medium the main thread would end the engine over the missing file too; the
  // loader thread only tells the developer.
  EXPECT_TRUE(gated_host.fatal_errors.empty());
  EXPECT_THAT(debug_output.lines(),
              ::testing::Contains("指定されたファイル [ data.arc : missing.bin ] は存在しません"));
}

TEST_F(BackgroundLoaderTest, MediaIsSearchedButNeverAskedFor) {
  InsertMedia();
  // The archive exists only on the medium, while the request names it without any folder, so
  // finding it proves that the medium is searched.
  testing::WriteTestArchive(media_drive, "game/disc.arc", tools::ArchiveFormat::kArc20,
                            {{"scene.bin", "on the disc"}});
  ASSERT_TRUE(StartLoaderThread());
  DataHolder scene;
  std::uint32_t scene_result = 0;
  QueueDataFileLoad(&scene, &scene_result, "disc.arc", "scene.bin", 0, 0);
  DataHolder missing;
  std::uint32_t missing_result = 0;
  QueueDataFileLoad(&missing, &missing_result, nullptr, "gone.bin", 0, 0);
  WaitWhile(&scene_result, 0);
  WaitWhile(&missing_result, 0);
  EXPECT_EQ(scene_result, 11u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(scene.buffer), 11), "on the disc");
  EXPECT_EQ(missing_result, kLoadFailed);
  // A medium is inserted and the file is still missing, yet no message box may appear from the
  // loader thread.
  EXPECT_TRUE(gated_host.boxes.empty());
  EXPECT_THAT(debug_output.lines(),
              ::testing::Contains("指定されたファイル [ gone.bin ] は存在しません"));
}

TEST_F(BackgroundLoaderTest, DigestComesFromTheHashList) {
  data.Write("listed.bin", "abc");
  // A list of one entry: a 16-byte header with the count at offset 12, then 256 bytes that begin
  // with the name and end with the 8 digest bytes at offset 248.
  Bytes list(16 + 256, 0);
  std::memcpy(list.data(), "TNZ_V2__", 8);
  WriteU32Le(list.data() + 12, 1);
  // The capital letter differs from the name requested below, so the lookup has to ignore case.
  std::memcpy(list.data() + 16, "Listed.bin", 10);
  for (int i = 0; i < 8; ++i) list[16 + 248 + i] = static_cast<std::uint8_t>(i + 1);
  const std::string list_path = data.Write("KVE.hvl", std::string(list.begin(), list.end()));
  ASSERT_EQ(ReadHashList(list_path.c_str()), kResultOk);
  ASSERT_TRUE(StartLoaderThread());

  DataHolder holder;
  FileHash digest{};
  std::uint32_t result = 0;
  QueueFileRequest(&holder, nullptr, &result, &digest, nullptr, "listed.bin", 0, 0);
  // Starts out non-zero to show that a file absent from the list gets its digest cleared, not left
  // alone.
  FileHash unlisted_digest{9};
  DataHolder unlisted;
  std::uint32_t unlisted_result = 0;
  data.Write("other.bin", "zz");
  QueueFileRequest(&unlisted, nullptr, &unlisted_result, &unlisted_digest, nullptr, "other.bin", 0,
                   0);
  WaitWhile(&result, 0);
  WaitWhile(&unlisted_result, 0);
  // Freed only after both requests have finished, because the loader looks digests up in the list
  // while serving them.
  FreeHashList();
  EXPECT_EQ(result, 3u);
  EXPECT_EQ(digest, (FileHash{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(unlisted_result, 2u);
  EXPECT_EQ(unlisted_digest, FileHash{});
}

TEST_F(BackgroundLoaderTest, MusicAndSoundStatuses) {
  std::vector<std::string> calls;
  SoundServiceHooks hooks;
  // The hooks run on the loader thread and append to the list without a lock; the test reads it
  // only after the thread has stopped.
  hooks.play_music = [&](std::uint32_t channel, const std::string& archive, const std::string& file,
                         std::uint32_t volume, std::uint32_t pan) -> std::uint32_t {
    // An exception from a hook has to end as kLoadFailed in the word of its request and must not
    // bring down the loader thread. It is thrown before the call is recorded, so this request
    // leaves no entry in the list.
    if (channel == 99) throw std::runtime_error("broken");
    calls.push_back(archive + ":" + file + ":" + std::to_string(volume) + ":" +
                    std::to_string(pan));
    return channel;  // the tests pass the status they want as the channel
  };
  hooks.register_effect_sound = [&](std::uint32_t effect, std::span<const std::uint8_t> image,
                                    std::uint32_t fade_in, double gain,
                                    double speed) -> std::uint32_t {
    calls.push_back(std::to_string(image.size()) + ":" + std::to_string(fade_in) + ":" +
                    std::to_string(gain) + ":" + std::to_string(speed));
    return effect;
  };
  SetSoundServiceHooks(hooks);

  // Pairs of the status a hook returns and the result expected from it. 12 and 14 have music
  // results of their own and 7 stands for other failures. For sounds 20 counts as success just
  // like 0, and the unlisted 5 becomes kLoadFailed.
  const std::pair<std::uint32_t, std::uint32_t> music[] = {
      {0, 0}, {12, kMusicFileMissing}, {14, kMusicNotASound}, {7, kMusicFailed}, {99, kLoadFailed}};
  const std::pair<std::uint32_t, std::uint32_t> sound[] = {
      {0, 0}, {20, 0}, {14, kSoundNotASound}, {18, kSoundNotMono}, {5, kLoadFailed}};
  std::uint32_t music_results[5] = {};
  std::uint32_t sound_results[5] = {};
  const std::uint8_t image[64] = {};
  for (int i = 0; i < 5; ++i) {
    QueueMusicLoad(&music_results[i], music[i].first, "bgm.arc", "theme", 100, 64);
    QueueSoundLoad(&sound_results[i], sound[i].first, image, 64, 250, 0.5, 2.0);
    // Safe to check here only because the thread has not been started yet; otherwise the result
    // could already be final.
    EXPECT_EQ(music_results[i], kLoadPending);
  }
  EXPECT_TRUE(IsMusicQueueBusy());
  EXPECT_TRUE(IsSoundQueueBusy());
  ASSERT_TRUE(StartLoaderThread());
  for (int i = 0; i < 5; ++i) {
    WaitWhile(&music_results[i], kLoadPending);
    WaitWhile(&sound_results[i], kLoadPending);
    EXPECT_EQ(music_results[i], music[i].second) << i;
    EXPECT_EQ(sound_results[i], sound[i].second) << i;
  }
  StopLoaderThread();
  // The music calls that get recorded all look alike, and so do the sound calls, so the two ends
  // of the list show that a music request was served first and a sound request last.
  EXPECT_EQ(calls.front(), "bgm.arc:theme:100:64");
  EXPECT_EQ(calls.back(), "64:250:0.500000:2.000000");
}

TEST_F(BackgroundLoaderTest, CancelledRequestsWriteNothing) {
  data.Write("a.bin", Picture());
  hold = true;
  ASSERT_TRUE(StartLoaderThread());
  auto served = std::make_unique<DataHolder>();
  auto served_result = std::make_unique<std::uint32_t>(0);
  QueueDataFileLoad(served.get(), served_result.get(), nullptr, "a.bin", 0, 0);
  // From here on the loader is known to be inside the first request, so the next one stays in the
  // queue and both kinds of cancelling are really met.
  ASSERT_TRUE(entered.Wait(10000));

  // One queued behind it and one being served: their owners go away.
  std::uint8_t queued_buffer[4] = {};
  // Queueing turns the 5 into 0, and the 0 must remain: a cancelled request reports neither a byte
  // count nor a failure.
  std::uint32_t queued_result = 5;
  QueueFileRangeRead(queued_buffer, &queued_result, nullptr, "a.bin", 0, 4);
  // A request is identified by the address of its result word.
  CancelLoaderRequests(&queued_result);
  CancelLoaderRequests(served_result.get());
  // The loader is still inside this request. Once cancelled, it must touch neither the holder nor
  // the word, whose memory is released here.
  served.reset();
  served_result.reset();

  // This request is queued last, so its completion shows that the loader has got past the
  // cancelled ones and the checks come late enough.
  std::uint32_t later = 0;
  std::uint8_t later_buffer[4] = {};
  QueueFileRangeRead(later_buffer, &later, nullptr, "a.bin", 0, 4);
  release.Set();
  WaitWhile(&later, 0);
  EXPECT_EQ(later, 4u);
  EXPECT_EQ(queued_result, 0u);
  EXPECT_EQ(queued_buffer[0], 0);
}

TEST_F(BackgroundLoaderTest, StopFailsQueuedRequestsWithoutWaitingForThem) {
  data.Write("a.bin", Picture());
  hold = true;
  ASSERT_TRUE(StartLoaderThread());
  DataHolder first;
  std::uint32_t first_result = 0;
  QueueDataFileLoad(&first, &first_result, nullptr, "a.bin", 0, 0);
  ASSERT_TRUE(entered.Wait(10000));
  // With the loader held, these cannot begin before the stop, which has to fail them without
  // serving them.
  std::uint32_t queued[3] = {};
  std::uint8_t buffer[4];
  for (std::uint32_t& result : queued) QueueFileRangeRead(buffer, &result, nullptr, "a.bin", 0, 4);
  std::uint32_t music = 0;
  QueueMusicLoad(&music, 0, nullptr, "theme", 100, 64);

  // The request in hand may finish only once the stop has been asked for.
  std::thread releaser([this] {
    while (IsLoaderThreadRunning()) std::this_thread::yield();
    release.Set();
  });
  StopLoaderThread();
  releaser.join();
  EXPECT_FALSE(IsLoaderThreadRunning());
  // The request in hand is completed normally with the 4 decoded bytes; only those still in the
  // queues fail.
  EXPECT_EQ(first_result, 4u);
  for (std::uint32_t result : queued) EXPECT_EQ(result, kLoadFailed);
  EXPECT_EQ(music, kLoadFailed);
  EXPECT_FALSE(IsFileQueueBusy());
  EXPECT_FALSE(IsMusicQueueBusy());
}

}  // namespace
}  // namespace kve

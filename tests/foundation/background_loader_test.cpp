#include "foundation/background_loader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/file_service_hooks.h"
#include "foundation/little_endian.h"
#include "foundation/result_word.h"
#include "foundation/sound_service_hooks.h"
#include "platform/sync.h"
#include "tests/support/temp_folder.h"

namespace kve {
namespace {

using Bytes = std::vector<std::uint8_t>;

void WaitWhile(const std::uint32_t* word, std::uint32_t value) {
  while (LoadResultWord(word) == value) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// File services over a temporary folder: plain files only, no archives, no decoding.
class BackgroundLoaderTest : public ::testing::Test {
 protected:
  BackgroundLoaderTest() {
    FileServiceHooks hooks;
    hooks.load_data_file = [this](DataHolder& holder, const char*, const char* name, bool) {
      Gate();
      const Bytes bytes = Read(name);
      if (bytes.empty() || !holder.Allocate(bytes.size())) return std::uint32_t{0};
      std::copy(bytes.begin(), bytes.end(), holder.buffer);
      return static_cast<std::uint32_t>(bytes.size());
    };
    hooks.get_data_file_size = [this](const char*, const char* name) {
      return static_cast<std::uint32_t>(Read(name).size());
    };
    hooks.read_data_file_range = [this](std::uint8_t* buffer, const char*, const char* name,
                                        std::uint32_t offset, std::uint32_t length,
                                        std::uint32_t& count) -> std::uint32_t {
      Gate();
      const Bytes bytes = Read(name);
      if (bytes.empty()) return 1;
      if (offset > bytes.size()) return 2;
      if (std::uint64_t{offset} + length > bytes.size()) return 3;
      std::copy_n(bytes.begin() + offset, length, buffer);
      count = length;
      return 0;
    };
    SetFileServiceHooks(std::move(hooks));
  }
  ~BackgroundLoaderTest() override {
    StopLoaderThread();
    SetFileServiceHooks({});
    SetSoundServiceHooks({});
  }

  Bytes Read(const std::string& name) const {
    std::ifstream in(folder.path() / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Lets a test hold the loader inside a file request.
  void Gate() {
    if (!hold) return;
    entered.Set();
    release.Wait();
  }

  testing::TempFolder folder;
  std::atomic<bool> hold{false};
  platform::Event entered{platform::Event::Mode::kManualReset};
  platform::Event release{platform::Event::Mode::kManualReset};
};

TEST_F(BackgroundLoaderTest, FileRequests) {
  folder.Write("whole.bin", "whole file");
  folder.Write("short.bin", std::string(79, 'x'));
  ASSERT_TRUE(StartLoaderThread());

  DataHolder whole;
  std::uint32_t whole_result = 1;
  QueueDataFileLoad(&whole, &whole_result, nullptr, "whole.bin", 0, 0);
  DataHolder missing;
  std::uint32_t missing_result = 1;
  QueueDataFileLoad(&missing, &missing_result, "data.arc", "missing.bin", 0, 0);
  std::uint8_t range[16] = {};
  std::uint32_t short_result = 1;
  QueueFileRangeRead(range, &short_result, nullptr, "short.bin", 64, 16);
  std::uint32_t range_result = 1;
  QueueFileRangeRead(range, &range_result, nullptr, "whole.bin", 6, 4);
  DataHolder ranged;
  std::uint32_t ranged_result = 1;
  QueueDataFileLoad(&ranged, &ranged_result, nullptr, "whole.bin", 0, 5);
  DataHolder too_long;
  std::uint32_t too_long_result = 1;
  QueueDataFileLoad(&too_long, &too_long_result, nullptr, "whole.bin", 0, 0x80000000);

  for (std::uint32_t* word : {&whole_result, &missing_result, &short_result, &range_result,
                              &ranged_result, &too_long_result}) {
    WaitWhile(word, 0);
  }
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
  EXPECT_FALSE(IsFileQueueBusy());
}

TEST_F(BackgroundLoaderTest, DigestComesFromTheHashList) {
  folder.Write("listed.bin", "abc");
  Bytes list(16 + 256, 0);
  std::memcpy(list.data(), "TNZ_V2__", 8);
  WriteU32Le(list.data() + 12, 1);
  std::memcpy(list.data() + 16, "Listed.bin", 10);
  for (int i = 0; i < 8; ++i) list[16 + 248 + i] = static_cast<std::uint8_t>(i + 1);
  const std::string list_path = folder.Write("KVE.hvl", std::string(list.begin(), list.end()));
  ASSERT_EQ(ReadHashList(list_path.c_str()), kResultOk);
  ASSERT_TRUE(StartLoaderThread());

  DataHolder holder;
  FileHash digest{};
  std::uint32_t result = 0;
  QueueFileRequest(&holder, nullptr, &result, &digest, nullptr, "listed.bin", 0, 0);
  FileHash unlisted_digest{9};
  DataHolder unlisted;
  std::uint32_t unlisted_result = 0;
  folder.Write("other.bin", "zz");
  QueueFileRequest(&unlisted, nullptr, &unlisted_result, &unlisted_digest, nullptr, "other.bin", 0,
                   0);
  WaitWhile(&result, 0);
  WaitWhile(&unlisted_result, 0);
  FreeHashList();
  EXPECT_EQ(result, 3u);
  EXPECT_EQ(digest, (FileHash{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(unlisted_result, 2u);
  EXPECT_EQ(unlisted_digest, FileHash{});
}

TEST_F(BackgroundLoaderTest, MusicAndSoundStatuses) {
  std::vector<std::string> calls;
  SoundServiceHooks hooks;
  hooks.play_music = [&](std::uint32_t channel, const std::string& archive, const std::string& file,
                         std::uint32_t volume, std::uint32_t pan) -> std::uint32_t {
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
  EXPECT_EQ(calls.front(), "bgm.arc:theme:100:64");
  EXPECT_EQ(calls.back(), "64:250:0.500000:2.000000");
}

TEST_F(BackgroundLoaderTest, CancelledRequestsWriteNothing) {
  folder.Write("a.bin", "aaaa");
  hold = true;
  ASSERT_TRUE(StartLoaderThread());
  auto served = std::make_unique<DataHolder>();
  auto served_result = std::make_unique<std::uint32_t>(0);
  QueueDataFileLoad(served.get(), served_result.get(), nullptr, "a.bin", 0, 0);
  ASSERT_TRUE(entered.Wait(10000));

  // One queued behind it and one being served: their owners go away.
  std::uint8_t queued_buffer[4] = {};
  std::uint32_t queued_result = 5;
  QueueFileRangeRead(queued_buffer, &queued_result, nullptr, "a.bin", 0, 4);
  CancelLoaderRequests(&queued_result);
  CancelLoaderRequests(served_result.get());
  served.reset();
  served_result.reset();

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
  folder.Write("a.bin", "aaaa");
  hold = true;
  ASSERT_TRUE(StartLoaderThread());
  DataHolder first;
  std::uint32_t first_result = 0;
  QueueDataFileLoad(&first, &first_result, nullptr, "a.bin", 0, 0);
  ASSERT_TRUE(entered.Wait(10000));
  std::uint32_t queued[3] = {};
  std::uint8_t buffer[4];
  for (std::uint32_t& result : queued) QueueFileRangeRead(buffer, &result, nullptr, "a.bin", 0, 4);
  std::uint32_t music = 0;
  QueueMusicLoad(&music, 0, nullptr, "theme", 100, 64);

  std::thread releaser([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    release.Set();
  });
  StopLoaderThread();
  releaser.join();
  EXPECT_FALSE(IsLoaderThreadRunning());
  EXPECT_EQ(first_result, 4u);
  for (std::uint32_t result : queued) EXPECT_EQ(result, kLoadFailed);
  EXPECT_EQ(music, kLoadFailed);
  EXPECT_FALSE(IsFileQueueBusy());
  EXPECT_FALSE(IsMusicQueueBusy());
}

}  // namespace
}  // namespace kve

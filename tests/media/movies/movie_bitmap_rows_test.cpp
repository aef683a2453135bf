// Rows of the image groups on a bitmap that a movie plays into. The test's movie feeds a real
// image sender from its own thread, frame after frame, as the movie graph's streaming thread
// does: every bitmap the rows make from the movie's holds one whole frame, and rows that stop the
// movie or free its bitmap while a read scope holds that bitmap end, the movie's thread let go
// before it is waited for.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "display/particles/particle_patterns.h"
#include "foundation/saves/save_data_area.h"
#include "graphics/bitmap_read_scope.h"
#include "graphics/graphic_mngr.h"
#include "graphics/image_library.h"
#include "instructions/display/display_instruction_rows.h"
#include "instructions/movies/movie_instructions.h"
#include "interpreter/vm/group_dispatch.h"
#include "media/movies/bitmap_movies.h"
#include "media/movies/dc_movie_renderer.h"
#include "media/movies/dc_video_renderer.h"
#include "shell/shell_services.h"
#include "tests/graphics/slot_lock_probe.h"
#include "tests/instructions/display/display_script.h"

namespace kve {
namespace {

constexpr std::int32_t kWidth = 96;
constexpr std::int32_t kHeight = 64;
constexpr std::int32_t kMovie = 3;
constexpr std::int32_t kFirstCopy = 100;
constexpr std::int32_t kCopies = 40;

// A movie whose streaming thread hands the image sender a frame every tenth of a millisecond or
// so, each frame one grey level and the level changing from frame to frame. (Frames back to back
// could keep a reader waiting for the bitmap's lock for ever on a busy machine: the lock is not
// fair.) Like the movie graph, whose stop is carried out later on its own thread, it may hand
// over frames until it goes, and it ends its thread as it goes.
class FrameFeeder final : public DCMovieRenderer {
 public:
  ~FrameFeeder() override {
    ending_.store(true);
    if (thread_.joinable()) thread_.join();
  }
  std::uint32_t Open(DCGraphicMngr* manager, std::uint32_t bitmap,
                     const MovieFrameCallback& callback, const std::string&, std::uint64_t,
                     std::uint64_t, bool, std::uint32_t) override {
    sender_ = std::make_unique<DCVideoImageSender>(manager, bitmap, callback);
    VideoMediaType type;
    type.width = kWidth;
    type.height = -kHeight;  // top-down
    const bool made = sender_->CheckMediaType(&type) == kHrOk &&
                      sender_->SetMediaType(type) == kHrOk &&
                      sender_->CreateTargetBitmap() == kHrOk;
    return made ? 0 : 0x80000001;
  }
  std::uint32_t Start(std::uint32_t*) override {
    playing_.store(true);
    if (!thread_.joinable()) thread_ = std::thread([this] { Feed(); });
    return 0;
  }
  std::uint32_t Stop() override {
    playing_.store(false);
    return 0;
  }
  bool IsPlaying() override { return playing_.load(); }
  std::uint32_t Pause(std::uint32_t) override { return 0; }
  std::uint32_t Seek(std::uint32_t) override { return 0; }
  std::uint32_t SetVolume(std::uint32_t) override { return 0; }
  std::uint32_t GetPosition(std::uint32_t* milliseconds) override {
    *milliseconds = 0;
    return 0;
  }
  bool GetCurrentFrame(std::uint32_t* frame) override {
    *frame = delivered_.load();
    return true;
  }
  std::uint32_t GetDeliveredFrames() override { return delivered_.load(); }
  std::int64_t GetEventId() override { return 0; }
  std::int64_t ProcessEvents() override { return 0; }
  void Suspend() override {}
  void Resume() override {}
  void RewindIfLooping() override {}

  // Whether the thread has begun a frame it has not finished: with the bitmap held elsewhere it
  // waits for the slot's lock.
  bool InsideAFrame() const { return begun_.load() != delivered_.load(); }

 private:
  void Feed() {
    std::vector<std::uint8_t> frame(std::size_t{kWidth} * kHeight * 4);
    for (std::uint32_t n = 1; !ending_.load(); ++n) {
      std::memset(frame.data(), static_cast<int>((n * 37) & 0xFF), frame.size());
      const VideoSample sample{frame.data()};
      begun_.fetch_add(1);
      sender_->DoRenderSample(&sample);
      delivered_.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }

  std::unique_ptr<DCVideoImageSender> sender_;
  std::thread thread_;
  std::atomic<bool> playing_{false};
  std::atomic<bool> ending_{false};
  std::atomic<std::uint32_t> begun_{0};
  std::atomic<std::uint32_t> delivered_{0};
};

// The frame events go nowhere.
class QuietServices final : public ShellServices {
 public:
  void PostScriptEvent(std::uint32_t, std::uint64_t, std::uint64_t) override {}
};

class MovieBitmapRows : public ::testing::Test {
 protected:
  void SetUp() override {
    if (GetSaveDataArea().empty()) AllocateWorkBuffers();
    BuildImageTables();
    RegisterDisplayInstructions();
    RegisterMovieInstructions(*GroupInstructionTable(0x91), *GroupInstructionTable(0x92));
    SetGraphicMngr(&manager_);
    manager_.SetMovieLinks(&GetBitmapMovieLinks());
    SetShellServices(&services_);
    SetMovieRendererFactory([this] {
      auto feeder = std::make_unique<FrameFeeder>();
      feeder_ = feeder.get();
      return feeder;
    });
    head_ = std::make_unique<CThread>(nullptr, 0, 0, 0, false, 0);
  }
  void TearDown() override {
    head_->DeleteFollowingThreads();
    DestroyAllBitmapMovies();
    SetMovieRendererFactory(nullptr);
    SetShellServices(nullptr);
    SetGraphicMngr(nullptr);
  }

  // Plays a movie into the bitmap and waits for its first frame: the movie's feeder.
  FrameFeeder& PlayMovie(std::int32_t bitmap) {
    EXPECT_EQ(PlayMovieIntoBitmap(bitmap, "feeder", 0, 0, false, 128), kBitmapMovieOk);
    EXPECT_EQ(StartBitmapMovie(nullptr, bitmap), kBitmapMovieOk);
    while (feeder_->GetDeliveredFrames() == 0) std::this_thread::yield();
    return *feeder_;
  }

  testing::DisplayOutcome Run(const std::vector<testing::DisplayStep>& steps) {
    return testing::ContinueDisplayScript(testing::LoadDisplaySteps(head_.get(), steps));
  }

  // Whether every pixel of the bitmap is the same as its first.
  bool IsWhole(std::int32_t number) {
    ImageDescriptor image;
    return manager_.GetBitmapDescriptor(&image, number) != 0 && IsOneColour(image);
  }

  // Whether every pixel's colour (a fourth byte is not compared) is the first's.
  static bool IsOneColour(const ImageDescriptor& image) {
    const std::size_t compared = std::min<std::size_t>(image.bytes_per_pixel, 3);
    const std::uint8_t* first = image.Row(0);
    for (std::uint32_t y = 0; y < image.height; ++y) {
      for (std::uint32_t x = 0; x < image.width; ++x) {
        if (std::memcmp(image.Row(y) + x * image.bytes_per_pixel, first, compared)) return false;
      }
    }
    return true;
  }

  DCGraphicMngr manager_;
  QuietServices services_;
  FrameFeeder* feeder_ = nullptr;
  std::unique_ptr<CThread> head_;
};

TEST_F(MovieBitmapRows, EveryBitmapMadeFromTheMoviesHoldsOneWholeFrame) {
  using Step = testing::DisplayStep;
  const struct {
    const char* name;
    Step step;  // the first value is each copy's number
  } rows[] = {
      {"transfer rect", {0x90, 0x1E, {0, 0, 0, kMovie, 0, 0, kWidth, kHeight}}},
      {"stretch range", {0x90, 0x1C, {0, 0, 0, kWidth, kHeight, kMovie, 0, 0, kWidth, kHeight}}},
      {"duplicate", {0x91, 0x1F, {0, kMovie}}},
      {"grey bitmap", {0x92, 0x18, {0, kMovie}}},
  };
  FrameFeeder& movie = PlayMovie(kMovie);
  for (const auto& row : rows) {
    for (std::int32_t i = 0; i < kCopies; ++i)
      ASSERT_EQ(manager_.CreateBitmap(kFirstCopy + i, kWidth, kHeight, kVideoBitmapFormat), 1u);
    std::vector<Step> steps(kCopies, row.step);
    for (std::int32_t i = 0; i < kCopies; ++i) steps[i].pushed[0] = kFirstCopy + i;
    // Enough rounds that the movie has moved on many times while the rows ran.
    const std::uint32_t from = movie.GetDeliveredFrames();
    int torn = 0;
    for (int round = 0; round < 10 || movie.GetDeliveredFrames() - from < 100; ++round) {
      const testing::DisplayOutcome outcome = Run(steps);
      ASSERT_EQ(outcome.fatal, "") << row.name;
      for (std::int32_t i = 0; i < kCopies; ++i) torn += IsWhole(kFirstCopy + i) ? 0 : 1;
    }
    EXPECT_EQ(torn, 0) << row.name;
  }
}

// The particle rows build their pattern images from bitmaps: level 0 of each is the frame.
TEST_F(MovieBitmapRows, ParticleImagesMadeFromTheMovieHoldOneWholeFrame) {
  InitParticlePatterns();
  constexpr std::uint32_t kPattern = 5;
  FrameFeeder& movie = PlayMovie(kMovie);
  const std::uint32_t from = movie.GetDeliveredFrames();
  int torn = 0;
  for (int round = 0; round < 200 || movie.GetDeliveredFrames() - from < 100; ++round) {
    ASSERT_EQ(Run({{0xC0, 0x24, {kPattern, kMovie}}}).fatal, "");  // SET_SNOW_IMAGE
    const ImageDescriptor* image = GetParticlePatterns().snow_images[kPattern].Image(0, 0);
    ASSERT_NE(image, nullptr);
    torn += IsOneColour(*image) ? 0 : 1;
  }
  ReleaseParticlePatterns();
  EXPECT_EQ(torn, 0);
}

TEST_F(MovieBitmapRows, RowsThatEndTheMovieInsideAReadScopeLetItsThreadGo) {
  using Step = testing::DisplayStep;
  const struct {
    const char* name;
    Step step;
    bool bitmap_stays;
  } rows[] = {
      {"stop the movie", {0x91, 0xF2, {kMovie}}, true},
      {"free the bitmap", {0x90, 0x12, {kMovie}}, false},
      {"make the bitmap again", {0x90, 0x11, {kMovie, 8, 8, 1}}, true},
  };
  for (const auto& row : rows) {
    const FrameFeeder& movie = PlayMovie(kMovie);
    const std::uint32_t link = manager_.GetSlot(kMovie)->movie_link;
    {
      // As a script row that has read the movie's bitmap and goes on to end the movie.
      const BitmapReadScope reading;
      ASSERT_NE(manager_.GetDescriptorPtr(kMovie), nullptr);
      while (!movie.InsideAFrame()) std::this_thread::yield();
      EXPECT_EQ(Run({row.step}).fatal, "") << row.name;
      EXPECT_EQ(FindMovieRecord(link), nullptr) << row.name;
      EXPECT_EQ(manager_.GetSlot(kMovie)->movie_link, 0xFFFFFFFFu) << row.name;
      EXPECT_EQ(manager_.GetDescriptorPtr(kMovie) != nullptr, row.bitmap_stays) << row.name;
    }
  }
}

// Another thread's reader holds the movie's bitmap and waits for a bitmap of a second movie that
// this thread holds; a row here stops the first movie. Its thread, waiting for its bitmap, can
// only be let go once this thread has let go of the second bitmap for the wait.
TEST_F(MovieBitmapRows, StoppingAMovieLetsAReaderWaitingForThisThreadsHoldsFinish) {
  constexpr std::int32_t kSecond = kMovie + 2;  // taken after the first in number order
  const FrameFeeder& first = PlayMovie(kMovie);
  PlayMovie(kSecond);
  const std::uint32_t link = manager_.GetSlot(kMovie)->movie_link;
  std::atomic<bool> second_next{false};
  std::thread reader;
  {
    const BitmapReadScope reading;
    ASSERT_NE(manager_.GetDescriptorPtr(kSecond), nullptr);
    reader = std::thread([&] {
      const BitmapReadScope other;
      EXPECT_NE(manager_.GetDescriptorPtr(kMovie), nullptr);
      second_next.store(true);
      EXPECT_NE(manager_.GetDescriptorPtr(kSecond), nullptr);
    });
    // Until the first movie's thread waits for its bitmap, which the reader holds.
    while (!second_next.load() || !first.InsideAFrame() ||
           testing::SlotFreeForOthers(manager_, kMovie))
      std::this_thread::yield();
    EXPECT_EQ(Run({{0x91, 0xF2, {kMovie}}}).fatal, "");
    EXPECT_EQ(FindMovieRecord(link), nullptr);
    EXPECT_FALSE(testing::SlotFreeForOthers(manager_, kSecond));  // held again after the wait
  }
  reader.join();
}

}  // namespace
}  // namespace kve

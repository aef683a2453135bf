// Movies played into bitmaps through a renderer made for the test: the codes of the operations by
// bitmap number and their order, failed opens and starts, the frame kept after a stop, freeing a
// bitmap that shows a movie, the per-frame upkeep, graph events, pausing on deactivation and the
// frame events that two movies post for their own bitmaps.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "graphics/graphic_mngr.h"
#include "media/movies/bitmap_movies.h"
#include "media/movies/dc_movie_renderer.h"
#include "shell/shell_services.h"

namespace kve {
namespace {

// What a test renderer answers, and what was done to it; kept by the test.
struct RendererState {
  std::uint32_t open_result = 0;
  bool make_bitmap = true;  // Open makes its bitmap, as a renderer that knows the video size
  std::uint32_t start_result = 0;
  std::uint32_t pause_result = 0;
  std::uint32_t seek_result = 0;
  std::uint32_t volume_result = 0;
  std::uint32_t position_result = 0;
  bool playing = false;
  std::uint32_t frame = 0;
  // Frames shown so far. At 0 the movie counts as not begun, which keeps its frame number from
  // being reported and the upkeep from stopping it.
  std::uint32_t delivered = 0;
  std::int64_t event_id = 0;
  int suspended = 0;
  int resumed = 0;
  int rewound = 0;
  int processed = 0;
  int stopped = 0;
  bool destroyed = false;
  // Kept from Open, so that a test can call it as a streaming thread would.
  MovieFrameCallback callback;
  std::uint32_t bitmap = 0;
};

// Answers each call from the state and notes there what was done. The state belongs to the fixture
// and outlives the renderer, so a test can still read it once destroyed is set.
class TestRenderer final : public DCMovieRenderer {
 public:
  explicit TestRenderer(RendererState* state) : s_(state) {}
  ~TestRenderer() override { s_->destroyed = true; }
  std::uint32_t Open(DCGraphicMngr* manager, std::uint32_t bitmap,
                     const MovieFrameCallback& callback, const std::string&, std::uint64_t,
                     std::uint64_t, bool, std::uint32_t) override {
    s_->callback = callback;
    s_->bitmap = bitmap;
    // Happens even when Open then reports a failure, so a failed open can leave a bitmap behind
    // for the caller to deal with.
    if (s_->make_bitmap) manager->CreateBitmap(static_cast<std::int32_t>(bitmap), 8, 4, 2);
    return s_->open_result;
  }
  std::uint32_t Start(std::uint32_t* remaining) override {
    if (remaining != nullptr) *remaining = 1234;
    // Only a successful start counts as playing; a failing one also clears the flag.
    s_->playing = s_->start_result == 0;
    return s_->start_result;
  }
  std::uint32_t Stop() override {
    ++s_->stopped;
    s_->playing = false;
    return 0;
  }
  bool IsPlaying() override { return s_->playing; }
  std::uint32_t Pause(std::uint32_t) override { return s_->pause_result; }
  std::uint32_t Seek(std::uint32_t) override { return s_->seek_result; }
  std::uint32_t SetVolume(std::uint32_t) override { return s_->volume_result; }
  std::uint32_t GetPosition(std::uint32_t* ms) override {
    *ms = 500;
    return s_->position_result;
  }
  bool GetCurrentFrame(std::uint32_t* frame) override {
    *frame = s_->frame;
    return true;
  }
  std::uint32_t GetDeliveredFrames() override { return s_->delivered; }
  std::int64_t GetEventId() override { return s_->event_id; }
  // Returns the running count, so the first event handled gives 1.
  std::int64_t ProcessEvents() override { return ++s_->processed; }
  void Suspend() override { ++s_->suspended; }
  void Resume() override { ++s_->resumed; }
  void RewindIfLooping() override { ++s_->rewound; }

 private:
  RendererState* s_;
};

// Keeps each posted event as its code and two arguments. The lock is needed because two threads
// post at the same time.
class RecordingServices final : public ShellServices {
 public:
  void PostScriptEvent(std::uint32_t code, std::uint64_t a, std::uint64_t b) override {
    std::lock_guard lock(mutex);
    events.push_back({code, a, b});
  }
  std::mutex mutex;
  std::vector<std::vector<std::uint64_t>> events;
};

// Connects a manager, the recording services and the renderer factory to the process-wide hooks
// for each test, and takes them away afterwards.
class BitmapMoviesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetGraphicMngr(&manager_);
    manager_.SetMovieLinks(&GetBitmapMovieLinks());
    // The window 7 and message 0x8001 are read back by the first test.
    InitBitmapMovieRegistry(7, 0x8001);
    SetShellServices(&services_);
    // Each renderer gets its own copy of next_ as it is at that moment, so later changes to next_
    // touch only movies played afterwards. The states are held by pointer, so references to them
    // survive the vector's growth.
    SetMovieRendererFactory([this] {
      states_.push_back(std::make_unique<RendererState>());
      *states_.back() = next_;
      return std::make_unique<TestRenderer>(states_.back().get());
    });
  }
  void TearDown() override {
    // Goes first, while the manager, the services and the states that the renderers write to are
    // all still in place.
    DestroyAllBitmapMovies();
    InitBitmapMovieRegistry(0, 0);
    SetMovieRendererFactory(nullptr);
    SetShellServices(nullptr);
    SetGraphicMngr(nullptr);
  }

  // Plays a movie into the bitmap: the renderer's state.
  RendererState& Play(std::uint32_t bitmap) {
    EXPECT_EQ(PlayMovieIntoBitmap(bitmap, "movie.mp4", 0, 0, false, 128), kBitmapMovieOk);
    return *states_.back();
  }

  DCGraphicMngr manager_;
  RecordingServices services_;
  RendererState next_;
  std::vector<std::unique_ptr<RendererState>> states_;
};

TEST_F(BitmapMoviesTest, WithoutARendererNothingPlaysAndTheBitmapIsFreed) {
  SetMovieRendererFactory(nullptr);
  // The bitmap exists beforehand, so the null descriptor below shows that the failed play freed
  // it.
  ASSERT_EQ(manager_.CreateBitmap(5, 4, 4, 2), 1u);
  EXPECT_EQ(PlayMovieIntoBitmap(5, "movie.mp4", 0, 0, false, 128), kBitmapMovieFailed);
  EXPECT_EQ(manager_.GetDescriptorPtr(5), nullptr);
  // All bits set means that the slot has no movie linked.
  EXPECT_EQ(manager_.GetSlot(5)->movie_link, 0xFFFFFFFFu);
  platform::WindowId window = 0;
  std::uint32_t message = 0;
  GetBitmapMovieNotifyTarget(&window, &message);
  EXPECT_EQ(window, 7u);
  EXPECT_EQ(message, 0x8001u);
}

TEST_F(BitmapMoviesTest, FailedOpensKeepTheirCodeAndDestroyTheRenderer) {
  const struct {
    std::uint32_t open;
    std::uint32_t code;
  } cases[] = {{0x80000002, 0x80000002}, {0x80000003, 0x80000003}, {0x80000009, 0x80000001}};
  for (const auto& c : cases) {
    next_.open_result = c.open;
    EXPECT_EQ(PlayMovieIntoBitmap(3, "m", 10, 20, true, 64), c.code);
    EXPECT_TRUE(states_.back()->destroyed);
    EXPECT_EQ(manager_.GetSlot(3)->movie_link, 0xFFFFFFFFu);
  }
  next_.open_result = 0;
  Play(3);
  Play(4);
  // Ids count up from 0x40000000 and are never reused (the process's earlier tests may have taken
  // some).
  const std::uint32_t third = manager_.GetSlot(3)->movie_link;
  // The three failed opens above used up an id each, so this movie's id is at least the first id
  // plus 3.
  EXPECT_GE(third, kBitmapMovieFirstId + 3);
  EXPECT_EQ(manager_.GetSlot(4)->movie_link, third + 1);
}

// Bitmap 1 has a full movie, 2 a movie but no bitmap, 3 a bitmap whose link leads nowhere, and 9
// is empty. Numbers outside the slots and empty slots give None; 2 and 3 give Failed.
TEST_F(BitmapMoviesTest, OperationsCheckTheBitmapThenTheMovieThenTheirOwnResult) {
  RendererState& movie = Play(1);
  next_.make_bitmap = false;
  Play(2);  // linked, but its bitmap is not made yet
  ASSERT_EQ(manager_.CreateBitmap(3, 4, 4, 2), 1u);
  manager_.GetSlot(3)->movie_link = 0x4000FFFF;  // a link without a record
  std::uint32_t value = 0;
  const struct {
    std::uint32_t bitmap;
    std::uint32_t code;
  } lookups[] = {{DCGraphicMngr::kSlotCount, kBitmapMovieNone},
                 {0xFFFFFFFF, kBitmapMovieNone},
                 {9, kBitmapMovieNone},
                 {2, kBitmapMovieFailed},
                 {3, kBitmapMovieFailed},
                 {1, kBitmapMovieOk}};
  for (const auto& l : lookups) {
    SCOPED_TRACE(l.bitmap);
    EXPECT_EQ(PauseBitmapMovie(l.bitmap, 1), l.code);
    EXPECT_EQ(SeekBitmapMovie(l.bitmap, 10), l.code);
    EXPECT_EQ(SetBitmapMovieVolume(l.bitmap, 100), l.code);
    EXPECT_EQ(GetBitmapMoviePosition(&value, l.bitmap), l.code);
  }
  // The renderer gives the same result 1 to all four calls, so the different codes below come from
  // the operations themselves.
  movie.pause_result = movie.seek_result = movie.volume_result = movie.position_result = 1;
  EXPECT_EQ(PauseBitmapMovie(1, 1), 0x80000001u);
  EXPECT_EQ(SeekBitmapMovie(1, 10), 0x80000005u);
  EXPECT_EQ(SetBitmapMovieVolume(1, 100), 0x80000003u);
  EXPECT_EQ(GetBitmapMoviePosition(&value, 1), 0x80000004u);
  // The renderer would now accept any volume, so the refusal of 129 can only come from the range
  // check.
  movie.volume_result = 0;
  EXPECT_EQ(SetBitmapMovieVolume(1, 129), 0x80000003u);  // above 128 never reaches it
  EXPECT_EQ(SetBitmapMovieVolume(1, 128), kBitmapMovieOk);

  std::uint32_t remaining = 0;
  ASSERT_EQ(StartBitmapMovie(&remaining, 1), kBitmapMovieOk);
  EXPECT_EQ(remaining, 1234u);
  // A start that fails, or finds no record, stops the movie and unlinks it.
  movie.start_result = 1;
  EXPECT_EQ(StartBitmapMovie(nullptr, 1), kBitmapMovieFailed);
  EXPECT_TRUE(movie.destroyed);
  // The link is gone along with the renderer, so the bitmap now answers as one without a movie.
  EXPECT_EQ(PauseBitmapMovie(1, 1), kBitmapMovieNone);
  EXPECT_EQ(StartBitmapMovie(nullptr, 3), kBitmapMovieFailed);
  EXPECT_EQ(manager_.GetSlot(3)->movie_link, 0xFFFFFFFFu);
  EXPECT_EQ(StartBitmapMovie(nullptr, 9), kBitmapMovieNone);
}

TEST_F(BitmapMoviesTest, AStoppedMovieLeavesItsLastFrameAndAFreedBitmapItsRecord) {
  RendererState& movie = Play(1);
  std::uint32_t frame = 0;
  ASSERT_TRUE(GetBitmapMovieFrame(&frame, 1));
  // The renderer itself would report frame 0 here; the all-ones value takes its place while
  // nothing has been delivered.
  EXPECT_EQ(frame, 0xFFFFFFFFu);  // nothing delivered yet
  movie.delivered = 12;
  movie.frame = 11;
  ASSERT_TRUE(GetBitmapMovieFrame(&frame, 1));
  EXPECT_EQ(frame, 11u);
  movie.playing = true;
  EXPECT_EQ(StopBitmapMovie(&manager_, 1), kBitmapMovieOk);
  EXPECT_EQ(movie.stopped, 1);
  EXPECT_TRUE(movie.destroyed);
  ASSERT_TRUE(GetBitmapMovieFrame(&frame, 1));
  // The renderer is already destroyed, so the 11 is what the stop left behind for this bitmap.
  EXPECT_EQ(frame, 11u);
  EXPECT_EQ(StopBitmapMovie(&manager_, 1), kBitmapMovieNone);
  EXPECT_FALSE(GetBitmapMovieFrame(&frame, 9));                          // empty
  EXPECT_FALSE(GetBitmapMovieFrame(&frame, DCGraphicMngr::kSlotCount));  // outside

  RendererState& second = Play(2);
  // Only the bitmap is freed here. The manager reaches the movie through the links set in SetUp,
  // and the renderer goes with it.
  ASSERT_EQ(manager_.FreeBitmap(2), 1u);
  EXPECT_TRUE(second.destroyed);
  EXPECT_EQ(FindMovieRecord(kBitmapMovieFirstId + 1), nullptr);
  EXPECT_EQ(PauseBitmapMovie(2, 1), kBitmapMovieNone);
  EXPECT_FALSE(DestroyMovieRecord(kBitmapMovieFirstId + 1));
}

// A movie has ended when it is not playing and has delivered at least one frame. That holds for 1
// and 4; 2 has delivered nothing and 3 is still playing. Having two ended movies also checks that
// the sweep goes on after removing one.
TEST_F(BitmapMoviesTest, TheUpkeepRewindsEveryMovieAndStopsOnlyEndedOnes) {
  RendererState& ended = Play(1);
  RendererState& waiting = Play(2);  // not playing, but no frame yet
  RendererState& playing = Play(3);
  RendererState& also_ended = Play(4);
  ended.delivered = 30;
  ended.frame = 29;
  playing.delivered = 5;
  playing.playing = true;
  also_ended.delivered = 1;
  TickBitmapMovies();
  for (const RendererState* s : {&ended, &waiting, &playing, &also_ended}) {
    EXPECT_EQ(s->rewound, 1);
  }
  StopFinishedBitmapMovies();
  EXPECT_TRUE(ended.destroyed);
  EXPECT_TRUE(also_ended.destroyed);
  EXPECT_FALSE(waiting.destroyed);
  EXPECT_FALSE(playing.destroyed);
  std::uint32_t frame = 0;
  ASSERT_TRUE(GetBitmapMovieFrame(&frame, 1));
  // Stopping by upkeep keeps the last frame in the same way as an explicit stop.
  EXPECT_EQ(frame, 29u);
}

TEST_F(BitmapMoviesTest, GraphEventsActivationAndFrameEvents) {
  RendererState& a = Play(10);
  RendererState& b = Play(20);
  a.event_id = 0x111;
  b.event_id = 0x222;
  EXPECT_EQ(HandleMovieGraphEvent(0x333), 0);  // nobody's: nothing happens
  EXPECT_EQ(a.processed + b.processed, 0);
  // The id picks the movie, and the result is what its ProcessEvents returned, here its first
  // call.
  EXPECT_EQ(HandleMovieGraphEvent(0x222), 1);
  EXPECT_EQ(b.processed, 1);
  PauseAllBitmapMovies();
  ResumeAllBitmapMovies();
  EXPECT_EQ(a.suspended + b.suspended, 2);
  EXPECT_EQ(a.resumed + b.resumed, 2);

  // The renderers call back from their streaming threads.
  std::thread ta([&] {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(a.callback.function(a.callback.context), 1u);
  });
  std::thread tb([&] { EXPECT_EQ(b.callback.function(b.callback.context), 1u); });
  // Both threads are finished before the events are read, so the loop below needs no lock.
  ta.join();
  tb.join();
  int from_a = 0;
  int from_b = 0;
  for (const auto& event : services_.events) {
    ASSERT_EQ(event.size(), 3u);
    EXPECT_EQ(event[0], kBitmapMovieFrameEvent);
    EXPECT_EQ(event[2], 0u);
    // Counted by bitmap number, since the order in which the two threads post is not fixed.
    from_a += event[1] == 10;
    from_b += event[1] == 20;
  }
  EXPECT_EQ(from_a, 3);
  EXPECT_EQ(from_b, 1);
}

}  // namespace
}  // namespace kve

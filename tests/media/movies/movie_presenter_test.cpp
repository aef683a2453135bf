// The movie presenter with its present engine, scheduler and sample pool, driven through the
// session's side of its seam with frames and a clock the tests set, presenting into an
// offscreen window whose frames are read back.
#include <gtest/gtest.h>

#include <cfloat>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "media/movies/yc_mf_evr_presenter.h"
#include "media/movies/yc_mf_sample_pool.h"
#include "media/movies/yc_mf_scheduler.h"
#include "platform/presentation/presenter.h"
#include "platform/system/debug_output.h"
#include "platform/window/window.h"
#include "tests/media/movies/movie_fixtures.h"
#include "tests/support/scoped_environment.h"

namespace kve {
namespace {

using movie_test::FakeServices;
using movie_test::PixelColour;

// With the 16 x 8 video the tests feed, this size scales the picture by exactly 4 to 64 x 32, so
// picture and bars meet on whole rows and single pixels can be compared.
constexpr int kWindowWidth = 64;
constexpr int kWindowHeight = 48;
// Colours are 0xRRGGBB without alpha, the form PixelColour gives back, so black reads as 0 even
// where the alpha byte is 0xFF.
constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kGreen = 0x00FF00;
constexpr std::uint32_t kBlue = 0x0000FF;

// Waits (without a time limit that could fail on a slow machine) until the condition holds.
bool Eventually(const std::function<bool()>& condition) {
  // 2000 rounds of at least 5 ms give a condition some 10 seconds or more before it counts as
  // failed. The check after the loop still catches a change made during the last sleep.
  for (int i = 0; i < 2000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

TEST(MovieSamplePool, AnswersWithItsCodes) {
  YCMFSamplePool pool;
  YCMFVideoSample* sample = nullptr;
  EXPECT_EQ(pool.Get(&sample), kMfNotInitialized);
  // This sample belongs to no pool; it shows that Return is refused before Initialize. The test
  // keeps its reference and drops it at the end.
  YCMFVideoSample* loose = YCMFVideoSample::Create(2, 2);
  EXPECT_EQ(pool.Return(loose), kMfNotInitialized);
  std::vector<YCMFVideoSample*> samples;
  for (int i = 0; i < 3; ++i) samples.push_back(YCMFVideoSample::Create(2, 2));
  ASSERT_EQ(pool.Initialize(samples), kHrOk);
  // A pool that already holds samples refuses a second set until it is cleared.
  EXPECT_EQ(pool.Initialize({YCMFVideoSample::Create(2, 2)}), kMfInvalidRequest);
  EXPECT_FALSE(pool.Pending());
  std::vector<YCMFVideoSample*> taken(3);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(pool.Get(&taken[i]), kHrOk);
    // The pool hands samples out in the order they were given, so the pointers must match index by
    // index.
    EXPECT_EQ(taken[i], samples[i]) << "oldest first";
  }
  // All three samples are out, so the answer is the "empty" code, which callers can tell from the
  // "not initialized" one before Initialize and after Clear.
  EXPECT_EQ(pool.Get(&sample), kMfSampleAllocatorEmpty);
  EXPECT_TRUE(pool.Pending());
  // Pending stays true until the last sample is back. Get gave the caller a reference of its own,
  // so each sample is released here as well as returned.
  for (YCMFVideoSample* s : taken) {
    EXPECT_EQ(pool.Return(s), kHrOk);
    s->Release();
  }
  EXPECT_FALSE(pool.Pending());
  pool.Clear();
  EXPECT_EQ(pool.Get(&sample), kMfNotInitialized);
  loose->Release();
}

TEST(MovieSample, StartsOpaqueBlackAndGoesToItsTrackerOnce) {
  YCMFVideoSample* sample = YCMFVideoSample::Create(3, 2);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(PixelColour(sample->Pixels() + 4 * i), 0u);
  // Byte 3 of the first pixel is its alpha, which the colour comparison above does not cover.
  EXPECT_EQ(sample->Pixels()[3], 0xFF);
  int freed = 0;
  // The tracker runs when the count falls to zero, in place of deletion. By adding a reference it
  // brings the sample back to life; without that the sample would not outlive the callback.
  sample->Track([&](YCMFVideoSample* s) {
    ++freed;
    s->AddRef();  // kept, as the pool keeps it
  });
  // The count goes from 1 to 2 and back to 1, never reaching zero, so the tracker must not run.
  sample->AddRef();
  sample->Release();
  EXPECT_EQ(freed, 0);
  sample->Release();
  EXPECT_EQ(freed, 1);
  sample->Release();  // untracked now: deleted (ASan reports a leak otherwise)
  EXPECT_EQ(freed, 1);
}

TEST(MovieLetterbox, KeepsTheVideosProportionsCentred) {
  struct Case {
    int outer_width, outer_height, width, height;
    platform::PixelBox expected;
  };
  // For 16 x 8 in 640 x 480 the full width gives a height of 640 * 8 / 16 = 320, and (480 - 320) /
  // 2 = 80 rows stay free on top. For 3 x 2 in 100 x 100 the height is 200 / 3 = 66, and (100 -
  // 66) / 2 = 17, so the box runs from 17 to 83. For 1 x 1 in 7 x 5 the width is 5 and the left
  // edge (7 - 5) / 2 = 1.
  const Case cases[] = {
      {640, 480, 64, 48, {0, 0, 640, 480}},     // same proportions
      {640, 480, 16, 8, {0, 80, 640, 400}},     // wider: bars above and below
      {320, 120, 320, 240, {80, 0, 240, 120}},  // narrower: bars left and right
      {100, 100, 3, 2, {0, 17, 100, 83}},       // integer division, then the halving
      {7, 5, 1, 1, {1, 0, 6, 5}},
  };
  for (const Case& c : cases) {
    const platform::PixelBox box =
        YCMFPresentEngine::Letterbox(c.outer_width, c.outer_height, c.width, c.height);
    EXPECT_EQ(box.left, c.expected.left) << c.outer_width << "x" << c.outer_height;
    EXPECT_EQ(box.top, c.expected.top) << c.outer_width << "x" << c.outer_height;
    EXPECT_EQ(box.right, c.expected.right) << c.outer_width << "x" << c.outer_height;
    EXPECT_EQ(box.bottom, c.expected.bottom) << c.outer_width << "x" << c.outer_height;
  }
}

// Takes the presenter's place behind the scheduler and notes each sample it is told to present.
// The scheduler's thread calls in while the test's thread reads the count, so both sides take the
// lock. It keeps only the time, not the sample, and so holds no reference.
class Recorder : public YCMFSchedulerCallback {
 public:
  HResult PresentSample(YCMFVideoSample* sample, std::int64_t target) override {
    std::lock_guard guard(lock_);
    times_.push_back(sample != nullptr ? sample->time : -1);
    (void)target;
    return kHrOk;
  }
  std::size_t Count() {
    std::lock_guard guard(lock_);
    return times_.size();
  }

 private:
  std::mutex lock_;
  std::vector<std::int64_t> times_;
};

// Collects the debug output for as long as the object lives and then unhooks itself, so that later
// output does not reach a dead object. Declare it before a scheduler whose thread writes text:
// locals go in reverse order, and the target must go last.
class DebugTexts : public platform::DebugOutputTarget {
 public:
  DebugTexts() { platform::SetDebugOutputTargetForTesting(this); }
  ~DebugTexts() override { platform::SetDebugOutputTargetForTesting(nullptr); }
  void Write(std::u16string_view text) override {
    std::lock_guard guard(lock_);
    texts_.append(text);
  }
  std::u16string Texts() {
    // The text is copied under the lock, because a scheduler thread may be appending to it.
    std::lock_guard guard(lock_);
    return texts_;
  }

 private:
  std::mutex lock_;
  std::u16string texts_;
};

// Makes a sample with a presentation time in units of 100 ns, 10 000 to the millisecond; its
// duration of 1 000 000 is a tenth of a second. The caller owns the one reference and must release
// it, whatever the scheduler does with its own.
YCMFVideoSample* TimedSample(std::int64_t time) {
  YCMFVideoSample* sample = YCMFVideoSample::Create(2, 2);
  sample->has_time = true;
  sample->time = time;
  sample->duration = 1000000;
  return sample;
}

TEST(MovieScheduler, EarlySamplesWaitTheirTimeLessThreeQuartersOfAFrame) {
  // 10 frames a second: a frame is 1 000 000, three quarters 750 000. A sample 2 000 000 ahead
  // waits 125 ms at rate 1, 250 ms at rate 0.5 (the rate's magnitude divides as a real number).
  for (const auto& [rate, wait] : {std::pair{1.0f, 125.0}, std::pair{0.5f, 250.0}}) {
    Recorder recorder;
    FakeServices clock;
    clock.SetClock(0);
    YCMFScheduler scheduler;
    scheduler.SetCallback(&recorder);
    scheduler.SetFrameRate(10, 1);
    scheduler.SetClockRate(rate);
    ASSERT_EQ(scheduler.Start(&clock), kHrOk);
    YCMFVideoSample* sample = TimedSample(2000000);
    ASSERT_EQ(scheduler.Schedule(sample, false), kHrOk);
    // The wait is worked out on the scheduler's thread, so the test polls for it: (2 000 000 - 750
    // 000) / 10 000 = 125 ms, divided by the rate.
    ASSERT_TRUE(Eventually([&] { return scheduler.GetLastWaitMilliseconds() > 0; }));
    EXPECT_DOUBLE_EQ(scheduler.GetLastWaitMilliseconds(), wait) << rate;
    EXPECT_EQ(recorder.Count(), 0u);
    // The sample is now exactly 750 000 ahead, which already counts as due; the boundary belongs
    // to the "present" side. The clock moves only when the test sets it, so real time passing
    // cannot make the sample due.
    clock.SetClock(2000000 - 750000);  // due now
    EXPECT_TRUE(Eventually([&] { return recorder.Count() == 1; }));
    EXPECT_EQ(scheduler.GetLastSampleTime(), 2000000);
    scheduler.Stop();
    sample->Release();
  }
}

TEST(MovieScheduler, PresentsLateSamplesAndThoseWithoutAClockAtOnce) {
  Recorder recorder;
  FakeServices late_clock;
  // The clock stands 5 s past the sample's time of 0, far beyond any tolerance of a frame.
  late_clock.SetClock(50000000);
  YCMFScheduler scheduler;
  scheduler.SetCallback(&recorder);
  scheduler.SetFrameRate(10, 1);
  YCMFVideoSample* sample = TimedSample(0);
  EXPECT_EQ(scheduler.Schedule(sample, false), kMfNotInitialized) << "no thread";
  ASSERT_EQ(scheduler.Start(&late_clock), kHrOk);
  EXPECT_EQ(scheduler.Start(&late_clock), kHrUnexpected) << "already running";
  ASSERT_EQ(scheduler.Schedule(sample, false), kHrOk);
  EXPECT_TRUE(Eventually([&] { return recorder.Count() == 1; }));
  scheduler.Stop();
  ASSERT_EQ(scheduler.Start(nullptr), kHrOk);
  ASSERT_EQ(scheduler.Schedule(sample, false), kHrOk);
  // The count is read without polling: with no clock, the sample must have been presented by the
  // time Schedule returns.
  EXPECT_EQ(recorder.Count(), 2u) << "without a clock the sample goes at once";
  scheduler.Stop();
  sample->Release();
}

TEST(MovieScheduler, FlushesWithAndWithoutItsThread) {
  DebugTexts texts;
  YCMFScheduler scheduler;
  EXPECT_EQ(scheduler.Flush(), kHrOk);
  EXPECT_EQ(texts.Texts(), u"Scheduler::Flush\nNo scheduler thread!\n");
  Recorder recorder;
  FakeServices clock;
  clock.SetClock(0);
  scheduler.SetCallback(&recorder);
  scheduler.SetFrameRate(10, 1);
  ASSERT_EQ(scheduler.Start(&clock), kHrOk);
  YCMFVideoSample* sample = TimedSample(100000000);  // far ahead: it stays queued
  ASSERT_EQ(scheduler.Schedule(sample, false), kHrOk);
  // A wait above zero proves that the thread has looked at the sample and left it in the queue, so
  // the flush below has something to discard.
  ASSERT_TRUE(Eventually([&] { return scheduler.GetLastWaitMilliseconds() > 0; }));
  EXPECT_EQ(scheduler.Flush(), kHrOk);
  sample->Release();  // the queue's reference went with the flush: this one deletes it
  scheduler.Stop();
  EXPECT_EQ(recorder.Count(), 0u);
  // Stop has returned, so the thread's last text must be there without polling. The one search
  // string also fixes the order: flush done, then terminate, then exit.
  EXPECT_NE(texts.Texts().find(u"Scheduler::Flush completed.\nTerminate\nExit scheduler thread.\n"),
            std::u16string::npos);
}

// A presenter attached to the stand-in session, presenting into an offscreen window.
class MoviePresenter : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL reads the driver's name when video is initialised, so the variable has to be set before
    // InitVideo.
    environment_.Set("SDL_VIDEODRIVER", "offscreen");
    ASSERT_TRUE(platform::InitVideo());
    window_ = platform::CreateTopWindow("movie", 0, 0, kWindowWidth, kWindowHeight);
    ASSERT_NE(window_, 0u);
    ASSERT_EQ(platform::OpenPresenter(window_, false), platform::PresenterResult::kOk);
    // Shown reads presented frames back, which relies on capture being on before the first
    // present.
    platform::SetFrameCapture(true);
    ASSERT_EQ(YCMFEVRPresenter::Create(&presenter_), kHrOk);
    ASSERT_EQ(presenter_->SetVideoWindow(window_), kHrOk);
    const platform::PixelBox destination{0, 0, kWindowWidth, kWindowHeight};
    ASSERT_EQ(presenter_->SetVideoPosition(nullptr, &destination), kHrOk);
  }
  void TearDown() override {
    // A presenter that was never attached, or that a test has shut down itself, is in the shutdown
    // state already and needs no detaching. The rest undoes SetUp from the inside out: the
    // presenter, its texture, the window's presenter, the window, then video.
    if (presenter_->GetRenderState() != kRenderShutdown) {
      presenter_->ProcessMessage(platform::kVideoMessageEndStreaming, 0);
      presenter_->ReleaseServicePointers();
    }
    presenter_->Release();
    platform::ReleaseMovieTexture();
    platform::ClosePresenter();
    platform::DestroyTopWindow(window_);
    platform::QuitVideo();
  }

  // Brings the presenter from shutdown to streaming. The services come first because the type is
  // fetched through them, so a test that wants another type or clock sets it in services_ before
  // this call. A failed ASSERT leaves only this helper, not the test that called it.
  void Attach() {
    ASSERT_EQ(presenter_->InitServicePointers(&services_), kHrOk);
    ASSERT_EQ(presenter_->ProcessMessage(platform::kVideoMessageInvalidateType, 0), kHrOk);
    ASSERT_EQ(presenter_->ProcessMessage(platform::kVideoMessageBeginStreaming, 0), kHrOk);
  }

  // Queues one frame a tenth of a second long and tells the presenter that input is waiting. The
  // frame stays in the services if no sample is free to take it.
  void Feed(std::uint32_t colour, std::int64_t time) {
    services_.QueueFrame(colour, time, 1000000);
    presenter_->ProcessMessage(platform::kVideoMessageInputNotify, 0);
  }

  // What the main thread shows after carrying out the pending present.
  std::vector<std::uint8_t> Shown() {
    // The present is only marked as pending until RunPendingVideoPresent carries it out on this
    // thread; reading the frame any earlier would give the one before.
    EXPECT_TRUE(Eventually([] { return platform::IsVideoPresentPending(); }));
    platform::RunPendingVideoPresent();
    std::vector<std::uint8_t> frame;
    int width = 0, height = 0;
    EXPECT_TRUE(platform::ReadPresentedFrame(frame, width, height));
    EXPECT_EQ(width, kWindowWidth);
    return frame;
  }
  static std::uint32_t At(const std::vector<std::uint8_t>& frame, int x, int y) {
    // A frame that was not read back or has another size yields a value that none of the expected
    // colours has, so the comparison fails instead of reading out of bounds.
    if (frame.size() != std::size_t{kWindowWidth} * kWindowHeight * 4) return 0xFFFFFFFF;
    // Rows lie one after another at 4 bytes a pixel: (63, 39) starts at byte (39 * 64 + 63) * 4 =
    // 10236.
    return PixelColour(&frame[(static_cast<std::size_t>(y) * kWindowWidth + x) * 4]);
  }

  testing::ScopedEnvironment environment_;
  platform::WindowId window_ = 0;
  YCMFEVRPresenter* presenter_ = nullptr;
  FakeServices services_;
};

TEST_F(MoviePresenter, PresentsEachFrameLetterboxedAndRepaintsTheLastOne) {
  Attach();
  ASSERT_EQ(presenter_->OnClockStart(0, 0), kHrOk);
  // 16 x 8 in 64 x 48: the picture is 64 x 32 from row 8, black above and below.
  for (std::uint32_t colour : {kRed, kGreen}) {
    Feed(colour, 0);
    presenter_->DrainSampleFrees();
    const std::vector<std::uint8_t> frame = Shown();
    // The four probes sit on both sides of each edge: rows 8 and 39 are the first and last of the
    // picture, rows 7 and 40 the nearest of the bars.
    EXPECT_EQ(At(frame, 0, 8), colour);
    EXPECT_EQ(At(frame, 63, 39), colour);
    EXPECT_EQ(At(frame, 32, 7), 0u);
    EXPECT_EQ(At(frame, 32, 40), 0u);
  }
  // An empty frame is shown first, so the green found afterwards can only come from the repaint.
  platform::ClearTarget();
  platform::PresentTarget();
  EXPECT_EQ(presenter_->RepaintVideo(), kHrOk);
  EXPECT_EQ(At(Shown(), 32, 24), kGreen);
}

TEST_F(MoviePresenter, TakesThirtyFramesASecondWithoutAFrameRate) {
  // The rate must be zeroed before Attach, where the type is taken over. The fallback of 30 frames
  // a second gives 10 000 000 / 30 = 333 333 units a frame.
  services_.type.frame_rate_numerator = 0;
  services_.type.frame_rate_denominator = 0;
  Attach();
  EXPECT_EQ(presenter_->Scheduler().GetFrameDuration(), 333333);
  platform::MovieVideoType type;
  EXPECT_EQ(presenter_->GetCurrentMediaType(&type), kHrOk);
  EXPECT_EQ(type.width, 16);
  EXPECT_EQ(presenter_->GetCurrentMediaType(nullptr), kHrPointer);
}

TEST_F(MoviePresenter, DropsSamplesOfAnOlderGenerationAfterTheTypeChanges) {
  services_.SetClock(0);
  Attach();
  ASSERT_EQ(presenter_->OnClockStart(0, 0), kHrOk);
  // Three frames far ahead hold all three samples in the scheduler's queue.
  for (int i = 1; i <= 4; ++i) Feed(kRed, i * 100000000ll);
  EXPECT_TRUE(services_.IsFrameReady()) << "the fourth waits for a free sample";
  services_.type.width = 32;  // a new type: new samples, the old ones are flushed
  ASSERT_EQ(presenter_->ProcessMessage(platform::kVideoMessageInvalidateType, 0), kHrOk);
  // This handles the old samples' return while the new pool is in place, the moment at which they
  // could wrongly join it.
  presenter_->DrainSampleFrees();
  for (int i = 5; i <= 7; ++i) services_.QueueFrame(kRed, i * 100000000ll, 1000000);
  presenter_->ProcessMessage(platform::kVideoMessageInputNotify, 0);
  presenter_->DrainSampleFrees();
  // The old samples came back but were dropped: the three new ones take three of the four
  // waiting frames, and one is left.
  int left = 0;
  std::int64_t time = 0, duration = 0;
  std::vector<std::uint8_t> pixels(32 * 8 * 4);
  // Taking frames until none is left counts what the presenter did not fetch. Had the three old
  // samples joined the three new ones, all four waiting frames would have been taken and the count
  // would be 0.
  while (services_.TakeFrame(false, pixels.data(), 32 * 4, time, duration) ==
         platform::MovieMixResult::kOk) {
    ++left;
  }
  EXPECT_EQ(left, 1);
}

TEST_F(MoviePresenter, ReportsTheEndOnceEverySampleIsBack) {
  services_.SetClock(0);
  Attach();
  ASSERT_EQ(presenter_->OnClockStart(0, 0), kHrOk);
  Feed(kRed, 50000000);  // 5 s ahead: still queued
  ASSERT_EQ(presenter_->ProcessMessage(platform::kVideoMessageEndOfStream, 0), kHrOk);
  presenter_->DrainSampleFrees();
  // The stream has ended but one sample is still out, so nothing may be reported yet.
  EXPECT_TRUE(services_.NotificationValues(platform::kVideoNotifyComplete).empty());
  services_.SetClock(50000000);
  // The sample comes back from the scheduler's side, but its return is dealt with only in
  // DrainSampleFrees, so the condition must drain on every try.
  ASSERT_TRUE(Eventually([&] {
    presenter_->DrainSampleFrees();
    return !services_.NotificationValues(platform::kVideoNotifyComplete).empty();
  }));
  EXPECT_EQ(services_.NotificationValues(platform::kVideoNotifyComplete).size(), 1u);
}

TEST_F(MoviePresenter, StepsFramesAndCancels) {
  Attach();
  ASSERT_EQ(presenter_->OnClockStart(0, 0), kHrOk);
  // The message's parameter is the number of frames to step, here 2.
  ASSERT_EQ(presenter_->ProcessMessage(platform::kVideoMessageStep, 2), kHrOk);
  EXPECT_EQ(presenter_->GetFrameStepState(), kStepPending);
  Feed(kRed, 0);   // the first step: dropped
  Feed(kBlue, 0);  // the second: presented, and the step completes once it is back
  // The step completes before Shown carries out the window's present, so completion depends on the
  // sample's return and not on the main thread having drawn.
  EXPECT_TRUE(Eventually([&] {
    presenter_->DrainSampleFrees();
    return presenter_->GetFrameStepState() == kStepComplete;
  }));
  // The value tells how the step ended: 0 when it was carried out, 1 when it was cancelled.
  EXPECT_EQ(services_.NotificationValues(platform::kVideoNotifyStepComplete),
            std::vector<std::int64_t>{0});
  EXPECT_EQ(At(Shown(), 32, 24), kBlue);

  ASSERT_EQ(presenter_->OnClockPause(0), kHrOk);
  ASSERT_EQ(presenter_->ProcessMessage(platform::kVideoMessageStep, 1), kHrOk);
  // While the clock is paused, a requested step is held until the clock starts instead of becoming
  // pending.
  EXPECT_EQ(presenter_->GetFrameStepState(), kStepWaitingStart);
  ASSERT_EQ(presenter_->ProcessMessage(platform::kVideoMessageCancelStep, 0), kHrOk);
  EXPECT_EQ(presenter_->GetFrameStepState(), kStepNone);
  EXPECT_EQ(services_.NotificationValues(platform::kVideoNotifyStepComplete),
            (std::vector<std::int64_t>{0, 1}))
      << "a cancel reports TRUE";
}

TEST_F(MoviePresenter, ScrubbingPresentsAtOnceAndDropsPassedStepSamples) {
  services_.SetClock(30000000);
  Attach();
  ASSERT_EQ(presenter_->OnClockSetRate(0, 0.0f), kHrOk);
  ASSERT_EQ(presenter_->OnClockStart(0, 0), kHrOk);
  Feed(kGreen, 90000000);  // far ahead, yet at rate 0 it is shown at once
  presenter_->DrainSampleFrees();
  EXPECT_EQ(At(Shown(), 32, 24), kGreen);
  ASSERT_EQ(presenter_->ProcessMessage(platform::kVideoMessageStep, 1), kHrOk);
  // The frame ends at 0 + 1 000 000, well before the clock's 30 000 000.
  Feed(kRed, 0);  // its end has passed the clock: dropped, the step still waits
  presenter_->DrainSampleFrees();
  EXPECT_EQ(presenter_->GetFrameStepState(), kStepPending);
  Feed(kBlue, 40000000);
  EXPECT_TRUE(Eventually([&] {
    presenter_->DrainSampleFrees();
    return presenter_->GetFrameStepState() == kStepComplete;
  }));
  // Only the stepped frame reports a scrub time, and the value is its own time; the green frame
  // shown before the step reported none.
  EXPECT_EQ(services_.NotificationValues(platform::kVideoNotifyScrubTime),
            std::vector<std::int64_t>{40000000});
  EXPECT_EQ(At(Shown(), 32, 24), kBlue);
}

TEST_F(MoviePresenter, RefusesBadRectanglesAndWindows) {
  // The first four each leave the range 0 to 1 on one side; the last lies inside it but has its
  // left edge right of its right edge.
  const NormalizedRect bad_sources[] = {
      {-0.1f, 0, 1, 1}, {0, -0.1f, 1, 1}, {0, 0, 1.5f, 1}, {0, 0, 1, 1.5f}, {0.6f, 0, 0.4f, 1}};
  for (const NormalizedRect& source : bad_sources) {
    EXPECT_EQ(presenter_->SetVideoPosition(&source, nullptr), kHrInvalidArgument);
  }
  const platform::PixelBox bad_destination{10, 0, 5, 5};
  EXPECT_EQ(presenter_->SetVideoPosition(nullptr, &bad_destination), kHrInvalidArgument);
  EXPECT_EQ(presenter_->SetVideoPosition(nullptr, nullptr), kHrPointer);
  NormalizedRect source;
  platform::PixelBox destination;
  EXPECT_EQ(presenter_->GetVideoPosition(&source, nullptr), kHrPointer);
  // The refused calls must have changed nothing: the source is still the full picture and the
  // destination the one given in SetUp.
  ASSERT_EQ(presenter_->GetVideoPosition(&source, &destination), kHrOk);
  EXPECT_EQ(source.right, 1.0f);
  EXPECT_EQ(destination.right, kWindowWidth);
  EXPECT_EQ(destination.bottom, kWindowHeight);
  EXPECT_EQ(presenter_->SetVideoWindow(window_ + 1000), kHrInvalidArgument);
}

TEST_F(MoviePresenter, RefusesStateChangesAfterShutdown) {
  EXPECT_EQ(presenter_->OnClockStart(0, 0), kMfShutdown) << "shut down until attached";
  Attach();
  EXPECT_EQ(presenter_->OnClockStart(0, 0), kHrOk);
  EXPECT_EQ(presenter_->InitServicePointers(&services_), kMfInvalidRequest) << "while started";
  // The order is the same as in TearDown, which then finds the presenter shut down and does not
  // detach it a second time.
  presenter_->ProcessMessage(platform::kVideoMessageEndStreaming, 0);
  presenter_->ReleaseServicePointers();
  EXPECT_EQ(presenter_->OnClockStart(0, 0), kMfShutdown);
  EXPECT_EQ(presenter_->OnClockStop(0), kMfShutdown);
  EXPECT_EQ(presenter_->OnClockPause(0), kMfShutdown);
  EXPECT_EQ(presenter_->OnClockRestart(0), kMfShutdown);
  EXPECT_EQ(presenter_->OnClockSetRate(0, 2.0f), kMfShutdown);
  EXPECT_EQ(presenter_->ProcessMessage(platform::kVideoMessageFlush, 0), kMfShutdown);
  EXPECT_EQ(presenter_->RepaintVideo(), kMfShutdown);
}

TEST_F(MoviePresenter, LimitsRatesByTheRefreshRate) {
  Attach();  // 10 frames a second
  const std::uint32_t refresh = presenter_->PresentEngine().RefreshRate();
  // The limit is the refresh rate over 10 frames a second, rounded to the nearest whole number: 60
  // gives 65 / 10 = 6, 75 gives 80 / 10 = 8. A refresh rate of 0 sets no limit.
  const float limit = refresh == 0 ? FLT_MAX : static_cast<float>((refresh * 1 + 5) / 10);
  float out = 0;
  EXPECT_EQ(presenter_->GetSlowestRate(0, false, &out), kHrOk);
  EXPECT_EQ(out, 0.0f);
  EXPECT_EQ(presenter_->GetFastestRate(0, false, &out), kHrOk);
  EXPECT_EQ(out, limit);
  // A first argument of 1 asks for reverse playback, whose limit is the same size with a negative
  // sign.
  EXPECT_EQ(presenter_->GetFastestRate(1, false, &out), kHrOk);
  EXPECT_EQ(out, -limit);
  EXPECT_EQ(presenter_->GetFastestRate(0, true, &out), kHrOk);
  EXPECT_EQ(out, FLT_MAX) << "thinned: no limit";
  EXPECT_EQ(presenter_->GetFastestRate(0, false, nullptr), kHrPointer);
  float nearest = 0;
  EXPECT_EQ(presenter_->IsRateSupported(false, 1.0f, &nearest), kHrOk);
  EXPECT_EQ(nearest, 1.0f);
  // Without a refresh rate the limit is FLT_MAX, and doubling it would overflow to infinity, so
  // there is no rate above it to try.
  if (refresh != 0) {
    for (float rate : {limit * 2, -limit * 2}) {
      EXPECT_EQ(presenter_->IsRateSupported(false, rate, &nearest), kMfUnsupportedRate);
      // A refused rate is answered with the limit in the same direction, so reverse playback stays
      // reverse.
      EXPECT_EQ(nearest, rate < 0 ? -limit : limit);
    }
  }
}

}  // namespace
}  // namespace kve

// CThreadCtrl: starting, stopping with and without a time-out, and a thread that outlives its
// controller.
#include "foundation/threads/thread_ctrl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "platform/system/sync.h"
#include "platform/system/thread.h"
#include "platform/system/time.h"

namespace kve {
namespace {

// Polls the flag the way the sound threads do.
std::uint32_t RunUntilStopped(void* user_data, const std::atomic<std::uint32_t>* stop_flag) {
  auto* rounds = static_cast<std::atomic<std::uint32_t>*>(user_data);
  while (stop_flag->load(std::memory_order_acquire) == 0) {
    rounds->fetch_add(1);
    platform::YieldThread();
  }
  return 0;
}

// Ignores the flag until released, then reports what the flag said.
struct Latecomer {
  platform::Event release{platform::Event::Mode::kManualReset};
  platform::Event done{platform::Event::Mode::kManualReset};
  std::atomic<std::uint32_t> flag_seen{0xFFFFFFFF};
};

std::uint32_t RunUntilReleased(void* user_data, const std::atomic<std::uint32_t>* stop_flag) {
  auto* latecomer = static_cast<Latecomer*>(user_data);
  latecomer->release.Wait();
  latecomer->flag_seen = stop_flag->load(std::memory_order_acquire);
  latecomer->done.Set();
  return 0;
}

TEST(CThreadCtrlTest, StopWithoutAThreadReturnsMinusOne) {
  CThreadCtrl idle;
  EXPECT_EQ(idle.Stop(0), kThreadCtrlNotRunning);

  std::atomic<std::uint32_t> rounds{0};
  CThreadCtrl ctrl;
  ASSERT_EQ(ctrl.Start(RunUntilStopped, &rounds), 0);
  EXPECT_EQ(ctrl.Stop(platform::kWaitForever), 0);
  EXPECT_EQ(ctrl.Stop(platform::kWaitForever), kThreadCtrlNotRunning);
}

TEST(CThreadCtrlTest, AStopRightAfterStartIsNeverLost) {
  // The flag must already be clear when the thread starts: a thread that cleared it on its way
  // in would miss a stop requested before it got there and never end.
  // Static: a thread that missed its stop would poll it after the test has failed.
  static std::atomic<std::uint32_t> rounds{0};
  for (int i = 0; i < 50; ++i) {
    CThreadCtrl ctrl;
    ASSERT_EQ(ctrl.Start(RunUntilStopped, &rounds), 0);
    ASSERT_EQ(ctrl.Stop(10000), 0) << "round " << i;
  }
}

TEST(CThreadCtrlTest, AStartedThreadRunsTheRoutineWithItsUserData) {
  std::atomic<std::uint32_t> rounds{0};
  CThreadCtrl ctrl;
  ASSERT_EQ(ctrl.Start(RunUntilStopped, &rounds), 0);
  while (rounds.load() < 3) platform::YieldThread();
  EXPECT_EQ(ctrl.Stop(platform::kWaitForever), 0);
}

TEST(CThreadCtrlTest, StartRefusesWhileTheThreadRunsButNotAfterItEnded) {
  Latecomer first;
  CThreadCtrl ctrl;
  ASSERT_EQ(ctrl.Start(RunUntilReleased, &first), 0);
  Latecomer second;
  EXPECT_EQ(ctrl.Start(RunUntilReleased, &second), kThreadCtrlStartFailed);
  // Released before any stop: the routine finds the flag clear.
  first.release.Set();
  ASSERT_TRUE(first.done.Wait());
  EXPECT_EQ(first.flag_seen.load(), 0u);
  // The routine returned by itself; the next start replaces the finished thread once it has
  // ended, and that thread ends when stopped (its routine returns only once it sees the flag).
  std::atomic<std::uint32_t> rounds{0};
  while (ctrl.Start(RunUntilStopped, &rounds) != 0) platform::YieldThread();
  EXPECT_EQ(ctrl.Stop(platform::kWaitForever), 0);
}

TEST(CThreadCtrlTest, AThreadThatCannotBeCreatedGives10000) {
  std::atomic<std::uint32_t> rounds{0};
  CThreadCtrl ctrl;
  platform::SetThreadStartLimitForTesting(0);
  std::int32_t started = ctrl.Start(RunUntilStopped, &rounds);
  platform::SetThreadStartLimitForTesting(std::nullopt);
  EXPECT_EQ(started, kThreadCtrlStartFailed);
  EXPECT_EQ(ctrl.Stop(0), kThreadCtrlNotRunning);
  EXPECT_EQ(ctrl.Start(nullptr, &rounds), kThreadCtrlStartFailed);
}

// A thread that ignores its flag past the stop wait is let go and outlives its controller; the
// flag it reads afterwards must still be valid memory (the sanitizer build checks) and set.
TEST(CThreadCtrlTest, AThreadLetGoAfterATimeOutOutlivesItsController) {
  struct Case {
    const char* name;
    bool through_destructor;
  };
  for (const Case& c : {Case{"Stop with a time-out", false}, Case{"destructor", true}}) {
    SCOPED_TRACE(c.name);
    Latecomer latecomer;
    auto ctrl = std::make_unique<CThreadCtrl>();
    ASSERT_EQ(ctrl->Start(RunUntilReleased, &latecomer), 0);
    if (!c.through_destructor) {
      EXPECT_EQ(ctrl->Stop(5), kThreadCtrlStopTimedOut);
      EXPECT_EQ(ctrl->Stop(5), kThreadCtrlNotRunning);  // forgotten
    }
    ctrl.reset();  // returns after at most the default 20 ms
    EXPECT_FALSE(latecomer.done.Wait(0));
    latecomer.release.Set();
    ASSERT_TRUE(latecomer.done.Wait());
    EXPECT_EQ(latecomer.flag_seen.load(), 1u);
  }
}

TEST(CThreadCtrlTest, AnInfiniteStopWaitWaitsForTheRoutineToReturn) {
  struct Slow {
    static std::uint32_t Run(void* user_data, const std::atomic<std::uint32_t>*) {
      platform::SleepMilliseconds(60);  // longer than the default stop wait, flag ignored
      static_cast<std::atomic<bool>*>(user_data)->store(true);
      return 0;
    }
  };
  std::atomic<bool> returned{false};
  {
    CThreadCtrl ctrl;
    ctrl.SetInfiniteStopWait();
    ASSERT_EQ(ctrl.Start(Slow::Run, &returned), 0);
  }
  EXPECT_TRUE(returned.load());
}

}  // namespace
}  // namespace kve

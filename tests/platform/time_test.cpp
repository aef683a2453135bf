// The clocks, sleeps and local time of the platform layer.
#include "platform/system/time.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

namespace kve::platform {
namespace {

// Restores the system tick when the scope ends, also when a failed ASSERT leaves the test early.
// The source is not deleted here, so declare it before this object and let it live longer.
class ScopedTickSource {
 public:
  explicit ScopedTickSource(TickSource* source) { SetTickSourceForTesting(source); }
  ~ScopedTickSource() { SetTickSourceForTesting(nullptr); }
};

TEST(TickTest, InstalledSourceReplacesTheSystemTickAndWraps) {
  ManualTickSource clock(0xFFFFFFF0u);
  {
    ScopedTickSource installed(&clock);
    EXPECT_EQ(GetTickMilliseconds(), 0xFFFFFFF0u);
    // The 32-bit tick wraps: 0xFFFFFFF0 + 0x20 is 0x100000010, of which 0x10 remains.
    clock.Advance(0x20);
    EXPECT_EQ(GetTickMilliseconds(), 0x10u);
    clock.Set(1234);
    EXPECT_EQ(GetTickMilliseconds(), 1234u);
  }
  // Back on the system tick, which moves on its own.
  std::uint32_t before = GetTickMilliseconds();
  SleepMilliseconds(20);
  std::uint32_t after = GetTickMilliseconds();
  // Unsigned subtraction gives the right distance even if the tick wraps between the two readings.
  EXPECT_GE(static_cast<std::uint32_t>(after - before), 19u);
}

TEST(SleepTest, SleepsAtLeastTheTimeAskedFor) {
  struct Case {
    std::uint64_t ns;
  };
  for (Case c : {Case{300'000}, Case{1'000'000}, Case{12'000'000}}) {
    std::uint64_t start = GetMonotonicNanoseconds();
    SleepNanoseconds(c.ns);
    EXPECT_GE(GetMonotonicNanoseconds() - start, c.ns) << c.ns;
  }
  std::uint64_t start = GetMonotonicNanoseconds();
  SleepMilliseconds(7);
  EXPECT_GE(GetMonotonicNanoseconds() - start, 7'000'000u);
}

// Atomic because the handler counts on the sleeping thread while the test thread reads.
std::atomic<int> g_signals_seen{0};
void CountSignal(int) { g_signals_seen.fetch_add(1); }

TEST(SleepTest, SignalsDoNotCutASleepShort) {
  struct sigaction action {};
  action.sa_handler = CountSignal;  // no SA_RESTART: the sleep sees EINTR
  struct sigaction old {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &old), 0);

  std::atomic<bool> done{false};
  std::atomic<std::uint64_t> slept{0};
  std::thread sleeper([&] {
    std::uint64_t start = GetMonotonicNanoseconds();
    SleepMilliseconds(60);
    slept = GetMonotonicNanoseconds() - start;
    done = true;
  });
  pthread_t target = sleeper.native_handle();
  // A signal about every 5 ms interrupts the 60 ms sleep several times; a sleep that gave up at
  // the first one would fall far short. The thread is joined only after the loop, so its handle
  // stays valid even if it ends just before a signal is sent.
  while (!done) {
    pthread_kill(target, SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  sleeper.join();
  // Only after the join, since the default action of SIGUSR1 would end the process.
  sigaction(SIGUSR1, &old, nullptr);
  EXPECT_GT(g_signals_seen.load(), 0);
  EXPECT_GE(slept.load(), 60'000'000u);
}

TEST(LocalTimeTest, FieldsAreInRangeAndTheWeekdayMatchesTheDate) {
  LocalTime now = GetLocalTime();
  EXPECT_GE(now.year, 2020);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  EXPECT_GE(now.day, 1);
  EXPECT_LE(now.day, 31);
  EXPECT_LE(now.hour, 23);
  EXPECT_LE(now.minute, 59);
  EXPECT_LE(now.second, 59);
  EXPECT_LE(now.milliseconds, 999);
  std::chrono::year_month_day date{std::chrono::year(now.year), std::chrono::month(now.month),
                                   std::chrono::day(now.day)};
  // Refuses dates such as 30 February, which pass the separate range checks above.
  ASSERT_TRUE(date.ok());
  EXPECT_EQ(now.day_of_week, std::chrono::weekday(std::chrono::sys_days(date)).c_encoding());
}

}  // namespace
}  // namespace kve::platform

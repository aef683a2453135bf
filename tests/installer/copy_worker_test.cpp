// The copy thread's hand-overs: copies run one after another in the order handed over, a
// finished copy's work is visible to whoever joins it, and a worker ended and started again goes
// on taking what it is given.
#include "installer/copy_worker.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "platform/system/time.h"

namespace kve {
namespace {

TEST(CopyWorkerTest, CopiesRunInOrderOnOneThreadAndAreSeenWhenJoined) {
  CopyWorker worker;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::vector<std::unique_ptr<CopyJob>> jobs;
    // The first copy still runs when the others are handed over, so they queue behind it.
    jobs.push_back(worker.Start([&] {
      platform::SleepMilliseconds(20);
      order.push_back(0);
      threads.push_back(std::this_thread::get_id());
    }));
    for (int i = 1; i < 50; ++i) {
      jobs.push_back(worker.Start([&order, &threads, i] {
        order.push_back(i);
        threads.push_back(std::this_thread::get_id());
      }));
    }
    for (const std::unique_ptr<CopyJob>& job : jobs) ASSERT_NE(job, nullptr);
    jobs.back()->Join();
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
    for (const std::thread::id& id : threads) EXPECT_EQ(id, threads.front());
    EXPECT_NE(threads.front(), std::this_thread::get_id());
    // Joining again, or one handed over earlier, returns at once.
    jobs.back()->Join();
    jobs.front()->Join();
    // Ended with nothing pending; the next round's first Start makes a new thread.
    worker.End();
  }
}

TEST(CopyWorkerTest, EndLetsEveryCopyHandedOverReturnFirst) {
  int copied = 0;
  std::vector<std::unique_ptr<CopyJob>> jobs;
  {
    CopyWorker worker;
    for (int i = 0; i < 10; ++i) {
      jobs.push_back(worker.Start([&copied] {
        platform::SleepMilliseconds(1);
        ++copied;
      }));
      ASSERT_NE(jobs.back(), nullptr);
    }
    worker.End();
    EXPECT_EQ(copied, 10);
  }
  for (const std::unique_ptr<CopyJob>& job : jobs) job->Join();
  EXPECT_EQ(copied, 10);
}

}  // namespace
}  // namespace kve

/*
 * Checks that the queue runs jobs singly by due time, and that cancelled jobs and those pending at
 * its destruction never run.
 */
#include "platform/threading/SerialQueue.h"

#include "support/JobOrder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <vector>

using namespace std::chrono_literals;

namespace {

TEST(SerialQueueTest, RunsJobsOneAtATimeInOrderOfDueTime) {
  platform::SerialQueue queue;
  testsupport::JobOrder jobs;
  queue.asyncAfter(60ms, jobs.job(4));
  queue.async(jobs.job(1));
  queue.async(jobs.job(2));
  queue.asyncAfter(20ms, jobs.job(3));
  // The sleep outlasts the longest delay, 60 ms, and the empty sync then waits its turn on the
  // queue, so the order is read after job 4.
  std::this_thread::sleep_for(150ms);
  queue.sync([] {});
  EXPECT_EQ(jobs.order(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_FALSE(jobs.overlapped());
}

TEST(SerialQueueTest, CancelledDelayedJobNeverRuns) {
  platform::SerialQueue queue;
  std::atomic<bool> ran{false};
  auto item = queue.asyncAfter(30ms, [&] { ran = true; });
  item.cancel();
  std::this_thread::sleep_for(80ms);
  queue.sync([] {});
  EXPECT_FALSE(ran);
}

TEST(SerialQueueTest, DestroyingTheQueueDropsPendingJobs) {
  std::atomic<bool> ran{false};
  {
    platform::SerialQueue queue;
    queue.asyncAfter(10s, [&] { ran = true; });
  }
  EXPECT_FALSE(ran);
}

TEST(SerialQueueTest, SyncFromInsideTheQueueRunsInline) {
  platform::SerialQueue queue;
  std::promise<bool> result;
  queue.async([&] {
    bool inner = false;
    // Waiting for a turn here would never end, because the job that calls sync still holds the
    // queue.
    queue.sync([&] { inner = queue.isCurrent(); });
    result.set_value(inner);
  });
  EXPECT_TRUE(result.get_future().get());
}

}  // namespace

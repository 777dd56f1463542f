#include "platform/threading/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <vector>

using namespace std::chrono_literals;

namespace {

TEST(SerialQueueTest, RunsJobsOneAtATimeInOrderOfDueTime) {
  platform::SerialQueue queue;
  std::mutex mutex;
  std::vector<int> order;
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  auto record = [&](int value) {
    return [&, value] {
      if (++running > 1) overlapped = true;
      std::this_thread::sleep_for(1ms);
      {
        std::lock_guard lock(mutex);
        order.push_back(value);
      }
      --running;
    };
  };
  queue.asyncAfter(60ms, record(4));
  queue.async(record(1));
  queue.async(record(2));
  queue.asyncAfter(20ms, record(3));
  std::this_thread::sleep_for(150ms);
  queue.sync([] {});
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_FALSE(overlapped);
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
    queue.sync([&] { inner = queue.isCurrent(); });
    result.set_value(inner);
  });
  EXPECT_TRUE(result.get_future().get());
}

}  // namespace

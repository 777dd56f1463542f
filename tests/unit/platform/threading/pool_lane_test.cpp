#include "platform/threading/PoolLane.h"

#include "platform/threading/MainThread.h"
#include "support/JobOrder.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <vector>

using namespace std::chrono_literals;

namespace {

// Jobs given while others run, and from jobs themselves, keep their order and
// never overlap, though the pool has threads to spare; the quit's wait for
// pooled work waits for every one of them.
TEST(PoolLaneTest, RunsJobsOneAtATimeInTheOrderGivenAndTheQuitWaitsForThem) {
  ASSERT_GT(QThreadPool::globalInstance()->maxThreadCount(), 1);
  platform::PoolLane lane;
  testsupport::JobOrder jobs;
  std::vector<int> expected;
  for (int job = 0; job < 50; ++job) {
    lane.async(jobs.job(job));
    expected.push_back(job);
  }
  lane.async([&] { lane.async(jobs.job(50)); });
  expected.push_back(50);
  platform::finishPooledWork();
  EXPECT_EQ(jobs.order(), expected);
  EXPECT_FALSE(jobs.overlapped());
}

}  // namespace

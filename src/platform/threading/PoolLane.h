#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

// Jobs that run one at a time, in the order given, on Qt's global pool. It
// has no thread of its own: the quit's finishPooledWork (MainThread.h) waits
// for its jobs as for any pooled work, so none given before is dropped.
// Any thread may give jobs; a job may give further ones.
class PoolLane {
 public:
  PoolLane();
  PoolLane(const PoolLane&) = delete;
  PoolLane& operator=(const PoolLane&) = delete;

  void async(std::function<void()> job);

 private:
  struct Shared {
    std::mutex mutex;
    std::deque<std::function<void()>> jobs;
    // A pooled job is taking the jobs off the line; it ends when none is left.
    bool draining = false;
  };
  static void drain(const std::shared_ptr<Shared>& shared);

  // Held by the draining job too, so a lane that goes first loses no job.
  std::shared_ptr<Shared> shared_;
};

}  // namespace platform

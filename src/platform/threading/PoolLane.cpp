#include "platform/threading/PoolLane.h"

#include "platform/threading/ThreadSanitizerHandOver.h"

#include <QThreadPool>

namespace platform {

PoolLane::PoolLane() : shared_(std::make_shared<Shared>()) {}

void PoolLane::async(std::function<void()> job) {
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->jobs.push_back(std::move(job));
    if (shared_->draining) return;
    shared_->draining = true;
  }
  // Qt's pool orders the hand-over with locks of its own; the marks let a
  // ThreadSanitizer build see that order too.
  auto shared = shared_;
  tsan::handOver(shared.get());
  const tsan::UnrecordedScope queueing;
  QThreadPool::globalInstance()->start([shared = std::move(shared)] {
    tsan::takeOver(shared.get());
    drain(shared);
  });
}

void PoolLane::drain(const std::shared_ptr<Shared>& shared) {
  while (true) {
    std::function<void()> job;
    {
      const std::lock_guard lock(shared->mutex);
      if (shared->jobs.empty()) {
        shared->draining = false;
        return;
      }
      job = std::move(shared->jobs.front());
      shared->jobs.pop_front();
    }
    job();
  }
}

}  // namespace platform

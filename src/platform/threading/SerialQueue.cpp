/*
 * Runs jobs on one worker thread from a map sorted by due time. A submission adds an entry and
 * wakes the worker, which removes the first entry once it is due and runs it unlocked. Each job
 * shares a small flag with its WorkItem, so a cancel never touches the queue.
 */
#include "platform/threading/SerialQueue.h"

#include <future>

namespace platform {

void SerialQueue::WorkItem::cancel() {
  if (!flag_) return;
  std::lock_guard lock(flag_->mutex);
  flag_->cancelled = true;
}

// worker_ is declared last, so what run() uses exists before the thread starts.
SerialQueue::SerialQueue() : worker_([this] { run(); }) {}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

void SerialQueue::async(std::function<void()> job) {
  asyncAfter(std::chrono::milliseconds(0), std::move(job));
}

SerialQueue::WorkItem SerialQueue::asyncAfter(std::chrono::milliseconds delay,
                                              std::function<void()> job) {
  WorkItem item;
  item.flag_ = std::make_shared<WorkItem::Flag>();
  {
    std::lock_guard lock(mutex_);
    jobs_.emplace(std::make_pair(Clock::now() + delay, nextSequence_++),
                  Job{std::move(job), item.flag_});
  }
  wake_.notify_all();
  return item;
}

void SerialQueue::sync(const std::function<void()>& job) {
  if (isCurrent()) {
    job();
    return;
  }
  std::promise<void> done;
  async([&] {
    job();
    done.set_value();
  });
  done.get_future().wait();
}

void SerialQueue::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    if (stopping_) return;
    if (jobs_.empty()) {
      wake_.wait(lock);
      continue;
    }
    auto first = jobs_.begin();
    if (first->first.first > Clock::now()) {
      // A job submitted meanwhile may be due sooner, so the loop looks up the first entry again.
      wake_.wait_until(lock, first->first.first);
      continue;
    }
    Job job = std::move(first->second);
    jobs_.erase(first);
    lock.unlock();
    bool runIt = true;
    {
      // Whichever takes this lock first, a cancel or the start, decides whether the job runs.
      std::lock_guard flagLock(job.flag->mutex);
      if (job.flag->cancelled) runIt = false;
      job.flag->started = true;
    }
    if (runIt) job.work();
    lock.lock();
  }
}

}  // namespace platform

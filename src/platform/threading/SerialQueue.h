#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

// One worker thread that runs its jobs one at a time, in the order they fall
// due. A delayed job can be cancelled until it starts. Destroying the queue
// drops the jobs not yet started and joins the thread.
class SerialQueue {
 public:
  using Clock = std::chrono::steady_clock;

  // Cancels one delayed job; a no-op once it has started or after the queue is gone.
  class WorkItem {
   public:
    WorkItem() = default;
    void cancel();

   private:
    friend class SerialQueue;
    struct Flag {
      std::mutex mutex;
      bool cancelled = false;
      bool started = false;
    };
    std::shared_ptr<Flag> flag_;
  };

  SerialQueue();
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void async(std::function<void()> job);
  WorkItem asyncAfter(std::chrono::milliseconds delay, std::function<void()> job);

  // Runs job on the queue and waits for it.
  void sync(const std::function<void()>& job);

  bool isCurrent() const { return std::this_thread::get_id() == worker_.get_id(); }

 private:
  struct Job {
    std::function<void()> work;
    std::shared_ptr<WorkItem::Flag> flag;
  };
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  // Ordered by due time, then by submission, so equal times keep their order.
  std::multimap<std::pair<Clock::time_point, std::uint64_t>, Job> jobs_;
  std::uint64_t nextSequence_ = 0;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace platform

#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

// Jobs for a queue under test that record the order they ran in, and
// whether any two of them ever ran at once. Each takes a millisecond, so an
// overlap has room to show.
class JobOrder {
 public:
  std::function<void()> job(int value) {
    return [this, value] {
      if (++running_ > 1) overlapped_ = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      {
        const std::lock_guard lock(mutex_);
        order_.push_back(value);
      }
      --running_;
    };
  }
  std::vector<int> order() {
    const std::lock_guard lock(mutex_);
    return order_;
  }
  bool overlapped() const { return overlapped_; }

 private:
  std::mutex mutex_;
  std::vector<int> order_;
  std::atomic<int> running_{0};
  std::atomic<bool> overlapped_{false};
};

}  // namespace testsupport

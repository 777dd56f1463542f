#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

// Lets whoever started a piece of work call it off while it runs, from any
// thread: blocking waits that also poll wakeFd() end at once, and the actions
// registered with onCancel() run. Shared by the owner and the work.
class Cancellation {
 public:
  Cancellation();
  ~Cancellation();
  Cancellation(const Cancellation&) = delete;
  Cancellation& operator=(const Cancellation&) = delete;

  // The first call runs every registered action on the calling thread, outside
  // any lock; later calls do nothing.
  void cancel();
  bool isCancelled() const { return cancelled_.load(std::memory_order_acquire); }
  // Runs action when cancel() is called, or at once when it has been.
  void onCancel(std::function<void()> action);
  // A descriptor that becomes readable when cancelled, for poll(); -1 when
  // the system gave none (then only isCancelled() tells).
  int wakeFd() const { return wakeFd_; }

 private:
  std::mutex mutex_;
  std::atomic<bool> cancelled_{false};
  std::vector<std::function<void()>> actions_;
  int wakeFd_;
};

// The cancellation of an owner's latest piece of work: starting the next one,
// or the owner going away, calls off the one before.
class LatestWork {
 public:
  LatestWork() = default;
  ~LatestWork();
  LatestWork(const LatestWork&) = delete;
  LatestWork& operator=(const LatestWork&) = delete;

  // Cancels the current work and returns the cancellation of the next.
  std::shared_ptr<Cancellation> renew();
  // The latest work's cancellation; null before the first renew().
  const std::shared_ptr<Cancellation>& current() const { return current_; }

 private:
  std::shared_ptr<Cancellation> current_;
};

}  // namespace platform

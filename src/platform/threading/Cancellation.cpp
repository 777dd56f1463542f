/*
 * Turns one cancel into a flag, a readable descriptor and a run of the registered actions, with
 * one mutex deciding whether an action joins the list or runs at once, so none is lost or run
 * twice.
 */
#include "platform/threading/Cancellation.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

Cancellation::Cancellation() : wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Cancellation::~Cancellation() {
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void Cancellation::cancel() {
  std::vector<std::function<void()>> actions;
  {
    const std::lock_guard lock(mutex_);
    if (cancelled_.exchange(true, std::memory_order_acq_rel)) return;
    actions.swap(actions_);
    if (wakeFd_ >= 0) {
      // Stays readable from now on: the counter is never read back.
      const std::uint64_t one = 1;
      [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
    }
  }
  // Run without the lock, so an action may itself call onCancel() or cancel() without deadlock.
  for (const auto& action : actions) action();
}

void Cancellation::onCancel(std::function<void()> action) {
  {
    const std::lock_guard lock(mutex_);
    if (!cancelled_.load(std::memory_order_acquire)) {
      actions_.push_back(std::move(action));
      return;
    }
  }
  action();
}

LatestWork::~LatestWork() {
  if (current_) current_->cancel();
}

std::shared_ptr<Cancellation> LatestWork::renew() {
  if (current_) current_->cancel();
  // Work still holding the old cancellation keeps it alive through its own shared pointer.
  current_ = std::make_shared<Cancellation>();
  return current_;
}

}  // namespace platform

#include "platform/threading/WriteLane.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace platform {

// Owned jointly by the lane and its thread, so a thread left running after the
// lane went still has everything it touches.
struct WriteLane::Shared {
  struct Write {
    QString name;
    std::function<void()> work;
  };

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Write> waiting;
  QString running;  // the name of the write in progress
  bool busy = false;
  bool stopping = false;

  void run() {
    std::unique_lock lock(mutex);
    while (true) {
      changed.wait(lock, [this] { return stopping || !waiting.empty(); });
      if (waiting.empty()) return;  // stopping, and nothing left to write
      Write next = std::move(waiting.front());
      waiting.pop_front();
      busy = true;
      running = next.name;
      lock.unlock();
      next.work();
      next.work = nullptr;  // what the write captured goes before it counts as done
      lock.lock();
      busy = false;
      running.clear();
      changed.notify_all();
    }
  }
};

WriteLane::WriteLane() : shared_(std::make_shared<Shared>()) {
  std::thread([shared = shared_] { shared->run(); }).detach();
}

WriteLane::~WriteLane() {
  // The thread finishes what is left and ends; it is not waited for here, as
  // a write that hangs would hang the caller with it.
  std::lock_guard lock(shared_->mutex);
  shared_->stopping = true;
  shared_->changed.notify_all();
}

void WriteLane::put(const QString& name, std::function<void()> write) {
  std::lock_guard lock(shared_->mutex);
  for (Shared::Write& queued : shared_->waiting) {
    if (queued.name == name) {
      queued.work = std::move(write);
      return;
    }
  }
  shared_->waiting.push_back({name, std::move(write)});
  shared_->changed.notify_all();
}

bool WriteLane::waitUntilWritten(std::chrono::milliseconds limit) {
  std::unique_lock lock(shared_->mutex);
  const auto done = [this] { return !shared_->busy && shared_->waiting.empty(); };
  if (limit == std::chrono::milliseconds::max()) {
    shared_->changed.wait(lock, done);
    return true;
  }
  return shared_->changed.wait_for(lock, limit, done);
}

QStringList WriteLane::unwritten() const {
  std::lock_guard lock(shared_->mutex);
  QStringList names;
  if (shared_->busy) names << shared_->running;
  for (const Shared::Write& queued : shared_->waiting) names << queued.name;
  return names;
}

}  // namespace platform

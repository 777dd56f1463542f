#include "platform/threading/WriteAfterPause.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

namespace {

// Every write waiting for its pause, for the quit. Guarded: a manager may go
// on another thread than the one that made it.
struct Waiting {
  std::mutex mutex;
  std::vector<WriteAfterPause*> writes;
};

Waiting& waiting() {
  static Waiting all;
  return all;
}

}  // namespace

WriteAfterPause::WriteAfterPause(std::chrono::milliseconds pause) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setInterval(pause);
  QObject::connect(&timer_, &QTimer::timeout, [this] { writeNow(); });
  std::lock_guard lock(waiting().mutex);
  waiting().writes.push_back(this);
}

WriteAfterPause::~WriteAfterPause() {
  {
    std::lock_guard lock(waiting().mutex);
    std::erase(waiting().writes, this);
  }
  writeNow();
}

void WriteAfterPause::schedule(std::function<void()> write) {
  waiting_ = std::move(write);
  timer_.start();
}

void WriteAfterPause::writeNow() {
  timer_.stop();
  if (auto write = std::exchange(waiting_, nullptr)) write();
}

void WriteAfterPause::drop() {
  timer_.stop();
  waiting_ = nullptr;
}

void WriteAfterPause::writeAllNow() {
  // Held throughout, so none of them goes meanwhile.
  std::lock_guard lock(waiting().mutex);
  for (WriteAfterPause* write : waiting().writes) write->writeNow();
}

}  // namespace platform

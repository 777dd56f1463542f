#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

namespace platform {

// One background thread that runs writes in the order they were given. Each
// write names what it writes (a settings key, a secret's account): a write
// still waiting when a later one of the same name arrives is dropped in the
// later one's favour, keeping its place in the line, so only the last value
// given is ever written.
//
// A write that hangs (a secret service that never answers) must not hold the
// process: the lane can be waited for with a limit, and when it goes while a
// write still runs, its thread is left to end with the process instead of
// being joined.
class WriteLane {
 public:
  WriteLane();
  ~WriteLane();
  WriteLane(const WriteLane&) = delete;
  WriteLane& operator=(const WriteLane&) = delete;

  void put(const QString& name, std::function<void()> write);

  // Waits until no write waits or runs, at most limit; true when none does.
  bool waitUntilWritten(std::chrono::milliseconds limit = std::chrono::milliseconds::max());

  // The names of the writes still waiting or running, in their order.
  QStringList unwritten() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace platform

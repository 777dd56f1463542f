#pragma once

#include <QtGlobal>

#include <chrono>
#include <optional>

class QProcess;

namespace platform {

// A program started to outlive this process (a display server), held by a
// process file descriptor: unlike its id, which the system hands to another
// process once this one has ended, the descriptor names this process only,
// so stopping it can never reach a stranger. Dropping the handle leaves the
// program running.
class DetachedProcess {
 public:
  // Starts the program `process` is set up for in a session of its own
  // (QProcess::startDetached); nothing when it cannot be started.
  static std::optional<DetachedProcess> start(QProcess& process);

  DetachedProcess(DetachedProcess&& other) noexcept;
  DetachedProcess& operator=(DetachedProcess&& other) noexcept;
  DetachedProcess(const DetachedProcess&) = delete;
  DetachedProcess& operator=(const DetachedProcess&) = delete;
  ~DetachedProcess();

  qint64 id() const { return id_; }
  bool hasEnded() const;

  // Ends the program and whatever it started in its process group: SIGTERM,
  // then SIGKILL once `grace` has passed with the program still running.
  // Returns once the program has ended, or after `grace` again when even
  // SIGKILL did not end it.
  void stopWithItsGroup(std::chrono::milliseconds grace);

 private:
  DetachedProcess(qint64 id, int descriptor) : id_(id), descriptor_(descriptor) {}
  bool waitForEnd(std::chrono::milliseconds limit) const;
  void signalGroup(int signal) const;

  qint64 id_ = 0;
  int descriptor_ = -1;  // the pidfd; -1 once moved from, or where the system offers none
};

}  // namespace platform

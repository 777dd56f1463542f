#pragma once

#include <QtGlobal>

#include <chrono>
#include <optional>

class QProcess;

namespace platform {

// A program started to outlive this process (a display server). It is held
// by a process file descriptor, which names this process only, unlike its id,
// which the system hands to another process once this one has ended. Where
// the system offers no descriptor, the id is taken together with the
// program's start time, which a later process with the same id does not
// share. Either way, stopping it can never reach a stranger. Dropping the
// handle leaves the program running.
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
  // Whether the program itself has ended.
  bool hasEnded() const;

  // Ends the program and whatever runs in the process group it started in:
  // SIGTERM to the whole group, then SIGKILL once `grace` has passed with a
  // member still running (one that ignores SIGTERM, or outlived the program).
  // Returns once no member runs, or after `grace` again when even SIGKILL did
  // not end them. This application's own group is never signalled: a program
  // started in it is signalled alone.
  void stopWithItsGroup(std::chrono::milliseconds grace);

 private:
  DetachedProcess(qint64 id, int descriptor, std::optional<quint64> startTime, qint64 group)
      : id_(id), descriptor_(descriptor), startTime_(startTime), group_(group) {}
  bool groupHasEnded() const;
  bool waitForGroupEnd(std::chrono::milliseconds limit) const;
  void signalGroup(int signal) const;

  qint64 id_ = 0;
  int descriptor_ = -1;  // the pidfd; -1 once moved from, or where the system offers none
  std::optional<quint64> startTime_;  // none when the program had ended by the time it was read
  qint64 group_ = 0;  // the group it started in; 0 when that is this application's, or unknown
};

}  // namespace platform

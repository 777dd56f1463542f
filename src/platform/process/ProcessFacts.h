#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

namespace platform {

// The user id a running process acts as; nothing when there is no such process.
std::optional<quint32> processOwner(qint64 pid);

// The arguments a running process was started with (the program first);
// nothing when they cannot be read.
std::optional<QList<QByteArray>> commandLineOf(qint64 pid);

// What the system tells of a process that runs (one that has ended and
// waits to be collected does not): the process group it is in, and the time
// it started, in clock ticks after boot, which with its id names it for good.
struct RunningProcess {
  qint64 group = 0;
  quint64 startTime = 0;
};
std::optional<RunningProcess> runningProcess(qint64 pid);

// Whether a process of the group runs.
bool groupRuns(qint64 group);

// Whether no process has the id any more (and so the id names no one that
// could still be holding something).
bool processHasEnded(qint64 pid);

}  // namespace platform

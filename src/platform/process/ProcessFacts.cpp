#include "platform/process/ProcessFacts.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/stat.h>

namespace platform {

namespace {

// The fields of /proc/<pid>/stat from the third (the state) on; none when
// there is no such process.
QList<QByteArray> statusFields(const QString& pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return {};
  const QByteArray line = stat.readAll();
  // The name, second, is in parentheses and may hold blanks and parentheses itself.
  const qsizetype nameEnd = line.lastIndexOf(')');
  if (nameEnd < 0) return {};
  return line.mid(nameEnd + 2).split(' ');
}

std::optional<RunningProcess> runningProcess(const QString& pid) {
  const QList<QByteArray> fields = statusFields(pid);
  // Fields 3 (the state), 5 (the process group) and 22 (the start time).
  if (fields.size() < 20 || fields[0] == "Z" || fields[0] == "X") return std::nullopt;
  bool groupRead = false;
  bool startRead = false;
  RunningProcess running{fields[2].toLongLong(&groupRead), fields[19].toULongLong(&startRead)};
  if (!groupRead || !startRead) return std::nullopt;
  return running;
}

}  // namespace

std::optional<quint32> processOwner(qint64 pid) {
  if (pid <= 0) return std::nullopt;
  struct stat status {};
  if (::stat(QFile::encodeName(QStringLiteral("/proc/%1").arg(pid)).constData(), &status) != 0) return std::nullopt;
  return status.st_uid;
}

std::optional<QList<QByteArray>> commandLineOf(qint64 pid) {
  if (pid <= 0) return std::nullopt;
  QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
  if (!commandLine.open(QIODevice::ReadOnly)) return std::nullopt;
  // The arguments, each ended by a null byte.
  QList<QByteArray> arguments = commandLine.readAll().split('\0');
  if (!arguments.isEmpty() && arguments.last().isEmpty()) arguments.removeLast();
  return arguments;
}

std::optional<RunningProcess> runningProcess(qint64 pid) {
  if (pid <= 0) return std::nullopt;
  return runningProcess(QString::number(pid));
}

bool groupRuns(qint64 group) {
  if (group <= 0) return false;
  const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  return std::any_of(processes.cbegin(), processes.cend(), [group](const QString& pid) {
    if (pid.isEmpty() || !pid.front().isDigit()) return false;
    const std::optional<RunningProcess> running = runningProcess(pid);
    return running && running->group == group;
  });
}

bool processHasEnded(qint64 pid) {
  return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace platform

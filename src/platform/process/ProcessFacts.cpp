#include "platform/process/ProcessFacts.h"

#include <QFile>
#include <QString>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>

namespace platform {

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

bool processHasEnded(qint64 pid) {
  return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace platform

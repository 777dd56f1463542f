#include "support/PeerLock.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <optional>

namespace testsupport {

namespace {

QString peerPath(const QString& resource, const char* suffix) {
  return QStringLiteral("/tmp/osku-peer-") + resource + QLatin1String(suffix);
}

// The start time of a running process (field 22 of /proc/<pid>/stat), which
// with the pid names one process for good; nullopt once it has ended.
std::optional<QByteArray> startTime(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray line = stat.readAll();
  const qsizetype nameEnd = line.lastIndexOf(')');  // the name may hold blanks and parentheses
  if (nameEnd < 0) return std::nullopt;
  const QList<QByteArray> fields = line.mid(nameEnd + 2).split(' ');  // from field 3, the state
  if (fields.size() < 20 || fields[0] == "Z" || fields[0] == "X") return std::nullopt;
  return fields[19];
}

bool waitForEnd(qint64 pid, const QByteArray& started, std::chrono::milliseconds timeout) {
  const QDeadlineTimer deadline(timeout);
  while (startTime(pid) == started) {
    if (deadline.hasExpired()) return false;
    QThread::msleep(50);
  }
  return true;
}

// Stops the process recorded under resource by a test program that ended
// without dropping its lock, when that very process still runs.
void stopLeftover(const QString& resource) {
  QFile record(peerPath(resource, ".pid"));
  if (!record.open(QIODevice::ReadOnly)) return;
  const QList<QByteArray> fields = record.readAll().trimmed().split(' ');
  record.close();
  bool ok = false;
  const qint64 pid = fields.value(0).toLongLong(&ok);
  if (ok && pid > 0 && fields.size() == 2 && startTime(pid) == fields[1]) {
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    if (!waitForEnd(pid, fields[1], std::chrono::seconds(30))) {
      ::kill(static_cast<pid_t>(pid), SIGKILL);
      waitForEnd(pid, fields[1], std::chrono::seconds(5));
    }
  }
  record.remove();
}

}  // namespace

PeerLock::PeerLock(const QString& resource) : resource_(resource) {
  const QByteArray path = QFile::encodeName(peerPath(resource, ".lock"));
  fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ >= 0) {
    while (::flock(fd_, LOCK_EX) != 0) {
    }
  }
  stopLeftover(resource_);
}

PeerLock::~PeerLock() {
  if (recorded_) QFile::remove(peerPath(resource_, ".pid"));
  if (fd_ >= 0) {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
}

void PeerLock::recordServer(qint64 pid) {
  const std::optional<QByteArray> started = startTime(pid);
  if (!started) return;
  QFile record(peerPath(resource_, ".pid"));
  if (!record.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
  record.write(QByteArray::number(pid) + ' ' + *started + '\n');
  recorded_ = true;
}

}  // namespace testsupport

#include "support/PeerLock.h"

#include "platform/process/ProcessFacts.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace testsupport {

namespace {

// A test that holds the machine-wide locks for a child program it runs points
// the child at a folder of its own, so the child does not wait for its parent.
QString peerPath(const QString& resource, const char* suffix) {
  QString folder = qEnvironmentVariable("OSKU_PEER_LOCK_DIR");
  if (folder.isEmpty()) folder = QStringLiteral("/tmp");
  return folder + QStringLiteral("/osku-peer-") + resource + QLatin1String(suffix);
}

// The start time of a running process (field 22 of /proc/<pid>/stat), which
// with the pid names one process for good; nullopt once it has ended.
std::optional<QByteArray> startTime(qint64 pid) {
  const std::optional<platform::RunningProcess> running = platform::runningProcess(pid);
  if (!running) return std::nullopt;
  return QByteArray::number(running->startTime);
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

// Opens the lock file, making it when there is none. An existing file is
// opened without O_CREAT: where fs.protected_regular is set, O_CREAT on
// another user's file in a sticky folder such as /tmp is refused, even when
// the file's mode allows the open.
int openLockFile(const QByteArray& path) {
  for (;;) {
    const int opened = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    if (opened >= 0 || errno != ENOENT) return opened;
    const int made = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (made >= 0 || errno != EEXIST) return made;
  }
}

// Every user's test runs share the lock files, so each must be able to open
// them whoever made them; the mode given at creation loses the umask's bits.
// The sticky bit of /tmp keeps anyone but the owner from removing or
// replacing the file.
void shareWithEveryUser(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || status.st_uid != ::geteuid() || (status.st_mode & 07777) == 0666) return;
  (void)::fchmod(fd, 0666);
}

// Running on without the lock would let this program's peer collide with
// another program's, in failures that hide their cause: the run stops here.
[[noreturn]] void stopWithoutLock(const QByteArray& path, const char* step, int error) {
  std::fprintf(stderr,
               "Cannot take the test peers' lock %s (%s: %s). Without it this program's peers would collide with "
               "another test program's. Remove the file, or let every user read and write it (mode 0666), and "
               "run again.\n",
               path.constData(), step, std::strerror(error));
  std::fflush(stderr);
  std::_Exit(EXIT_FAILURE);
}

}  // namespace

PeerLock::PeerLock(const QString& resource) : resource_(resource) {
  const QByteArray path = QFile::encodeName(peerPath(resource, ".lock"));
  fd_ = openLockFile(path);
  if (fd_ < 0) stopWithoutLock(path, "open", errno);
  shareWithEveryUser(fd_);
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) stopWithoutLock(path, "flock", errno);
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

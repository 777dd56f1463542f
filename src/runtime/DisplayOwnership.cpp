#include "runtime/DisplayOwnership.h"

#include "platform/FileTests.h"
#include "platform/HostFacts.h"
#include "platform/UnixSockets.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace OskuBundledRuntime {

namespace {

enum class Presence { absent, present, unknown };

Presence presenceOf(const QString& path, struct stat* status) {
  if (::lstat(QFile::encodeName(path).constData(), status) == 0) return Presence::present;
  return errno == ENOENT ? Presence::absent : Presence::unknown;
}

bool isOwnedByUs(const struct stat& status) { return status.st_uid == ::geteuid(); }

// Whether the process is this user's and runs with `-auth authorityFile`.
bool servesWithAuthority(qint64 pid, const QString& authorityFile) {
  struct stat status {};
  if (::stat(QFile::encodeName(QStringLiteral("/proc/%1").arg(pid)).constData(), &status) != 0 ||
      !isOwnedByUs(status)) {
    return false;
  }
  QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
  if (!commandLine.open(QIODevice::ReadOnly)) return false;
  const QList<QByteArray> arguments = commandLine.readAll().split('\0');
  const QByteArray wanted = QFile::encodeName(authorityFile);
  for (qsizetype index = 0; index + 1 < arguments.size(); ++index) {
    if (arguments[index] == "-auth" && arguments[index + 1] == wanted) return true;
  }
  return false;
}

}  // namespace

DisplayNames displayNames(int number) {
  const platform::HostFacts facts = platform::HostFacts::active();
  const QString socketFile = platform::joinPath(facts.x11SocketFolder, QStringLiteral("X%1").arg(number));
  return {socketFile, u'@' + socketFile,
          platform::joinPath(facts.x11LockFolder, QStringLiteral(".X%1-lock").arg(number))};
}

namespace {

// The process id in the display's lock file, when the file is a plain file of this user's.
std::optional<qint64> lockFileHolder(int number) {
  const QString path = displayNames(number).lockFile;
  struct stat status {};
  if (presenceOf(path, &status) != Presence::present || !S_ISREG(status.st_mode) || !isOwnedByUs(status)) {
    return std::nullopt;
  }
  QFile lock(path);
  if (!lock.open(QIODevice::ReadOnly)) return std::nullopt;
  bool read = false;
  const qint64 pid = lock.read(32).trimmed().toLongLong(&read);
  if (!read || pid <= 0) return std::nullopt;
  return pid;
}

}  // namespace

bool serverHoldsDisplay(int number, qint64 pid) {
  if (lockFileHolder(number) != pid) return false;
  const DisplayNames names = displayNames(number);
  struct stat status {};
  if (presenceOf(names.socketFile, &status) != Presence::present || !S_ISSOCK(status.st_mode) ||
      !isOwnedByUs(status)) {
    return false;
  }
  const std::optional<std::vector<platform::UnixSocketEntry>> sockets = platform::unixSockets();
  if (!sockets) return false;
  const std::set<quint64> held = platform::socketInodesOfProcess(pid);
  bool abstractListens = false;
  bool fileListens = false;
  for (const platform::UnixSocketEntry& socket : *sockets) {
    const bool abstract = socket.name == names.abstractName;
    if (!abstract && socket.name != names.socketFile) continue;
    if (!held.contains(socket.inode)) return false;
    if (socket.listening) (abstract ? abstractListens : fileListens) = true;
  }
  return abstractListens && fileListens;
}

void removeLeftoversOfOurs(int number) {
  const DisplayNames names = displayNames(number);
  struct stat status {};
  if (presenceOf(names.lockFile, &status) == Presence::present) {
    const std::optional<qint64> holder = lockFileHolder(number);
    const bool holderGone = holder && ::kill(static_cast<pid_t>(*holder), 0) != 0 && errno == ESRCH;
    if (!holderGone) return;
    QFile::remove(names.lockFile);
  }
  if (presenceOf(names.socketFile, &status) != Presence::present || !isOwnedByUs(status)) return;
  const std::optional<std::vector<platform::UnixSocketEntry>> sockets = platform::unixSockets();
  if (!sockets) return;
  const bool listenedOn = std::any_of(sockets->begin(), sockets->end(), [&](const platform::UnixSocketEntry& socket) {
    return socket.listening && socket.name == names.socketFile;
  });
  if (!listenedOn) QFile::remove(names.socketFile);
}

DisplayNumberState displayNumberState(int number, const QString& authorityFile) {
  const DisplayNames names = displayNames(number);
  struct stat status {};
  const Presence socketFile = presenceOf(names.socketFile, &status);
  const Presence lockFile = presenceOf(names.lockFile, &status);
  const std::optional<std::vector<platform::UnixSocketEntry>> sockets = platform::unixSockets();
  if (!sockets || socketFile == Presence::unknown || lockFile == Presence::unknown) return DisplayNumberState::taken;

  const bool abstractBound = std::any_of(sockets->begin(), sockets->end(), [&](const platform::UnixSocketEntry& socket) {
    return socket.name == names.abstractName;
  });
  if (socketFile == Presence::absent && lockFile == Presence::absent && !abstractBound) return DisplayNumberState::free;

  const std::optional<qint64> holder = lockFileHolder(number);
  if (holder && servesWithAuthority(*holder, authorityFile) && serverHoldsDisplay(number, *holder)) {
    return DisplayNumberState::ours;
  }
  return DisplayNumberState::taken;
}

}  // namespace OskuBundledRuntime

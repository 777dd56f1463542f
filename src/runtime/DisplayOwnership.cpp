#include "runtime/DisplayOwnership.h"

#include "platform/files/FileTests.h"
#include "platform/files/OpenedFolder.h"
#include "platform/net/UnixSockets.h"
#include "platform/process/ProcessFacts.h"
#include "platform/system/HostFacts.h"

#include <QFile>

#include <algorithm>
#include <utility>

namespace OskuBundledRuntime {

namespace {

using platform::EntryKind;
using platform::EntryLookup;
using platform::EntryStatus;
using platform::OpenedFolder;
using platform::Presence;

QString socketName(int number) { return QStringLiteral("X%1").arg(number); }
QString lockName(int number) { return QStringLiteral(".X%1-lock").arg(number); }
QString lockBeingTakenName(int number) { return QStringLiteral(".tX%1-lock").arg(number); }

bool isOwnedByUs(const EntryStatus& status) { return status.owner == platform::effectiveUserId(); }

// The folder as an X server accepts it for its sockets: only then can no one
// else remove, replace or add to what is this user's in it.
bool isTrustedSocketFolder(const EntryStatus& folder) {
  constexpr quint32 kRoot = 0;
  const bool trustedOwner = folder.owner == kRoot || isOwnedByUs(folder);
  return folder.kind == EntryKind::folder && trustedOwner && (!folder.othersMayWrite() || folder.isSticky());
}

// The two folders that hold a display's names, each opened once per check,
// so that every name of one check is read in the same folders.
struct DisplayFolders {
  OpenedFolder sockets;  // opened only when trusted: otherwise every entry is unknown
  OpenedFolder locks;
};

DisplayFolders openDisplayFolders() {
  const platform::HostFacts facts = platform::HostFacts::active();
  OpenedFolder sockets = OpenedFolder::open(facts.x11SocketFolder);
  if (sockets.presence() == Presence::present && !isTrustedSocketFolder(sockets.status())) sockets = OpenedFolder();
  return {std::move(sockets), OpenedFolder::open(facts.x11LockFolder)};
}

// Whether the process is this user's and runs with `-auth authorityFile`.
bool servesWithAuthority(qint64 pid, const QString& authorityFile) {
  if (platform::processOwner(pid) != platform::effectiveUserId()) return false;
  const std::optional<QList<QByteArray>> arguments = platform::commandLineOf(pid);
  if (!arguments) return false;
  const QByteArray wanted = QFile::encodeName(authorityFile);
  for (qsizetype index = 0; index + 1 < arguments->size(); ++index) {
    if ((*arguments)[index] == "-auth" && (*arguments)[index + 1] == wanted) return true;
  }
  return false;
}

// The process id in the lock file `name`, when it is a plain file of this user's.
std::optional<qint64> lockHolder(const OpenedFolder& locks, const QString& name) {
  const EntryLookup lock = locks.entry(name);
  if (lock.presence != Presence::present || lock.status.kind != EntryKind::regularFile || !isOwnedByUs(lock.status)) {
    return std::nullopt;
  }
  const std::optional<QByteArray> content = locks.readStart(name, 32);
  if (!content) return std::nullopt;
  bool read = false;
  const qint64 pid = content->trimmed().toLongLong(&read);
  if (!read || pid <= 0) return std::nullopt;
  return pid;
}

bool holdsDisplay(int number, qint64 pid, const DisplayFolders& folders) {
  if (lockHolder(folders.locks, lockName(number)) != pid) return false;
  // A lock being taken at the same time is the server's own or no one's.
  const Presence beingTaken = folders.locks.entry(lockBeingTakenName(number)).presence;
  if (beingTaken == Presence::unknown ||
      (beingTaken == Presence::present && lockHolder(folders.locks, lockBeingTakenName(number)) != pid)) {
    return false;
  }
  const EntryLookup socketFile = folders.sockets.entry(socketName(number));
  if (socketFile.presence != Presence::present || socketFile.status.kind != EntryKind::socket ||
      !isOwnedByUs(socketFile.status)) {
    return false;
  }
  // Clients reach the display through the sockets that listen on its names.
  // Each connection the server accepts carries the same name, but comes and
  // goes and decides nothing: only listeners are asked for, and the
  // server's own sockets are asked about one by one, so that no connection
  // closing meanwhile can hide a listener from the answer.
  const DisplayNames names = displayNames(number);
  platform::UnixSocketDiagnostics kernel = platform::UnixSocketDiagnostics::open();
  const std::optional<std::vector<platform::UnixSocketEntry>> listeners = kernel.listening();
  if (!listeners) return false;
  const std::set<quint64> held = platform::socketInodesOfProcess(pid);
  const auto isDisplayName = [&](const QString& name) { return name == names.abstractName || name == names.socketFile; };
  for (const platform::UnixSocketEntry& listener : *listeners) {
    if (isDisplayName(listener.name) && !held.contains(listener.inode)) return false;
  }
  bool abstractListens = false;
  bool fileListens = false;
  for (const quint64 inode : held) {
    const platform::UnixSocketLookup lookup = kernel.socket(inode);
    // Absent: a connection closed since the descriptors were read, or no Unix socket.
    if (lookup.presence == Presence::unknown) return false;
    if (lookup.presence == Presence::absent || !lookup.socket.listening) continue;
    if (lookup.socket.name == names.abstractName) abstractListens = true;
    if (lookup.socket.name == names.socketFile) fileListens = true;
  }
  return abstractListens && fileListens;
}

}  // namespace

DisplayNames displayNames(int number) {
  const platform::HostFacts facts = platform::HostFacts::active();
  const QString socketFile = platform::joinPath(facts.x11SocketFolder, socketName(number));
  return {socketFile, u'@' + socketFile, platform::joinPath(facts.x11LockFolder, lockName(number)),
          platform::joinPath(facts.x11LockFolder, lockBeingTakenName(number))};
}

bool serverHoldsDisplay(int number, qint64 pid) { return holdsDisplay(number, pid, openDisplayFolders()); }

void removeLeftoversOfOurs(int number) {
  const DisplayFolders folders = openDisplayFolders();
  if (folders.sockets.presence() == Presence::unknown) return;
  for (const QString& lock : {lockName(number), lockBeingTakenName(number)}) {
    const Presence presence = folders.locks.entry(lock).presence;
    if (presence == Presence::absent) continue;
    const std::optional<qint64> holder = lockHolder(folders.locks, lock);
    if (!holder || !platform::processHasEnded(*holder)) return;
    folders.locks.remove(lock);
  }
  const EntryLookup socketFile = folders.sockets.entry(socketName(number));
  if (socketFile.presence != Presence::present || !isOwnedByUs(socketFile.status)) return;
  const std::optional<std::vector<platform::UnixSocketEntry>> listeners =
      platform::UnixSocketDiagnostics::open().listening();
  if (!listeners) return;
  const QString path = displayNames(number).socketFile;
  const bool listenedOn = std::any_of(listeners->begin(), listeners->end(),
                                      [&](const platform::UnixSocketEntry& socket) { return socket.name == path; });
  if (!listenedOn) folders.sockets.remove(socketName(number));
}

DisplayNumberState displayNumberState(int number, const QString& authorityFile) {
  const DisplayFolders folders = openDisplayFolders();
  const Presence names[] = {folders.sockets.entry(socketName(number)).presence,
                            folders.locks.entry(lockName(number)).presence,
                            folders.locks.entry(lockBeingTakenName(number)).presence};
  const auto is = [](Presence wanted) { return [wanted](Presence presence) { return presence == wanted; }; };
  const std::optional<std::vector<platform::UnixSocketEntry>> sockets = platform::UnixSocketDiagnostics::open().all();
  if (!sockets || std::ranges::any_of(names, is(Presence::unknown))) return DisplayNumberState::taken;

  const QString abstractName = displayNames(number).abstractName;
  const bool abstractBound = std::any_of(sockets->begin(), sockets->end(), [&](const platform::UnixSocketEntry& socket) {
    return socket.name == abstractName;
  });
  if (std::ranges::all_of(names, is(Presence::absent)) && !abstractBound) return DisplayNumberState::free;

  const std::optional<qint64> holder = lockHolder(folders.locks, lockName(number));
  if (holder && servesWithAuthority(*holder, authorityFile) && holdsDisplay(number, *holder, folders)) {
    return DisplayNumberState::ours;
  }
  return DisplayNumberState::taken;
}

}  // namespace OskuBundledRuntime

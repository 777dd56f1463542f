/*
 * Fills the tables of fixed system paths and decides which one is in force. Both platform
 * functions build a fresh table on each call from shared lists and their own literals, and a
 * rebased copy moves its absolute paths under another folder. The table in force is the override
 * when one is set, otherwise the one picked at compile time. Callers get copies, so a table
 * already fetched does not follow a later change of the override; the override itself is
 * process-wide and guarded by one mutex.
 */
#include "platform/system/HostFacts.h"

#include <mutex>
#include <optional>

namespace platform {

namespace {

const QStringList kClientCandidates = {
    QStringLiteral("/opt/homebrew/bin/xfreerdp"), QStringLiteral("/usr/local/bin/xfreerdp"),
    QStringLiteral("/opt/local/bin/xfreerdp"), QStringLiteral("/usr/bin/xfreerdp")};

// The closing slash survives rebasing, which only prepends: "/usr/bin/" under "/tmp/t" becomes
// "/tmp/t/usr/bin/".
const QStringList kAllowedClientFolders = {
    QStringLiteral("/usr/local/bin/"), QStringLiteral("/opt/homebrew/bin/"),
    QStringLiteral("/usr/bin/"), QStringLiteral("/opt/local/bin/")};

const QStringList kOpenSSLModuleFolders = {
    QStringLiteral("/opt/homebrew/opt/openssl@3/lib/ossl-modules"),
    QStringLiteral("/usr/local/opt/openssl@3/lib/ossl-modules")};

std::mutex& activeMutex() {
  static std::mutex mutex;
  return mutex;
}

// Empty means no override. Read or changed only with activeMutex() held.
std::optional<HostFacts>& testOverride() {
  static std::optional<HostFacts> facts;
  return facts;
}

// Folder "/tmp/t/" and path "/usr/bin/open" give "/tmp/t/usr/bin/open": the folder's closing
// slashes go because the path brings its own. A path that is not absolute comes back unchanged, so
// the empty program of the Linux table stays empty instead of turning into the folder.
QString rebasePath(const QString& folder, const QString& path) {
  if (!path.startsWith(u'/')) return path;
  QString base = folder;
  while (base.endsWith(u'/')) base.chop(1);
  return base + path;
}

QStringList rebaseAll(const QString& folder, const QStringList& paths) {
  QStringList result;
  result.reserve(paths.size());
  for (const QString& path : paths) result << rebasePath(folder, path);
  return result;
}

}  // namespace

HostFacts HostFacts::macOS() {
  HostFacts facts;
  facts.systemClientCandidates = kClientCandidates;
  facts.systemXhostCandidates = {QStringLiteral("/opt/X11/bin/xhost"),
                                 QStringLiteral("/usr/X11/bin/xhost")};
  facts.systemDisplayServerExists = {QStringLiteral("/Applications/Utilities/XQuartz.app")};
  facts.systemDisplayServerExecutables = {QStringLiteral("/opt/X11/bin/Xquartz")};
  facts.displayServerApplicationPlaces = {QStringLiteral("/Applications/Utilities/XQuartz.app"),
                                          QStringLiteral("/Applications/XQuartz.app")};
  facts.systemDisplayServerProgram = QStringLiteral("/usr/bin/open");
  // No path here: open finds the application by name, so rebased() leaves the arguments as they
  // are.
  facts.systemDisplayServerArguments = {QStringLiteral("-a"), QStringLiteral("XQuartz")};
  facts.x11SocketFolder = QStringLiteral("/tmp/.X11-unix");
  facts.x11LockFolder = QStringLiteral("/tmp");
  facts.systemX11BinFolder = QStringLiteral("/opt/X11/bin");
  facts.allowedClientFolders = kAllowedClientFolders;
  facts.systemOpenSSLModuleFolders = kOpenSSLModuleFolders;
  return facts;
}

HostFacts HostFacts::linux() {
  HostFacts facts;
  facts.systemClientCandidates = kClientCandidates;
  facts.systemXhostCandidates = {QStringLiteral("/usr/bin/xhost")};
  facts.systemDisplayServerExists = {};
  facts.systemDisplayServerExecutables = {QStringLiteral("/usr/bin/Xephyr")};
  // The session is drawn on the desktop's own X server, by Xephyr in a window
  // of a forwarded desktop display, or by Xvfb off screen.
  facts.displayServerApplicationPlaces = {QStringLiteral("/usr/bin/Xephyr"), QStringLiteral("/usr/bin/Xvfb")};
  facts.desktopDisplayServesSessions = true;
  // Nothing is started: the system mode uses the desktop's own display.
  facts.systemDisplayServerProgram = QString();
  facts.systemDisplayServerArguments = {};
  facts.x11SocketFolder = QStringLiteral("/tmp/.X11-unix");
  facts.x11LockFolder = QStringLiteral("/tmp");
  facts.systemX11BinFolder = QStringLiteral("/opt/X11/bin");
  facts.allowedClientFolders = kAllowedClientFolders;
  facts.systemOpenSSLModuleFolders = kOpenSSLModuleFolders;
  return facts;
}

HostFacts HostFacts::rebased(const QString& folder) const {
  // Starting from a copy carries over the arguments and the flag, which are not paths. A new path
  // field needs a line below, or a rebased table would still point at the real system.
  HostFacts facts = *this;
  facts.systemClientCandidates = rebaseAll(folder, systemClientCandidates);
  facts.systemXhostCandidates = rebaseAll(folder, systemXhostCandidates);
  facts.systemDisplayServerExists = rebaseAll(folder, systemDisplayServerExists);
  facts.systemDisplayServerExecutables = rebaseAll(folder, systemDisplayServerExecutables);
  facts.displayServerApplicationPlaces = rebaseAll(folder, displayServerApplicationPlaces);
  facts.systemDisplayServerProgram = rebasePath(folder, systemDisplayServerProgram);
  facts.x11SocketFolder = rebasePath(folder, x11SocketFolder);
  facts.x11LockFolder = rebasePath(folder, x11LockFolder);
  facts.systemX11BinFolder = rebasePath(folder, systemX11BinFolder);
  facts.allowedClientFolders = rebaseAll(folder, allowedClientFolders);
  facts.systemOpenSSLModuleFolders = rebaseAll(folder, systemOpenSSLModuleFolders);
  return facts;
}

HostFacts HostFacts::active() {
  std::lock_guard lock(activeMutex());
  // Copied while the lock is held, so a concurrent set or reset cannot change it halfway.
  if (testOverride()) return *testOverride();
#ifdef __APPLE__
  return macOS();
#else
  return linux();
#endif
}

void HostFacts::setActiveForTests(const HostFacts& facts) {
  std::lock_guard lock(activeMutex());
  testOverride() = facts;
}

void HostFacts::resetActiveForTests() {
  std::lock_guard lock(activeMutex());
  testOverride().reset();
}

}  // namespace platform

/*
 * Works out which X display, client, xhost and OpenSSL modules a session uses, weighing the tools
 * under the installed root against those of the host. The mode from activeMode() feeds
 * sessionDisplay(), whose name and authority reach the tools through runtimeEnvironment() and also
 * give the socket path. The code here only looks things up, so its answers change as soon as setup
 * installs a tool or stores another mode.
 */
#include "runtime/OskuBundledRuntime.h"

#include "platform/desktop/HostDisplay.h"
#include "platform/files/FileTests.h"
#include "platform/files/Folders.h"
#include "platform/settings/UserDefaults.h"
#include "platform/system/HostFacts.h"

#include <utility>

using platform::exists;
using platform::HostFacts;
using platform::isExecutable;
using platform::joinPath;

namespace OskuBundledRuntime {

namespace {

QString installed(const char* relative) {
  return joinPath(installedRoot(), QLatin1String(relative));
}

// The order of the list is the order of preference; entries that are missing or not executable are
// passed over.
std::optional<QString> firstExecutable(const QStringList& candidates) {
  for (const QString& candidate : candidates) {
    if (isExecutable(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace

QString rawValue(Mode mode) {
  return mode == Mode::system ? QStringLiteral("system") : QStringLiteral("bundled");
}

Mode modeFromStored(const std::optional<QString>& stored) {
  if (stored && *stored == QLatin1String("system")) return Mode::system;
  return Mode::bundled;
}

bool systemModeHasADisplay() {
  return !HostFacts::active().systemDisplayServerProgram.isEmpty() || !platform::hostDisplay().isEmpty();
}

// The fallback to bundled is not written back, so a stored system mode takes effect again once a
// display is available.
Mode activeMode() {
  const Mode stored = modeFromStored(platform::UserDefaults::stringValue(QLatin1String(kRuntimeModeKey)));
  // A system mode stored while there was a desktop display is of no use
  // without one: then display 10 is tried again.
  return stored == Mode::system && !systemModeHasADisplay() ? Mode::bundled : stored;
}

// Display 10 gives the file name X10.
QString socketPathForDisplay(int displayNumber) {
  return joinPath(HostFacts::active().x11SocketFolder, QStringLiteral("X") + QString::number(displayNumber));
}

SessionDisplay sessionDisplay() {
  if (activeMode() == Mode::system && !HostFacts::active().systemDisplayServerProgram.isEmpty()) {
    return {SessionDisplay::Kind::systemServer, QStringLiteral(":0"),
            platform::Folders::home() + QStringLiteral("/.Xauthority")};
  }
  const SessionDisplay desktop{SessionDisplay::Kind::desktop, platform::hostDisplay(), platform::hostXauthority()};
  // Without an installed server the desktop display is returned even if its name is empty. In
  // bundled mode the private server is chosen only when it is installed and the desktop has no
  // local socket; the name is then ":10".
  if (activeMode() == Mode::system || !hasBundledX11() || platform::localHostDisplaySocket()) return desktop;
  return {SessionDisplay::Kind::ownServer, QStringLiteral(":") + QString::number(kBundledDisplayNumber),
          installed(".Xauthority")};
}

QString display() { return sessionDisplay().name; }

QString installedRoot() {
  return joinPath(platform::Folders::applicationSupport(), QStringLiteral("Osku/runtime"));
}

std::optional<QString> bundledRoot() {
  const QString resources = platform::Folders::resources();
  if (resources.isEmpty()) return std::nullopt;
  return joinPath(resources, QStringLiteral("OskuRuntime"));
}

QString unixSocketPath() {
  const std::optional<int> number = platform::localDisplayNumber(display());
  return number ? socketPathForDisplay(*number) : QString();
}

QString xauthorityPath() { return sessionDisplay().authority; }

// The executable client stands for the whole runtime; its libraries and the display server are not
// checked.
bool isBundledInApp() {
  const auto root = bundledRoot();
  return root && isExecutable(joinPath(*root, QStringLiteral("bin/xfreerdp")));
}

bool isBundledInstalled() { return isExecutable(installed("bin/xfreerdp")); }

bool hasBundledX11() { return isExecutable(installed("opt/X11/bin/Xquartz")); }

std::optional<QString> systemFreeRDPPath() {
  return firstExecutable(HostFacts::active().systemClientCandidates);
}

std::optional<QString> systemXhostPath() {
  return firstExecutable(HostFacts::active().systemXhostCandidates);
}

bool hasSystemXQuartz() {
  const HostFacts facts = HostFacts::active();
  for (const QString& path : facts.systemDisplayServerExists) {
    if (exists(path)) return true;
  }
  return firstExecutable(facts.systemDisplayServerExecutables).has_value();
}

// The two modes are not mirror images: system mode accepts the installed client in place of a
// system one but needs a system server, while bundled mode needs the installed client and accepts
// either server.
bool isReady() {
  if (activeMode() == Mode::system) {
    return (systemFreeRDPPath().has_value() || isBundledInstalled()) && hasSystemXQuartz();
  }
  return isBundledInstalled() && (hasBundledX11() || hasSystemXQuartz());
}

QString resolvedFreeRDPPath() {
  if (activeMode() == Mode::system) {
    if (auto path = systemFreeRDPPath()) return *path;
  } else {
    const QString bundled = installed("bin/xfreerdp");
    if (isExecutable(bundled)) return bundled;
  }
  // Reached when the mode's own client is missing, so each mode ends up trying the other's client.
  return discoverFreeRDPPath();
}

QString discoverFreeRDPPath() {
  const QString bundled = installed("bin/xfreerdp");
  if (isExecutable(bundled)) return bundled;
  if (auto path = systemFreeRDPPath()) return *path;
  // Nothing runnable was found, yet the path is still not empty: callers cannot take a returned
  // path as proof that the client exists.
  return bundled;
}

// Unlike the client, xhost has no fallback to the other mode; the result is then empty.
std::optional<QString> resolvedXhostPath() {
  if (activeMode() == Mode::system) return systemXhostPath();
  return firstExecutable({installed("bin/xhost"), installed("opt/X11/bin/xhost")});
}

// The closing slash on the folders built here matters: without it, a prefix ending in "bin" would
// also match a sibling folder such as "bin2".
QStringList allowedFreeRDPPathPrefixes() {
  QStringList prefixes;
  prefixes << installed("bin") + u'/';
  prefixes << HostFacts::active().allowedClientFolders;
  prefixes << platform::Folders::home() + QStringLiteral("/.osku-homebrew/bin/");
  if (const auto root = bundledRoot()) prefixes << joinPath(*root, QStringLiteral("bin")) + u'/';
  return prefixes;
}

std::optional<QString> resolvedOpenSSLModulesPath() {
  QStringList candidates;
  candidates << installed("lib/ossl-modules");
  if (const auto root = bundledRoot()) candidates << joinPath(*root, QStringLiteral("lib/ossl-modules"));
  candidates << platform::Folders::home() + QStringLiteral("/.osku-homebrew/opt/openssl@3/lib/ossl-modules");
  candidates << HostFacts::active().systemOpenSSLModuleFolders;
  for (const QString& candidate : candidates) {
    // A folder counts only if it holds the legacy provider, so an earlier folder without that file
    // does not hide a later one that has it.
    if (exists(joinPath(candidate, QStringLiteral("legacy.dylib")))) return candidate;
  }
  return std::nullopt;
}

QProcessEnvironment runtimeEnvironment() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  const HostFacts facts = HostFacts::active();
  const QString home = platform::Folders::home();

  // Every tool talks to the session's display, and to no other.
  const SessionDisplay session = sessionDisplay();
  for (const auto& [name, value] : {std::pair{QStringLiteral("DISPLAY"), session.name},
                                    std::pair{QStringLiteral("XAUTHORITY"), session.authority}}) {
    // An empty value has to remove the variable, because the copy of the process environment may
    // carry one that names a different display.
    if (value.isEmpty()) {
      environment.remove(name);
    } else {
      environment.insert(name, value);
    }
  }

  if (activeMode() == Mode::system) {
    environment.insert(QStringLiteral("HOME"), home);
    if (exists(facts.systemX11BinFolder)) {
      // System mode extends the inherited PATH, putting the X11 folder first so that its tools
      // win.
      const QString inherited = environment.contains(QStringLiteral("PATH"))
                                    ? environment.value(QStringLiteral("PATH"))
                                    : QStringLiteral("/usr/bin:/bin");
      environment.insert(QStringLiteral("PATH"), facts.systemX11BinFolder + u':' + inherited);
    }
  } else {
    // HOME depends on whether the bundled server is installed, not on the display chosen: a
    // session on the desktop display gets the installed root too.
    environment.insert(QStringLiteral("HOME"), hasBundledX11() ? installedRoot() : home);
    // The inherited PATH is dropped here, so bundled tools are found before system ones and
    // folders from the user's shell play no part.
    environment.insert(QStringLiteral("PATH"), QStringList{installed("opt/X11/bin"), installed("bin"),
                                                           facts.systemX11BinFolder,
                                                           QStringLiteral("/usr/bin"), QStringLiteral("/bin")}
                                                   .join(u':'));
    QStringList libraries;
    for (const QString& folder : {installed("opt/X11/lib"), installed("lib")}) {
      if (exists(folder)) libraries << folder;
    }
    // With neither folder present, both variables keep whatever the process inherited.
    if (!libraries.isEmpty()) {
      const QString joined = libraries.join(u':');
      environment.insert(QStringLiteral("DYLD_LIBRARY_PATH"), joined);
      environment.insert(QStringLiteral("DYLD_FALLBACK_LIBRARY_PATH"), joined);
    }
  }

  // If no folder qualifies, an inherited OPENSSL_MODULES stays in place.
  if (const auto modules = resolvedOpenSSLModulesPath()) {
    environment.insert(QStringLiteral("OPENSSL_MODULES"), *modules);
  }
  return environment;
}

}  // namespace OskuBundledRuntime

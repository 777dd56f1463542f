#include "runtime/RuntimeSetup.h"

#include "platform/files/FileTests.h"
#include "platform/files/Folders.h"
#include "platform/settings/Deployment.h"
#include "platform/settings/UserDefaults.h"
#include "platform/time/Timeouts.h"
#include "runtime/RuntimeSetupSteps.h"
#include "runtime/SetupStop.h"
#include "runtime/ShellRunner.h"
#include "runtime/X11RootFinder.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

using platform::exists;
using platform::joinPath;

namespace OskuBundledRuntime {

namespace {

constexpr unsigned kToolPermissions = 0755;
constexpr auto kDownloadTimeout = std::chrono::seconds(300);
constexpr auto kUnpackTimeout = std::chrono::seconds(120);

// The install log of the current or last pass; written only under setupLock().
QString& installLog() {
  static QString log;
  return log;
}

QString installed(const char* relative) { return joinPath(installedRoot(), QLatin1String(relative)); }

SetupFailure failWith(const QString& extra) { return {failureHelpText(extra)}; }

// Removes the download folder whatever way the download and unpack end.
class TemporaryDownloadFolder {
 public:
  TemporaryDownloadFolder()
      : path_(joinPath(platform::Folders::temporary(),
                       QStringLiteral("osku-xquartz-") + QUuid::createUuid().toString(QUuid::WithoutBraces))) {}
  ~TemporaryDownloadFolder() { files::removeItem(path_); }
  TemporaryDownloadFolder(const TemporaryDownloadFolder&) = delete;
  TemporaryDownloadFolder& operator=(const TemporaryDownloadFolder&) = delete;

  const QString& path() const { return path_; }

 private:
  QString path_;
};

InstallOutcome failure(const QString& message) { return {false, message}; }

// The tree takes its place whole, its server already executable, so an
// interrupted copy never leaves a display server that counts as installed.
InstallOutcome copyDisplayServerTree(const QString& tree) {
  if (auto error = files::createFolder(installed("opt"))) return failure(*error);
  files::StagingFolder::removeLeftovers(installed("opt/X11"));
  files::StagingFolder staging(installed("opt/X11"));
  if (auto error = files::copyItem(tree, staging.path())) return failure(*error);
  const QString server = joinPath(staging.path(), QStringLiteral("bin/Xquartz"));
  if (exists(server)) {
    if (auto error = files::setPermissions(server, kToolPermissions)) return failure(*error);
  }
  if (auto error = staging.commit()) return failure(*error);
  if (auto error = chmodX11Tools()) return failure(*error);
  return {};
}

SetupFailure stoppedPass() {
  installLog() += QStringLiteral("\nSetup stopped: Osku is quitting.");
  return failWith(QStringLiteral("Setup was stopped because Osku is quitting."));
}

InstallOutcome downloadDisplayServer() {
  const TemporaryDownloadFolder folder;
  if (auto error = files::createFolder(folder.path())) return failure(*error);

  installLog() += QStringLiteral("Downloading XQuartz…\n");
  const QString package = joinPath(folder.path(), QStringLiteral("XQuartz.pkg"));
  const QString unpacked = joinPath(folder.path(), QStringLiteral("expanded"));
  const QMap<QString, QString> environment{{QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")}};

  const ShellResult download =
      runShell(QStringLiteral("curl -fsSL -o ") + shellQuoted(package) + u' ' + shellQuoted(packageAddress()),
               environment, platform::Timeouts::value("setup.download", kDownloadTimeout));
  installLog() += download.output;
  if (!download.success) return failure(QStringLiteral("Download failed."));

  const ShellResult unpack =
      runShell(QStringLiteral("pkgutil --expand-full ") + shellQuoted(package) + u' ' + shellQuoted(unpacked),
               environment, platform::Timeouts::value("setup.unpack", kUnpackTimeout));
  installLog() += unpack.output;
  if (!unpack.success) return failure(QStringLiteral("Could not read the XQuartz installer package."));

  const auto tree = findX11Root(unpacked);
  if (!tree) return failure(QStringLiteral("XQuartz package did not contain a display server."));
  return copyDisplayServerTree(*tree);
}

}  // namespace

SetupLock& setupLock() {
  static SetupLock lock;
  return lock;
}

QString packageAddress() {
  return QStringLiteral("https://") + platform::Deployment::current().packageDownloadHost +
         QStringLiteral("/XQuartz/XQuartz/releases/download/XQuartz-2.8.5/XQuartz-2.8.5.pkg");
}

SetupResult performSetup() {
  const std::lock_guard hold(setupLock());
  installLog().clear();
  // Stopped while it waited for the lock: it may not even hold the other
  // processes' part of it.
  if (setupPassesStopped()) return stoppedPass();

  if (!isBundledInApp()) {
    return failWith(
        QStringLiteral("This build does not include connection tools yet. Rebuild the app after bundling (see below)."));
  }

  if (!isBundledInstalled()) {
    if (const auto error = installFromBundle()) {
      installLog() += u'\n' + error->description();
      return failWith(error->description());
    }
  }
  if (setupPassesStopped()) return stoppedPass();

  if (!hasBundledX11()) {
    installLog() += QStringLiteral("Downloading display server (XQuartz) into Osku…\n");
    const InstallOutcome outcome = installBundledX11IfNeeded();
    if (!outcome.success) {
      installLog() += outcome.message + u'\n';
      return failWith(QStringLiteral("Could not install the display server inside Osku."));
    }
    installLog() += QStringLiteral("Display server ready.\n");
  }
  if (setupPassesStopped()) return stoppedPass();

  platform::UserDefaults::setString(QLatin1String(kRuntimeModeKey), rawValue(Mode::bundled));

  if (startXServer()) return SetupSuccess{activeMode()};

  installLog() += QStringLiteral("\nBundled display server did not start.");
  return failWith(QStringLiteral(
      "Connection tools are installed, but the display did not start. Quit Osku completely, reopen it, and run "
      "Setup again."));
}

std::optional<InstallError> installFromBundle() {
  const auto resourceRoot = bundledRoot();
  if (!resourceRoot || !isBundledInApp()) return InstallError::missingBundledRuntime();

  // The runtime is prepared beside the installed root and replaces it in one
  // step once complete: whatever interrupts the copy, the installed root is
  // the old one or the new one, never half of one that counts as installed.
  const QString root = installedRoot();
  if (auto error = files::createFolder(QFileInfo(root).path())) return InstallError::fileSystem(*error);
  files::StagingFolder::removeLeftovers(root);
  files::StagingFolder staging(root);
  const auto staged = [&staging](const char* relative) { return joinPath(staging.path(), QLatin1String(relative)); };

  if (auto error = files::copyItem(*resourceRoot, staging.path())) return InstallError::fileSystem(*error);
  if (auto error = files::createFolder(staged("tmp/.X11-unix"))) return InstallError::fileSystem(*error);
  for (const char* tool : {"bin/xfreerdp", "bin/xhost", "opt/X11/bin/Xquartz"}) {
    if (!exists(staged(tool))) continue;
    if (auto error = files::setPermissions(staged(tool), kToolPermissions)) return InstallError::fileSystem(*error);
  }
  if (auto error = staging.commit()) return InstallError::fileSystem(*error);
  return std::nullopt;
}

InstallOutcome installBundledX11IfNeeded() {
  // The download writes the install log, which only a holder of the lock may touch.
  const std::lock_guard hold(setupLock());
  if (hasBundledX11()) return {};
  // A folder without a runnable server is left alone rather than replaced:
  // it was put there by someone, and only a fresh install replaces it.
  if (exists(installed("opt/X11"))) return failure(QStringLiteral("X11 folder is incomplete."));

  const auto resourceRoot = bundledRoot();
  if (resourceRoot && exists(joinPath(*resourceRoot, QStringLiteral("opt/X11")))) {
    return copyDisplayServerTree(joinPath(*resourceRoot, QStringLiteral("opt/X11")));
  }
  return downloadDisplayServer();
}

files::FileError chmodX11Tools() {
  for (const char* tool : {"opt/X11/bin/Xquartz", "bin/xhost"}) {
    if (!exists(installed(tool))) continue;
    if (auto error = files::setPermissions(installed(tool), kToolPermissions)) return error;
  }
  if (exists(installed("opt/X11/bin/xhost")) && !exists(installed("bin/xhost"))) {
    if (auto error = files::copyItem(installed("opt/X11/bin/xhost"), installed("bin/xhost"))) return error;
    if (auto error = files::setPermissions(installed("bin/xhost"), kToolPermissions)) return error;
  }
  return std::nullopt;
}

// The script's place depends on how Osku was laid out (a clone, a bundle, an
// install without the script), so it is looked for rather than assumed.
QString repoRootHint() {
  const QString resources = platform::Folders::resources();
  if (!resources.isEmpty()) {
    QDir folder(QDir::cleanPath(resources));
    while (folder.cdUp()) {
      if (QFileInfo(folder.filePath(QStringLiteral("Extras/bundle_runtime.sh"))).isFile()) return folder.path();
    }
  }
  return platform::Deployment::current().setupFallbackFolder;
}

QString failureHelpText(const QString& extra) {
  QString text;
  if (!extra.isEmpty()) text += extra + QStringLiteral("\n\n");
  text += QStringLiteral(
      "Osku keeps FreeRDP and the display server inside the app — nothing is installed with Homebrew or admin "
      "rights.\n\nIf you are building in Xcode, run once on your Mac:\n");
  text += QStringLiteral("  bash \"") + repoRootHint() + QStringLiteral("/Extras/bundle_runtime.sh\"\n");
  text += QStringLiteral("  (creates OskuRuntime/ next to the Xcode project)\n\n");
  text += QStringLiteral("Then: Product → Clean Build Folder, ⌘B, ⌘R.");
  const std::lock_guard hold(setupLock());
  const QString details = installLog().trimmed();
  if (!details.isEmpty()) text += QStringLiteral("\n\nDetails:\n") + details;
  return text;
}

}  // namespace OskuBundledRuntime

#include "platform/FileTests.h"
#include "platform/HostFacts.h"
#include "platform/Timeouts.h"
#include "platform/UserDefaults.h"
#include "runtime/DisplaySocketState.h"
#include "runtime/RuntimeSetup.h"
#include "runtime/RuntimeSetupSteps.h"
#include "runtime/SocketWait.h"

#include <QFile>
#include <QProcess>

using platform::joinPath;

namespace OskuBundledRuntime {

namespace {

constexpr auto kBundledSocketWait = std::chrono::seconds(12);
constexpr auto kSystemSocketWait = std::chrono::seconds(15);

// The last display server started from the installed runtime. Only its id is
// kept: the server is started detached, so no object owns it and nothing stops
// it when this process ends; a later start simply replaces the id. Written
// under setupLock().
std::optional<qint64>& xServerProcess() {
  static std::optional<qint64> process;
  return process;
}

void storeMode(Mode mode) {
  platform::UserDefaults::setString(QLatin1String(kRuntimeModeKey), rawValue(mode));
}

std::optional<qint64> startDetached(QProcess& process) {
  qint64 processId = 0;
  if (!process.startDetached(&processId)) return std::nullopt;
  return processId;
}

}  // namespace

bool startXServer() {
  const std::lock_guard hold(setupLock());
  return activeMode() == Mode::system ? startSystemXQuartz() : startBundledXServer();
}

bool startBundledXServer() {
  const std::lock_guard hold(setupLock());
  if (!isBundledInstalled()) return false;
  if (!hasBundledX11()) {
    storeMode(Mode::system);
    return startSystemXQuartz();
  }
  switch (displaySocketState(unixSocketPath(), kBundledDisplayNumber, xauthorityPath())) {
    case DisplaySocketState::foreign:
      // No fallback either: the display is taken, and what takes it is not ours.
      return false;
    case DisplaySocketState::running:
      return true;
    case DisplaySocketState::replaceable:
      QFile::remove(unixSocketPath());
      break;
    case DisplaySocketState::absent:
      break;
  }

  QProcess server;
  server.setProgram(joinPath(installedRoot(), QStringLiteral("opt/X11/bin/Xquartz")));
  server.setArguments({QStringLiteral(":") + QString::number(kBundledDisplayNumber)});
  server.setProcessEnvironment(runtimeEnvironment());
  server.setStandardInputFile(QProcess::nullDevice());
  server.setStandardOutputFile(QProcess::nullDevice());
  server.setStandardErrorFile(QProcess::nullDevice());
  if (const auto processId = startDetached(server)) {
    xServerProcess() = processId;
    if (waitForSocket(unixSocketPath(), platform::Timeouts::value("setup.bundledDisplaySocket", kBundledSocketWait))) {
      return true;
    }
  }

  if (hasSystemXQuartz()) {
    storeMode(Mode::system);
    return startSystemXQuartz();
  }
  return false;
}

bool startSystemXQuartz() {
  const std::lock_guard hold(setupLock());
  if (platform::exists(unixSocketPath())) return true;

  const platform::HostFacts facts = platform::HostFacts::active();
  QProcess launcher;
  launcher.setProgram(facts.systemDisplayServerProgram);
  launcher.setArguments(facts.systemDisplayServerArguments);
  if (facts.waitForSystemDisplayServerStart) {
    // The launcher hands the start to the desktop and returns; its failure to
    // start shows as the missing socket below.
    launcher.setProcessChannelMode(QProcess::ForwardedChannels);
    launcher.start();
    if (launcher.waitForStarted(-1)) launcher.waitForFinished(-1);
  } else {
    // The server itself: it runs as a window of the user's desktop, for as
    // long as the desktop session lasts.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString hostDisplay = qEnvironmentVariable("OSKU_HOST_DISPLAY");
    if (hostDisplay.isEmpty()) {
      environment.remove(QStringLiteral("DISPLAY"));
    } else {
      environment.insert(QStringLiteral("DISPLAY"), hostDisplay);
    }
    launcher.setProcessEnvironment(environment);
    launcher.setStandardInputFile(QProcess::nullDevice());
    startDetached(launcher);
  }
  return waitForSocket(unixSocketPath(), platform::Timeouts::value("setup.systemDisplaySocket", kSystemSocketWait));
}

std::optional<qint64> xServerProcessId() {
  const std::lock_guard hold(setupLock());
  return xServerProcess();
}

}  // namespace OskuBundledRuntime

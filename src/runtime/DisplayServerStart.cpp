#include "platform/FileTests.h"
#include "platform/HostFacts.h"
#include "platform/Timeouts.h"
#include "platform/UserDefaults.h"
#include "runtime/DisplayOwnership.h"
#include "runtime/RuntimeSetup.h"
#include "runtime/RuntimeSetupSteps.h"
#include "runtime/SocketWait.h"
#include "runtime/ToolRun.h"

#include <QProcess>

using platform::joinPath;

namespace OskuBundledRuntime {

namespace {

constexpr auto kBundledSocketWait = std::chrono::seconds(12);
constexpr auto kSystemSocketWait = std::chrono::seconds(15);
constexpr auto kDisplayCheckWait = std::chrono::seconds(10);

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

// Whether the session's display takes the tools: the runtime's xhost, with the
// tools' own environment, can read the display's access list.
bool sessionDisplayOpens() {
  const QProcessEnvironment environment = runtimeEnvironment();
  const std::optional<QString> xhost = resolvedXhostPath();
  if (!environment.contains(QStringLiteral("DISPLAY")) || !xhost) return false;
  return runToolToEnd(*xhost, {}, environment, kDisplayCheckWait).has_value();
}

enum class OwnServerStart { running, taken, didNotComeUp };

// Serves display 10 with the runtime's own server, or finds it served by one
// this user started earlier with the runtime's cookie.
OwnServerStart startOwnServer(const SessionDisplay& session) {
  switch (displayNumberState(kBundledDisplayNumber, session.authority)) {
    case DisplayNumberState::ours:
      return OwnServerStart::running;
    case DisplayNumberState::taken:
      return OwnServerStart::taken;
    case DisplayNumberState::free:
      break;
  }

  QProcess server;
  server.setProgram(joinPath(installedRoot(), QStringLiteral("opt/X11/bin/Xquartz")));
  server.setArguments({session.name});
  server.setProcessEnvironment(runtimeEnvironment());
  server.setStandardInputFile(QProcess::nullDevice());
  server.setStandardOutputFile(QProcess::nullDevice());
  server.setStandardErrorFile(QProcess::nullDevice());
  const std::optional<qint64> processId = startDetached(server);
  if (!processId) return OwnServerStart::didNotComeUp;
  xServerProcess() = processId;
  const QString socketFile = displayNames(kBundledDisplayNumber).socketFile;
  if (!waitForSocket(socketFile, platform::Timeouts::value("setup.bundledDisplaySocket", kBundledSocketWait))) {
    return OwnServerStart::didNotComeUp;
  }
  // The display may have been taken between the check and the start; then
  // what answers is not the server just started.
  return serverHoldsDisplay(kBundledDisplayNumber, *processId) ? OwnServerStart::running : OwnServerStart::taken;
}

}  // namespace

bool startXServer() {
  const std::lock_guard hold(setupLock());
  return activeMode() == Mode::system ? startSystemXQuartz() : startBundledXServer();
}

bool startBundledXServer() {
  const std::lock_guard hold(setupLock());
  if (!isBundledInstalled()) return false;
  // Earlier versions served display 10 on a local desktop through a link of
  // the user's to the desktop's socket; that link, and whatever an ended
  // server of the user's left there, goes.
  removeLeftoversOfOurs(kBundledDisplayNumber);
  if (!hasBundledX11()) {
    storeMode(Mode::system);
    return startSystemXQuartz();
  }
  const SessionDisplay session = sessionDisplay();
  if (session.kind == SessionDisplay::Kind::desktop) return sessionDisplayOpens();

  switch (startOwnServer(session)) {
    case OwnServerStart::running:
      return true;
    case OwnServerStart::taken:
      // No fallback either: the display is another's, and nothing goes near it.
      return false;
    case OwnServerStart::didNotComeUp:
      break;
  }
  if (hasSystemXQuartz()) {
    storeMode(Mode::system);
    return startSystemXQuartz();
  }
  return false;
}

bool startSystemXQuartz() {
  const std::lock_guard hold(setupLock());
  const platform::HostFacts facts = platform::HostFacts::active();
  // Nothing to start: the system's display is the desktop's own.
  if (facts.systemDisplayServerProgram.isEmpty()) return sessionDisplayOpens();

  if (platform::exists(unixSocketPath())) return true;
  // The launcher hands the start to the desktop and returns; its failure to
  // start shows as the missing socket below.
  QProcess launcher;
  launcher.setProgram(facts.systemDisplayServerProgram);
  launcher.setArguments(facts.systemDisplayServerArguments);
  launcher.setProcessChannelMode(QProcess::ForwardedChannels);
  launcher.start();
  if (launcher.waitForStarted(-1)) launcher.waitForFinished(-1);
  return waitForSocket(unixSocketPath(), platform::Timeouts::value("setup.systemDisplaySocket", kSystemSocketWait));
}

std::optional<qint64> xServerProcessId() {
  const std::lock_guard hold(setupLock());
  return xServerProcess();
}

}  // namespace OskuBundledRuntime

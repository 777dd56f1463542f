#include "platform/files/FileTests.h"
#include "platform/process/DetachedProcess.h"
#include "platform/settings/UserDefaults.h"
#include "platform/system/HostFacts.h"
#include "platform/time/Timeouts.h"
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
// How long a server of ours that does not hold the display has to end on
// SIGTERM before it is killed.
constexpr auto kServerStopGrace = std::chrono::seconds(2);

// The last display server started from the installed runtime. The server is
// started detached: nothing stops it when this process ends, and a later
// start simply replaces it here. Written under setupLock().
std::optional<platform::DetachedProcess>& xServerProcess() {
  static std::optional<platform::DetachedProcess> process;
  return process;
}

void storeMode(Mode mode) {
  platform::UserDefaults::setString(QLatin1String(kRuntimeModeKey), rawValue(mode));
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

// A server of ours that does not hold display 10 (one that has not come up
// in time, or one that another user beat to a name of the display) would keep
// the lock file and whatever names it got, and every later start would find
// the display taken. It goes with what it started, and with what it leaves.
void stopOwnServer() {
  xServerProcess()->stopWithItsGroup(kServerStopGrace);
  xServerProcess().reset();
  removeLeftoversOfOurs(kBundledDisplayNumber);
}

// The switch to the system mode, which draws on the desktop's own display. It
// is kept only when that display opens: otherwise the mode stays bundled, and
// the next start tries display 10 again.
bool switchToSystemMode() {
  if (!systemModeHasADisplay()) return false;
  storeMode(Mode::system);
  if (startSystemXQuartz()) return true;
  storeMode(Mode::bundled);
  return false;
}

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
  xServerProcess() = platform::DetachedProcess::start(server);
  if (!xServerProcess()) return OwnServerStart::didNotComeUp;
  const QString socketFile = displayNames(kBundledDisplayNumber).socketFile;
  // The display may have been taken between the check and the start; then
  // what answers is not the server just started.
  const OwnServerStart outcome =
      !waitForSocket(socketFile, platform::Timeouts::value("setup.bundledDisplaySocket", kBundledSocketWait))
          ? OwnServerStart::didNotComeUp
      : serverHoldsDisplay(kBundledDisplayNumber, xServerProcess()->id()) ? OwnServerStart::running
                                                                          : OwnServerStart::taken;
  if (outcome != OwnServerStart::running) stopOwnServer();
  return outcome;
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
  if (!hasBundledX11()) return switchToSystemMode();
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
  return hasSystemXQuartz() && switchToSystemMode();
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
  if (!xServerProcess()) return std::nullopt;
  return xServerProcess()->id();
}

}  // namespace OskuBundledRuntime

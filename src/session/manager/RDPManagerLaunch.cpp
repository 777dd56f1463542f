// Launch: readiness, input checks, remembered settings, the launch overlay and
// the FreeRDP argument list.
#include "session/manager/RDPManager.h"

#include "platform/images/GifFrameTimes.h"
#include "platform/settings/Deployment.h"
#include "platform/settings/UserDefaults.h"
#include "platform/threading/MainThread.h"
#include "runtime/OskuBundledRuntime.h"
#include "runtime/RuntimeSetup.h"
#include "session/client/FreeRDPArguments.h"
#include "session/client/FreeRDPPasswordInput.h"
#include "session/manager/SessionToolbar.h"

#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <variant>

namespace {

// Keeps the timer arithmetic in range whatever frame times a damaged animation claims.
constexpr double kLongestOverlaySeconds = 24.0 * 3600.0;

}  // namespace

QString RDPManager::resolvedServerIP() const {
  if (selectedServer().name == ServerEntry::kCustomName) {
    return customIP().isEmpty() ? QStringLiteral("<custom-server>") : customIP();
  }
  return selectedServer().ip.isEmpty() ? QStringLiteral("<server>") : selectedServer().ip;
}

void RDPManager::launch() {
  // A second client beside a running one would be orphaned: nothing could
  // end it. The launcher offers no Launch meanwhile; this holds for every caller.
  if (hasClient()) {
    if (isConnecting() || isConnected()) {
      logger.info(QStringLiteral("Launch ignored: a session client is starting or running"));
      return;
    }
    // The session has been ended and its client is still on its way out: the
    // press is taken, and the session starts once that client has gone.
    if (!launchWaitsForClientEnd) logger.info(QStringLiteral("Launch waits for the ended session's client to exit"));
    launchWaitsForClientEnd = true;
    isConnecting = true;
    statusText = QStringLiteral("Connecting to ") + selectedServer().name + QStringLiteral("...");
    return;
  }
  if (setupPassForLaunch) {
    logger.info(QStringLiteral("Launch waits for the setup pass, which launches when it is done"));
    return;
  }
  launchWaitsForClientEnd = false;
  isManualDisconnect = false;
  // The client that runs is always the one of the active mode.
  freerdpPath = OskuBundledRuntime::resolvedFreeRDPPath();

  if (!OskuBundledRuntime::isReady()) {
    setUpThenLaunch();
    return;
  }
  launchWithReadyTools();
}

void RDPManager::setUpThenLaunch() {
  // A pass can wait for minutes (for another Osku's pass, for downloads), so
  // it runs on a pool thread and the window goes on answering. It keeps no
  // session alive: quitting stops it.
  setupPassForLaunch = true;
  const QString statusBefore = statusText();
  statusText = kSetupInProgress;
  // The job holds the manager weakly: the manager's last reference goes with
  // its window, on the GUI thread, never on the pool thread.
  QThreadPool::globalInstance()->start([weak = weak_from_this(), statusBefore] {
    const OskuBundledRuntime::SetupResult result = OskuBundledRuntime::performSetup();
    platform::runOnMainThread([weak, statusBefore, result] {
      const std::shared_ptr<RDPManager> self = weak.lock();
      if (!self) return;  // its window has closed: the pass launches nothing
      self->setupPassForLaunch = false;
      if (self->statusText() == kSetupInProgress) self->statusText = statusBefore;
      if (std::holds_alternative<OskuBundledRuntime::SetupFailure>(result)) {
        // The setup wizard runs the setup again and shows its own failure text.
        self->needsConnectionSetup = true;
        return;
      }
      self->freerdpPath = OskuBundledRuntime::resolvedFreeRDPPath();
      platform::UserDefaults::setBool(QStringLiteral("osku_setup_complete"), true);
      self->launchWithReadyTools();
    });
  });
}

void RDPManager::launchWithReadyTools() {
  // Not trimmed on purpose: what the user typed is what the client receives.
  if (username().isEmpty()) {
    showError(QStringLiteral("Missing Username"), QStringLiteral("Please enter a username."));
    return;
  }
  if (password().isEmpty()) {
    showError(QStringLiteral("Missing Password"), QStringLiteral("Please enter a password."));
    return;
  }
  if (!FreeRDPPasswordInput::fitsTheClient(password())) {
    showError(QStringLiteral("Invalid Password"),
              QStringLiteral("The connection client cannot take this password. Please enter a password on one "
                             "line, at most %1 bytes long.")
                  .arg(FreeRDPPasswordInput::kLongestPasswordBytes));
    return;
  }
  const QString address = resolvedServerIP();
  if (address == QLatin1String("<custom-server>") || address == QLatin1String("<server>")) {
    showError(QStringLiteral("Missing Server"), QStringLiteral("Please select a server or enter a custom IP."));
    return;
  }
  const platform::Deployment& deployment = platform::Deployment::current();
  const bool isCustom = selectedServer().name == ServerEntry::kCustomName;
  if ((isCustom && !isValidServerAddress(address)) || holdsControlCharacters(address)) {
    showError(QStringLiteral("Invalid Server Address"),
              QStringLiteral("Please enter a valid IPv4 address, IPv6 address, or hostname (e.g. ") +
                  deployment.exampleAddress + QStringLiteral(" or ") + deployment.exampleHostName +
                  QStringLiteral(")."));
    return;
  }
  if (!isValidFreeRDPPath(freerdpPath())) {
    showError(QStringLiteral("Connection Error"),
              QStringLiteral("Could not locate the connection client. Please reinstall Osku from ") +
                  deployment.makerDomain + u'.');
    return;
  }

  if (rememberUsername()) platform::UserDefaults::setString(kUsername, username());
  savePasswordNow();
  platform::UserDefaults::setString(kLastServer, selectedServer().name);

  isConnecting = true;
  statusText = QStringLiteral("Connecting to ") + selectedServer().name + QStringLiteral("...");
  beginLaunchOverlay();

  FreeRDPArguments::SessionInputs inputs;
  inputs.address = address;
  inputs.port = selectedServer().port;
  inputs.username = username();
  inputs.resolution = resolution();
  inputs.enableSound = enableSound();
  launchPassword = password();
  pendingClientStart = QUuid::createUuid();
  runXFreeRDP(FreeRDPArguments::firstAttempt(inputs));
}

void RDPManager::launchIfWaiting() {
  if (!launchWaitsForClientEnd || hasClient()) return;
  launchWaitsForClientEnd = false;
  isConnecting = false;  // launch() takes it from here
  launch();
}

bool RDPManager::hasClient() const {
  if (pendingClientStart) return true;
  const auto clients = findChildren<QProcess*>(kClientObjectName, Qt::FindDirectChildrenOnly);
  return std::any_of(clients.begin(), clients.end(), [](const QProcess* client) {
    return client->state() != QProcess::NotRunning || !client->property(kClientEndHandled).toBool();
  });
}

void RDPManager::beginLaunchOverlay() {
  const QUuid token = QUuid::createUuid();
  launchOverlayToken = token;
  showLaunchOverlay = true;

  // One pass of the animation.
  double seconds = platform::animationDuration(launchGifName, QStringLiteral("gif"), 5.0);
  if (!(seconds >= 0.0)) seconds = 0.0;
  const int delayMs = static_cast<int>(std::lround(std::min(seconds, kLongestOverlaySeconds) * 1000.0));
  std::weak_ptr<RDPManager> weak = weak_from_this();
  platform::runOnMainThreadAfter(delayMs, [weak, token] {
    auto self = weak.lock();
    // A newer overlay, the end of the session or a disconnect replaced the token.
    if (!self || self->launchOverlayToken != token) return;
    self->showLaunchOverlay = false;
    self->applyToolbarHandOver();
  });
}

void RDPManager::applyToolbarHandOver() {
  SessionToolbar* toolbar = SessionToolbar::registered();
  if (toolbar == nullptr) return;
  if (isConnected() && !showLaunchOverlay() && !isManualDisconnect && !toolbar->isShown()) {
    toolbar->show(shared_from_this());
  }
}

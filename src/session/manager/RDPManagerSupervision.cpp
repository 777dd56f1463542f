// Starting and supervising the FreeRDP client: display-server preparation,
// X11 access grants, the client process, its end, retries and classification.
#include "session/manager/RDPManager.h"

#include "platform/desktop/X11WindowList.h"
#include "platform/files/Folders.h"
#include "platform/settings/Deployment.h"
#include "platform/threading/MainThread.h"
#include "platform/time/Timeouts.h"
#include "runtime/OskuBundledRuntime.h"
#include "runtime/RuntimeSetup.h"
#include "session/client/FreeRDPArguments.h"
#include "session/client/FreeRDPErrorClassifier.h"
#include "session/client/FreeRDPPasswordInput.h"
#include "session/display/ApplicationWindowTest.h"
#include "session/display/CommandKeyBlocker.h"
#include "session/display/DisplayGrants.h"
#include "session/manager/SessionToolbar.h"

#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <memory>

using namespace std::chrono_literals;
using platform::LogArg;

namespace {

int delayMs(const char* name, std::chrono::milliseconds documented) {
  return static_cast<int>(platform::Timeouts::value(name, documented).count());
}

// The client starts this long after the display server is up.
int clientStartDelayMs() { return delayMs("session.clientStartDelay", 800ms); }
// The session window is looked up this long after each start.
int windowLookupDelayMs() { return delayMs("session.windowLookup", 1500ms); }
// A client still running this long after its start counts as connected.
int windowWaitMs() { return delayMs("session.windowWait", 4000ms); }
// A client asked to end that still runs this long after is killed.
int clientKillDelayMs() { return delayMs("session.clientKillDelay", 3000ms); }

// The session window of a client process, answered only when it is one of
// this application's own windows (the client draws its own, so in practice none).
std::optional<RDPManager::PlatformWindow> applicationWindowOfProcess(qint64 pid) {
  return platform::X11WindowList::findWindow(pid, ApplicationWindowTest::isOwnWindow);
}

SessionToolbar* toolbar() { return SessionToolbar::registered(); }

}  // namespace

void RDPManager::runXFreeRDP(const QStringList& args) {
  // Readiness and the display-server start block for seconds, so they run off
  // the GUI thread. The job and its answers hold the manager weakly, so its
  // last reference is never dropped on the worker, nor kept past its window's
  // end by an answer still queued when Osku quits.
  const std::optional<QUuid> start = pendingClientStart;
  QThreadPool::globalInstance()->start([weak = weak_from_this(), args, start] {
    if (!OskuBundledRuntime::isReady()) {
      platform::runOnMainThread([weak, start] {
        const std::shared_ptr<RDPManager> self = weak.lock();
        // Withdrawn by a disconnect: a newer attempt may be under way.
        if (!self || self->pendingClientStart != start) return;
        self->pendingClientStart.reset();
        self->isConnecting = false;
        self->showError(QStringLiteral("Setup Required"),
                        QStringLiteral("Connection tools are not ready. Open Osku Setup from the first-launch "
                                       "wizard, or rebuild the app with bundled runtime (see "
                                       "Extras/bundle_runtime.sh)."));
      });
      return;
    }
    if (!OskuBundledRuntime::startXServer()) {
      platform::runOnMainThread([weak, start] {
        const std::shared_ptr<RDPManager> self = weak.lock();
        // Withdrawn by a disconnect: a newer attempt may be under way.
        if (!self || self->pendingClientStart != start) return;
        self->pendingClientStart.reset();
        self->isConnecting = false;
        self->showError(QStringLiteral("Display Server Error"),
                        QStringLiteral("Could not start the bundled display server. Quit Osku completely and "
                                       "try again."));
      });
      return;
    }
    platform::runOnMainThreadAfter(clientStartDelayMs(), [weak, args, start] {
      const std::shared_ptr<RDPManager> self = weak.lock();
      if (!self || self->pendingClientStart != start) return;  // withdrawn by a disconnect
      self->startFreeRDPProcess(args, false, false);
    });
  });
}

void RDPManager::startFreeRDPProcess(const QStringList& args, bool didRetryCertificate, bool didRetryNLAFallback) {
  freerdpPath = OskuBundledRuntime::resolvedFreeRDPPath();

  // Grants left from an earlier attempt are taken back before these are
  // made, or the take-back would remove what the new client relies on. The
  // client starts once its grants are in; until then a disconnect withdraws it.
  displayGrants.reset();
  const QUuid start = QUuid::createUuid();
  pendingClientStart = start;
  displayGrants = std::make_unique<DisplayGrants>(
      [weak = weak_from_this(), start, args, didRetryCertificate, didRetryNLAFallback] {
        const std::shared_ptr<RDPManager> self = weak.lock();
        if (!self || self->pendingClientStart != start) return;  // withdrawn by a disconnect
        self->pendingClientStart.reset();
        self->startClient(args, didRetryCertificate, didRetryNLAFallback);
      });
}

void RDPManager::startClient(const QStringList& args, bool didRetryCertificate, bool didRetryNLAFallback) {
  QProcessEnvironment clientEnvironment = OskuBundledRuntime::runtimeEnvironment();
  clientEnvironment.insert(QStringLiteral("HOME"), platform::Folders::home());

  auto client = std::make_unique<QProcess>();
  client->setObjectName(kClientObjectName);
  client->setProgram(freerdpPath());
  client->setArguments(args);
  client->setProcessEnvironment(clientEnvironment);
  // Standard input stays a pipe: the password goes there, never into an argument.
  // Standard output is thrown away as it arrives; the error output stays on
  // its pipe, which QProcess drains into memory while the client runs.
  client->setStandardOutputFile(QProcess::nullDevice());

  std::weak_ptr<RDPManager> weak = weak_from_this();
  QPointer<QProcess> watched(client.get());
  connect(client.get(), &QProcess::finished, this,
          [weak, watched, args, didRetryCertificate, didRetryNLAFallback](int exitCode, QProcess::ExitStatus) {
            if (weak.expired() || !watched) return;
            // QProcess has read both pipes to their end by the time it reports the exit.
            const QString errorText = FreeRDPErrorClassifier::errorText(watched->readAllStandardError());
            platform::runOnMainThread([weak, watched, exitCode, errorText, args, didRetryCertificate,
                                       didRetryNLAFallback] {
              if (auto self = weak.lock()) {
                self->finishAttempt(watched, exitCode, errorText, args, didRetryCertificate, didRetryNLAFallback);
                self->launchIfWaiting();
              }
            });
          });

  client->start();
  if (!client->waitForStarted()) {
    logger.error(QStringLiteral("FreeRDP launch failed: %1"), {LogArg::priv(client->errorString())});
    // No client uses the grants.
    displayGrants.reset();
    platform::runOnMainThread(
        [this] {
          isConnecting = false;
          showError(QStringLiteral("Launch Failed"),
                    QStringLiteral("Could not start the connection. Please reinstall Osku or contact support at ") +
                        platform::Deployment::current().supportAddress() + u'.');
        },
        this);
    return;
  }

  // The client reads one line and no more; closing the pipe gives any later
  // prompt an end of input instead of a wait.
  client->write(FreeRDPPasswordInput::payload(launchPassword));
  client->closeWriteChannel();

  // From here the manager owns the client until it has exited and been replaced.
  client->setParent(this);
  QProcess* started = client.release();
  rdpProcessID = started->processId();

  // An earlier client keeps running until it exits on its own.
  releaseIfFinished(process);
  process = started;

  // Every later step of this attempt names its client: once a newer attempt
  // has replaced it, or a disconnect let it go, the step does nothing. The
  // steps hold the manager weakly (their context), so none of them keeps it
  // past its window and the application.
  const QPointer<QProcess> attempt(started);
  platform::runOnMainThreadAfter(
      windowLookupDelayMs(),
      [this, attempt] {
        if (isCurrentClient(attempt)) rdpWindow = findRDPWindow(attempt->processId());
      },
      this);
  platform::runOnMainThread(
      [this] {
        isConnecting = true;
        statusText = QStringLiteral("Launching remote session...");
      },
      this);
  platform::runOnMainThread([this, attempt] { waitForRDPWindow(attempt); }, this);
  // The toolbar is built now, while the display server is still quiet, so
  // that the connected tick only has to put it on screen.
  platform::runOnMainThread(
      [this, attempt] {
        SessionToolbar* sessionToolbar = toolbar();
        if (sessionToolbar != nullptr && isCurrentClient(attempt)) sessionToolbar->prepare(shared_from_this());
      },
      this);
}

void RDPManager::finishAttempt(const QPointer<QProcess>& exited, int status, const QString& errorText,
                               const QStringList& args, bool didRetryCertificate, bool didRetryNLAFallback) {
  if (exited) exited->setProperty(kClientEndHandled, true);
  if (exited && exited != process) exited->deleteLater();

  if (SessionToolbar* shown = toolbar()) shown->dismiss();
  displayGrants.reset();
  isConnecting = false;
  isConnected = false;
  launchOverlayToken = QUuid::createUuid();
  showLaunchOverlay = false;
  CommandKeyBlocker::shared().stop();

  if (isManualDisconnect) {
    statusText = QStringLiteral("Disconnected");
    isManualDisconnect = false;
    return;
  }
  if (status == 0 || status == 1) {
    statusText = QStringLiteral("Session ended");
    return;
  }
  if (status == 136) {
    statusText = QStringLiteral("Disconnected (code 136)");
    showError(QStringLiteral("Display Server Error"),
              QStringLiteral("The bundled display server could not open a window.\n\nQuit Osku completely and "
                             "try connecting again."));
    return;
  }
  if (!didRetryCertificate && FreeRDPErrorClassifier::callsForCertificateRetry(errorText)) {
    logger.error(QStringLiteral("Retrying connection with certificate compatibility flags"));
    isConnecting = true;
    statusText = QStringLiteral("Retrying secure connection...");
    startFreeRDPProcess(FreeRDPArguments::certificateVariant(args), true, didRetryNLAFallback);
    return;
  }
  if (!didRetryNLAFallback && FreeRDPErrorClassifier::callsForTLSRetry(errorText)) {
    logger.error(QStringLiteral("Retrying connection with TLS security fallback (NLA disabled)"));
    isConnecting = true;
    statusText = QStringLiteral("Retrying with TLS security...");
    startFreeRDPProcess(FreeRDPArguments::tlsVariant(args), didRetryCertificate, true);
    return;
  }
  logger.error(QStringLiteral("FreeRDP exited with code %1 — %2"), {LogArg::pub(status), LogArg::priv(errorText)});
  statusText = QStringLiteral("Disconnected (code ") + QString::number(status) + u')';
  const auto [title, message] =
      FreeRDPErrorClassifier::classify(errorText, platform::Deployment::current().supportAddress());
  showError(title, message);
}

void RDPManager::releaseIfFinished(QProcess* client) {
  if (client != nullptr && client->state() == QProcess::NotRunning) client->deleteLater();
}

bool RDPManager::isCurrentClient(const QPointer<QProcess>& client) const {
  return client && client == process;
}

void RDPManager::waitForRDPWindow(const QPointer<QProcess>& attempt) {
  // The wait ends at its first tick whatever it finds, so one delayed check
  // is the whole timer.
  platform::runOnMainThreadAfter(
      windowWaitMs(),
      [this, attempt] {
        if (!isCurrentClient(attempt) || attempt->state() == QProcess::NotRunning) return;
        isConnected = true;
        statusText = QStringLiteral("Connected to ") + selectedServer().name + QStringLiteral(" as ") + username();
        CommandKeyBlocker::shared().start();
        isConnecting = false;
        applyToolbarHandOver();
      },
      this);
}

void RDPManager::disconnect() {
  isManualDisconnect = true;
  // Without a running client, whose end takes them back, nothing needs the
  // grants any more, nor those still being made for a client not yet started.
  if (!process || process->state() == QProcess::NotRunning) displayGrants.reset();
  if (process) {
    if (process->state() == QProcess::NotRunning) {
      process->deleteLater();
    } else {
      // Its exit step reports "Disconnected" and releases it.
      endClient(*process);
    }
  }
  process = nullptr;
  pendingClientStart.reset();
  launchWaitsForClientEnd = false;
  launchOverlayToken = QUuid::createUuid();

  platform::runOnMainThread([weak = weak_from_this()] {
    if (auto self = weak.lock()) {
      self->isConnected = false;
      self->isConnecting = false;
      self->showLaunchOverlay = false;
      self->statusText = QStringLiteral("Disconnected");
    }
    CommandKeyBlocker::shared().stop();
    if (SessionToolbar* shown = toolbar()) shown->dismiss();
  });
}

void RDPManager::endClient(QProcess& client) {
  logger.info(QStringLiteral("Asked the session client to end (SIGTERM)"));
  client.terminate();
  // A client that ignores the request would hold a waiting launch, and the
  // quit that waits for the session's end, for as long as it pleased. The
  // timer goes with the client, and the client is this manager's child.
  const int graceMs = clientKillDelayMs();
  QTimer::singleShot(graceMs, &client, [this, &client, graceMs] {
    if (client.state() == QProcess::NotRunning) return;
    logger.info(QStringLiteral("The session client did not end within %1 ms of SIGTERM; sent SIGKILL"),
                {LogArg::pub(graceMs)});
    client.kill();
  });
}

bool RDPManager::hasSessionInFlight() const {
  if (isConnecting() || isConnected()) return true;
  // A client the manager let go of (replaced, or ended by disconnect()) may
  // still be on its way out; it is the manager's child until it has exited.
  const QList<QProcess*> clients = findChildren<QProcess*>(Qt::FindDirectChildrenOnly);
  return std::any_of(clients.cbegin(), clients.cend(),
                     [](const QProcess* client) { return client->state() != QProcess::NotRunning; });
}

std::optional<RDPManager::PlatformWindow> RDPManager::findRDPWindow(qint64 pid) const {
  return applicationWindowOfProcess(pid);
}

std::pair<QString, QString> RDPManager::classifyFreeRDPError(const QString& errorText) {
  return FreeRDPErrorClassifier::classify(errorText, platform::Deployment::current().supportAddress());
}

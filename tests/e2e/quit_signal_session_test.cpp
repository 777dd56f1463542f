// Osku's own run (the one main() makes) with a session of a stand-in client:
// SIGTERM, SIGINT or SIGHUP ends the session as End Session does (SIGTERM to
// the client, SIGKILL when it still runs 3 s later). The run then ends with
// status 0 within that bound, no client is left, and the session manager has
// been destroyed, on the GUI thread.
//
// Printed, not asserted: the time from the signal to the end of the run, and
// the GUI thread's longest stall meanwhile.
#include "platform/process/QuitSignals.h"
#include "session/manager/RDPManager.h"
#include "support/GuiThreadWatch.h"
#include "support/MainWindowReady.h"
#include "support/TestEnvironment.h"
#include "support/launch/SessionHarness.h"
#include "ui/app/ContentView.h"
#include "ui/app/OskuRun.h"
#include "ui/app/OwnWindows.h"
#include "ui/toolbar/RDPToolbarPanel.h"
#include "ui/toolbar/RDPToolbarWindowController.h"
#include "ui/toolbar/SessionToolbarBridge.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <optional>
#include <ostream>
#include <thread>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using testsupport::FakeClientAttempt;
using testsupport::waitUntil;

// The documented grace period between SIGTERM and SIGKILL, and room for a loaded machine.
constexpr qint64 kQuitBoundMs = 3000 + 2000;

struct Case {
  const char* name;
  int signalNumber;
  FakeClientAttempt client;
};

void PrintTo(const Case& ending, std::ostream* out) { *out << ending.name; }

ContentView* shownMainWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* window = qobject_cast<ContentView*>(widget);
    if (window != nullptr && window->isVisible()) return window;
  }
  return nullptr;
}

bool toolbarShown() {
  const RDPToolbarWindowController* shown = RDPToolbarWindowController::shared();
  return shown != nullptr && shown->window() != nullptr && shown->window()->isVisible();
}

class QuitSignalDuringSession : public ::testing::TestWithParam<Case> {};

TEST_P(QuitSignalDuringSession, EndsTheClientWithinItsGracePeriodThenOskuAndItsManager) {
  testsupport::SessionHarness session;  // shortened session waits; the client's grace period stays 3 s
  SessionToolbarBridge::registerWithSession();  // the real toolbar, as main() registers it
  ui::registerOwnWindowTest();
  session.runtime.setAttempt(1, GetParam().client);

  std::weak_ptr<RDPManager> manager;
  std::optional<qint64> client;
  bool destroyed = false;
  bool destroyedOnGuiThread = false;
  bool signalled = false;
  std::optional<testsupport::GuiThreadWatch> watch;
  QElapsedTimer sinceSignal;

  // Runs inside the run's event loop: a session, then the signal.
  QTimer::singleShot(0, [&] {
    const auto signalOsku = [&] {
      watch.emplace();
      sinceSignal.start();
      signalled = ::kill(::getpid(), GetParam().signalNumber) == 0;
    };
    ContentView* window = shownMainWindow();
    if (window == nullptr || !testsupport::waitUntilReady(*window)) {
      ADD_FAILURE() << "no main window";
      return signalOsku();
    }
    manager = window->rdpManager();
    QObject::connect(window->rdpManager().get(), &QObject::destroyed, [&] {
      destroyed = true;
      destroyedOnGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    RDPManager& m = *window->rdpManager();
    m.username = testsupport::SessionHarness::kUser;
    m.password = testsupport::SessionHarness::kPassword;
    m.selectedServer = ServerEntry::custom();
    m.customIP = QStringLiteral("127.0.0.1");
    m.launch();
    if (!waitUntil(toolbarShown, 20s)) ADD_FAILURE() << "the session did not connect";
    client = session.runtime.processIdOf(1);
    signalOsku();
  });
  const platform::QuitSignals quitSignals;
  const int status = runOsku(quitSignals);
  const qint64 quitMs = sinceSignal.elapsed();
  std::printf("%s: Osku's run ended %lld ms after the signal; longest GUI-thread stall %.1f ms (busy %.1f ms)\n",
              GetParam().name, static_cast<long long>(quitMs), watch ? watch->longestWallGapMs() : 0.0,
              watch ? watch->longestBusyGapMs() : 0.0);

  ASSERT_TRUE(signalled);
  ASSERT_TRUE(client.has_value());
  const bool clientEnded = !testsupport::processIsAlive(*client);
  EXPECT_TRUE(clientEnded) << "the client was left running";
  EXPECT_LT(quitMs, kQuitBoundMs);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(RDPToolbarWindowController::shared(), nullptr) << "the toolbar went with the session";
  EXPECT_TRUE(manager.expired()) << "the manager outlived the run";
  EXPECT_TRUE(destroyed);
  EXPECT_TRUE(destroyedOnGuiThread);

  // What a failed case left behind does not reach the next one.
  if (!clientEnded) ::kill(static_cast<pid_t>(*client), SIGKILL);
  RDPToolbarWindowController::dismiss();
  waitUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return manager.expired();
  }, 5s);
}

INSTANTIATE_TEST_SUITE_P(
    SignalsAndClients, QuitSignalDuringSession,
    ::testing::Values(Case{"SIGTERM_client_writes_nothing", SIGTERM, FakeClientAttempt::running()},
                      Case{"SIGINT_client_writes_nothing", SIGINT, FakeClientAttempt::running()},
                      Case{"SIGHUP_client_writes_nothing", SIGHUP, FakeClientAttempt::running()},
                      Case{"SIGTERM_client_ignores_sigterm", SIGTERM, FakeClientAttempt::closingSlowly(30000)},
                      Case{"SIGINT_client_ignores_sigterm", SIGINT, FakeClientAttempt::closingSlowly(30000)},
                      Case{"SIGHUP_client_ignores_sigterm", SIGHUP, FakeClientAttempt::closingSlowly(30000)}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The quit cleans up once the event loop has ended: the windows go, then
// work still on Qt's pool (a grant take-back, say) is waited for. A second
// signal in the middle of that is absorbed: the work runs to its end and
// Osku still ends with status 0.
TEST(QuitSignalDuringCleanUp, ASecondSignalLetsTheCleanUpFinish) {
  testsupport::SessionHarness session;
  SessionToolbarBridge::registerWithSession();
  ui::registerOwnWindowTest();

  std::atomic<bool> windowGone = false;
  std::atomic<bool> signalledHalfway = false;
  std::atomic<bool> cleanUpDone = false;
  QTimer::singleShot(0, [&] {
    ContentView* window = shownMainWindow();
    if (window == nullptr) {
      ADD_FAILURE() << "no main window";
    } else {
      // Kept until the window group goes, after the event loop, as a
      // session's manager is: the quit closes windows, but this one stays.
      window->setAttribute(Qt::WA_DeleteOnClose, false);
      QObject::connect(window, &QObject::destroyed, [&] { windowGone = true; });
    }
    // Pooled clean-up, signalled halfway: raised on its own thread, the
    // signal is handled (or ends the process) before raise() returns.
    QThreadPool::globalInstance()->start([&] {
      const auto waitingSince = std::chrono::steady_clock::now();
      while (!windowGone && std::chrono::steady_clock::now() - waitingSince < 60s) std::this_thread::sleep_for(1ms);
      signalledHalfway = windowGone && ::raise(SIGTERM) == 0;
      cleanUpDone = true;
    });
    ::kill(::getpid(), SIGTERM);
  });
  const platform::QuitSignals quitSignals;
  const int status = runOsku(quitSignals);

  EXPECT_EQ(status, 0);
  EXPECT_TRUE(signalledHalfway) << "the window did not go";
  EXPECT_TRUE(cleanUpDone);
}

}  // namespace

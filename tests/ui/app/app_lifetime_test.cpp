// When Osku ends: closing the last main window ends nothing in flight. A
// running session keeps Osku (and its manager) alive until it ends, a
// download runs on to its alerts, and only then does Osku quit; a setup pass
// keeps nothing alive: it is stopped, with its child processes.
#include "platform/desktop/Desktop.h"
#include "platform/files/Folders.h"
#include "platform/settings/Deployment.h"
#include "platform/time/Timeouts.h"
#include "runtime/OskuBundledRuntime.h"
#include "runtime/SetupStop.h"
#include "session/manager/RDPManager.h"
#include "session/manager/SessionToolbar.h"
#include "support/DownloadServer.h"
#include "support/FakeDownloadTools.h"
#include "support/MainWindowReady.h"
#include "support/RuntimeSetupFixture.h"
#include "support/ServerListFixture.h"
#include "support/TestEnvironment.h"
#include "support/launch/SessionHarness.h"
#include "ui/app/AlertPresenter.h"
#include "ui/app/ContentView.h"
#include "ui/app/OskuApp.h"
#include "ui/setup/SetupWizardSheet.h"
#include "ui/toolbar/RDPToolbarPanel.h"
#include "ui/toolbar/RDPToolbarView.h"
#include "ui/toolbar/RDPToolbarWindowController.h"
#include "ui/toolbar/SessionToolbarBridge.h"
#include "ui/toolbar/ToolbarButton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>

namespace {

using namespace std::chrono_literals;
using testsupport::waitUntil;

const QString kImagePath = QStringLiteral("/XQuartz/XQuartz/releases/latest/download/XQuartz.dmg");

void runDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// A shown alert box that belongs to no window.
QMessageBox* parentlessAlert() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    if (box != nullptr && box->isVisible() && box->parentWidget() == nullptr) return box;
  }
  return nullptr;
}

class AppLifetime : public ::testing::Test {
 protected:
  void TearDown() override {
    OskuBundledRuntime::resumeSetupPassesForTests();
    runDeferredDeletes();
  }

  // The application with its quit recorded instead of done.
  std::unique_ptr<OskuApp> makeApp() {
    return std::make_unique<OskuApp>([this] { ++quits; });
  }
  static ContentView& openReadyWindow(OskuApp& app) {
    ContentView* window = app.openWindow();
    EXPECT_TRUE(testsupport::waitUntilReady(*window));
    return *window;
  }
  static bool closeAndWaitUntilGone(ContentView& window) {
    QPointer<ContentView> closing(&window);
    closing->close();
    return waitUntil([&] {
      runDeferredDeletes();
      return closing.isNull();
    });
  }

  int quits = 0;
};

TEST_F(AppLifetime, WithNothingInFlightTheLastWindowClosedQuits) {
  testsupport::SessionHarness session;
  auto app = makeApp();
  ContentView& first = openReadyWindow(*app);
  ContentView& second = openReadyWindow(*app);

  ASSERT_TRUE(closeAndWaitUntilGone(first));
  testsupport::pumpEvents(200ms);
  EXPECT_EQ(quits, 0) << "another window is still open";

  ASSERT_TRUE(closeAndWaitUntilGone(second));
  EXPECT_TRUE(waitUntil([&] { return quits == 1; }));
  EXPECT_TRUE(OskuBundledRuntime::setupPassesStopped());
}

// How the session's client meets End Session: it closes at once, or it
// ignores the request for half a minute and is killed after the grace period.
struct EndingClient {
  const char* name;
  testsupport::FakeClientAttempt attempt;
};

class SessionOutlivesWindow : public AppLifetime, public ::testing::WithParamInterface<EndingClient> {};

TEST_P(SessionOutlivesWindow, ASessionOutlivesItsWindowUntilTheToolbarEndsItThenOskuQuits) {
  testsupport::SessionHarness session;
  platform::Timeouts::overrideForTests("session.clientKillDelay", 1s);
  SessionToolbarBridge::registerWithSession();  // the real toolbar, in place of the recording one
  session.runtime.setAttempt(1, GetParam().attempt);
  auto app = makeApp();
  ContentView& window = openReadyWindow(*app);
  std::weak_ptr<RDPManager> manager = window.rdpManager();
  {
    RDPManager& m = *window.rdpManager();
    m.username = testsupport::SessionHarness::kUser;
    m.password = testsupport::SessionHarness::kPassword;
    m.selectedServer = ServerEntry::custom();
    m.customIP = QStringLiteral("127.0.0.1");
    m.launch();
  }
  ASSERT_TRUE(waitUntil([] { return RDPToolbarWindowController::shared() != nullptr; }, 20s));
  const std::optional<qint64> client = session.runtime.processIdOf(1);
  ASSERT_TRUE(client.has_value());

  ASSERT_TRUE(closeAndWaitUntilGone(window));
  testsupport::pumpEvents(300ms);
  EXPECT_EQ(quits, 0);
  ASSERT_FALSE(manager.expired()) << "the manager lives on with its session";
  EXPECT_EQ(app->keptSessions().size(), 1u);
  EXPECT_TRUE(testsupport::processIsAlive(*client));
  EXPECT_TRUE(manager.lock()->isConnected());
  ASSERT_NE(RDPToolbarWindowController::shared(), nullptr) << "the toolbar stays";

  RDPToolbarWindowController::shared()->window()->view()->button(QStringLiteral("End Session"))->click();
  // The grace period and room for a loaded machine, well short of the stubborn client's half minute.
  EXPECT_TRUE(waitUntil([&] { return quits == 1; }, 15s));
  EXPECT_FALSE(testsupport::processIsAlive(*client));
  EXPECT_TRUE(app->keptSessions().empty());
  EXPECT_TRUE(waitUntil([&] {
    runDeferredDeletes();  // the closed toolbar goes as the event loop would delete it
    return manager.expired();
  }));
}

INSTANTIATE_TEST_SUITE_P(
    Clients, SessionOutlivesWindow,
    ::testing::Values(EndingClient{"ends_when_asked", testsupport::FakeClientAttempt::running()},
                      EndingClient{"ignores_sigterm_for_30_s", testsupport::FakeClientAttempt::closingSlowly(30000)}),
    [](const ::testing::TestParamInfo<EndingClient>& info) { return std::string(info.param.name); });

TEST_F(AppLifetime, ASessionThatFailsAfterItsWindowClosedShowsItsAlertAloneAndOskuWaitsForIt) {
  struct Case {
    const char* name;
    int exitStatus;             // the client's, once the window has closed
    bool toolsGoneAtTheWorker;  // the launch's worker finds the tools gone instead
    QStringList titles;         // the alert it ends with
  };
  const std::vector<Case> cases = {
      {"client fails", 3, false, {QStringLiteral("Connection Failed")}},
      {"display server fails", 136, false, {QStringLiteral("Display Server Error")}},
      // Whether the worker or the client start notices first is a race; either alert has to show.
      {"tools gone", 0, true, {QStringLiteral("Setup Required"), QStringLiteral("Launch Failed")}},
  };
  for (const Case& failure : cases) {
    SCOPED_TRACE(failure.name);
    quits = 0;
    testsupport::SessionHarness session;
    ui::AlertPresenter::install(nullptr);  // real alert boxes
    session.runtime.setAttempt(1, testsupport::FakeClientAttempt::runningUntilReleased(failure.exitStatus));
    auto app = makeApp();
    ContentView& window = openReadyWindow(*app);
    std::shared_ptr<RDPManager> manager = window.rdpManager();
    manager->username = testsupport::SessionHarness::kUser;
    manager->password = testsupport::SessionHarness::kPassword;
    manager->selectedServer = ServerEntry::custom();
    manager->customIP = QStringLiteral("127.0.0.1");
    manager->launch();
    if (failure.toolsGoneAtTheWorker) {
      // The worker's answer comes through the event loop, after the close.
      QFile::remove(session.runtime.clientPath());
    } else {
      ASSERT_TRUE(waitUntil([&] { return session.runtime.processIdOf(1).has_value(); }, 20s));
    }
    const std::weak_ptr<RDPManager> watched = manager;
    manager.reset();
    ASSERT_TRUE(closeAndWaitUntilGone(window));
    if (!failure.toolsGoneAtTheWorker) session.runtime.release(1);

    ASSERT_TRUE(waitUntil([] { return parentlessAlert() != nullptr; }, 20s)) << "no alert shown";
    QMessageBox* alert = parentlessAlert();
    EXPECT_TRUE(failure.titles.contains(alert->text())) << alert->text().toStdString();
    testsupport::pumpEvents(300ms);
    EXPECT_EQ(quits, 0) << "the alert keeps Osku open";
    EXPECT_FALSE(watched.expired());

    alert->findChild<QPushButton*>(QStringLiteral("alertOK"))->click();
    EXPECT_TRUE(waitUntil([&] { return quits == 1; })) << "dismissed, Osku quits";
    EXPECT_TRUE(app->keptSessions().empty());
    app.reset();
    runDeferredDeletes();
  }
}

TEST_F(AppLifetime, ADownloadRunsOnToItsAlertWithoutAWindowAndThenOskuQuits) {
  testsupport::SessionHarness session;  // no display server application installed: Launch offers the download
  ui::AlertPresenter::install(nullptr);  // real alert boxes
  std::vector<QUrl> opened;
  platform::setUrlOpenerForTests([&](const QUrl& url) { opened.push_back(url); });
  testsupport::DownloadServer server;
  ASSERT_TRUE(server.isRunning()) << server.failure().toStdString();
  serverlist::trustInThisProcess(server.caFile());
  server.serve(kImagePath, QByteArray(2 * 1024 * 1024, 'x'));
  platform::Deployment deployment = platform::Deployment::current();
  deployment.diskImageDownloadHost = server.host();
  platform::Deployment::setCurrentForTests(deployment);
  const QString destination = platform::Folders::downloads() + QStringLiteral("/XQuartz.dmg");

  auto app = makeApp();
  ContentView& window = openReadyWindow(*app);
  window.currentScreen()->findChild<QPushButton*>(QStringLiteral("launchButton"))->click();
  auto* question = window.findChild<QMessageBox*>(QStringLiteral("alert"));
  ASSERT_NE(question, nullptr);
  ASSERT_EQ(question->text(), QStringLiteral("XQuartz Required"));
  question->findChild<QPushButton*>(QStringLiteral("alertButton0"))->click();  // Download
  ASSERT_TRUE(closeAndWaitUntilGone(window));  // while the download runs

  ASSERT_TRUE(waitUntil([] { return parentlessAlert() != nullptr; }, 60s));
  QMessageBox* complete = parentlessAlert();
  EXPECT_EQ(complete->text(), QStringLiteral("Download Complete"));
  EXPECT_EQ(QFile(destination).size(), 2 * 1024 * 1024) << "the file landed";
  testsupport::pumpEvents(200ms);
  EXPECT_EQ(quits, 0) << "the alert keeps Osku open";
  EXPECT_TRUE(opened.empty());

  complete->findChild<QPushButton*>(QStringLiteral("alertButton0"))->click();
  EXPECT_TRUE(waitUntil([&] { return quits == 1; }));
  ASSERT_EQ(opened.size(), 1u) << "the image is opened before Osku quits";
  EXPECT_EQ(opened.front(), QUrl::fromLocalFile(destination));
  platform::setUrlOpenerForTests({});
}

TEST_F(AppLifetime, ClosingTheWindowDuringASetupPassStopsThePassAndItsChildren) {
  testsupport::RuntimeSetupFixture runtime;
  runtime.addResourceClient();
  const testsupport::FakeDownloadTools tools(runtime);
  testsupport::writeFile(tools.hold(), "");
  platform::Deployment::setCurrentForTests(platform::Deployment{});

  auto app = makeApp();
  ContentView& window = openReadyWindow(*app);
  window.showSetupWizard = true;  // the wizard starts its pass as it opens
  ASSERT_TRUE(waitUntil([&] { return tools.sleeperId() > 0; }, 20s)) << "the pass is in its download";
  const qint64 sleeper = tools.sleeperId();

  ASSERT_TRUE(closeAndWaitUntilGone(window));
  EXPECT_TRUE(waitUntil([&] { return quits == 1; })) << "a setup pass keeps nothing running";
  // What the application's exit waits for: the pass's thread.
  EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(2000)) << "the pass ends within 2 s";
  EXPECT_TRUE(waitUntil([&] { return !testsupport::processIsAlive(sleeper); }, 5s)) << "no child of the pass is left";
  EXPECT_FALSE(OskuBundledRuntime::hasBundledX11()) << "nothing half-installed counts as set up";
  runDeferredDeletes();
}

}  // namespace

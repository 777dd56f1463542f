// The whole road through the real main window on a real X server: the user
// types the credentials and the server address into the launcher, presses
// Launch, the real FreeRDP client connects through the bundled runtime to a
// real RDP server (freerdp-shadow-cli on 127.0.0.1:4300), the session toolbar
// shows, and its "End Session" ends the session. One client at a time: no
// way of asking for a launch while a session starts or runs starts a second.
//
// Printed, not asserted: the time from the press to the client's start beyond
// the client's documented 0.8 s wait, and the GUI thread's longest stalls.
#include "platform/settings/Deployment.h"
#include "platform/system/UserAccount.h"
#include "runtime/OskuBundledRuntime.h"
#include "runtime/RuntimeSetup.h"
#include "runtime/RuntimeSetupSteps.h"
#include "session/manager/RDPManager.h"
#include "support/EventWait.h"
#include "support/GuiStalls.h"
#include "support/MainWindowReady.h"
#include "support/MainWindowSession.h"
#include "support/OwnDisplay.h"
#include "support/PeerLock.h"
#include "support/ProcessList.h"
#include "support/RuntimeSetupFixture.h"
#include "support/TestEnvironment.h"
#include "support/launch/FreeRDPShadowServer.h"
#include "ui/app/ContentView.h"
#include "ui/app/OwnWindows.h"
#include "ui/kit/Style.h"
#include "ui/toolbar/RDPToolbarPanel.h"
#include "ui/toolbar/RDPToolbarView.h"
#include "ui/toolbar/RDPToolbarWindowController.h"
#include "ui/toolbar/SessionToolbarBridge.h"
#include "ui/toolbar/ToolbarButton.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <variant>

namespace {

using namespace std::chrono_literals;
using testsupport::kEventWait;
using testsupport::runUntil;
using testsupport::StallRecorder;

const bool kOwnDisplay = testsupport::requestOwnDisplay();

const QString kUser = QStringLiteral("alice");
const QString kPassword = QStringLiteral("Sup3r-S3cret!");

// The FreeRDP clients this process started that still run.
QStringList runningClients() {
  return testsupport::processesNamed(QStringLiteral("xfreerdp"), QCoreApplication::applicationPid());
}

// How long the two access grants that come before every client start take
// on this machine now, run the way the session runs them.
qint64 xhostRunsMilliseconds() {
  const std::optional<QString> xhost = OskuBundledRuntime::resolvedXhostPath();
  if (!xhost) return 0;
  QElapsedTimer clock;
  clock.start();
  for (const QString& grant : {QStringLiteral("+localhost"), QStringLiteral("+SI:localuser:") + platform::loginName()}) {
    QProcess tool;
    tool.setProcessEnvironment(OskuBundledRuntime::runtimeEnvironment());
    tool.setStandardOutputFile(QProcess::nullDevice());
    tool.setStandardErrorFile(QProcess::nullDevice());
    tool.start(*xhost, {grant});
    tool.waitForFinished();
  }
  return clock.elapsed();
}

// Display 10 (the bundled display server) is shared with the other session
// tests; the product never stops its display server, so the suite does.
class MainWindowSessionTest : public testsupport::MainWindowSession {
 protected:
  static void SetUpTestSuite() {
    displayLock = std::make_unique<testsupport::PeerLock>(QStringLiteral("display-10"));
    // As the application's start does.
    SessionToolbarBridge::registerWithSession();
    ui::registerOwnWindowTest();
    ui::Style::installIconTheme();
  }

  static void TearDownTestSuite() {
    if (const auto pid = OskuBundledRuntime::xServerProcessId()) testsupport::stopProcess(*pid);
    displayLock.reset();
  }

  void SetUp() override {
    ASSERT_NE(testsupport::ownDisplay(), nullptr) << testsupport::ownDisplayFailure().toStdString();
    // The application's display is the desktop the display server opens its window on.
    qputenv("OSKU_HOST_DISPLAY", testsupport::ownDisplay()->displayName().toUtf8());
    useLoopbackDeployment();
  }

  // The connection tools ready (the session's display checked), then the main window shown.
  void openWindowWithToolsReady() {
    const auto setup = OskuBundledRuntime::performSetup();
    ASSERT_TRUE(std::holds_alternative<OskuBundledRuntime::SetupSuccess>(setup))
        << qPrintable(std::get<OskuBundledRuntime::SetupFailure>(setup).text);
    window = std::make_unique<ContentView>();
    window->show();
    ASSERT_TRUE(testsupport::waitUntilReady(*window));
    window->activateWindow();
  }

  static inline std::unique_ptr<testsupport::PeerLock> displayLock;
  testsupport::IsolatedHome home;
};

TEST_F(MainWindowSessionTest, LaunchFromTheWindowConnectsAndEndSessionEndsIt) {
  testsupport::FreeRDPShadowServer server;
  ASSERT_TRUE(server.isRunning()) << server.failure().toStdString();
  // The connection tools and the session's display are made ready first, so that the
  // road from the press measures the session's own start.
  ASSERT_NO_FATAL_FAILURE(openWindowWithToolsReady());
  RDPManager& manager = *window->rdpManager();

  auto* user = control<QLineEdit>("usernameField");
  auto* password = control<QLineEdit>("passwordField");
  auto* address = control<QLineEdit>("customAddressField");
  auto* launch = control<QPushButton>("launchButton");
  ASSERT_TRUE(user && password && address && launch) << "the launcher's controls";
  QTest::keyClicks(user, kUser);
  QTest::keyClicks(password, kPassword);
  ASSERT_TRUE(address->isVisibleTo(window.get())) << "no server list: the custom address is offered";
  QTest::keyClicks(address, QStringLiteral("127.0.0.1"));
  EXPECT_EQ(manager.username(), kUser);
  EXPECT_EQ(manager.password(), kPassword);
  EXPECT_EQ(manager.customIP(), QStringLiteral("127.0.0.1"));

  StallRecorder stalls;
  std::vector<std::pair<QString, qint64>> marks;
  auto statusMarks = manager.statusText.subscribe([&](const QString& text) { marks.emplace_back(text, stalls.now()); });
  marks.emplace_back(QStringLiteral("Launch pressed"), stalls.now());
  const qint64 pressedAt = stalls.now();
  QTest::mouseClick(launch, Qt::LeftButton);
  ASSERT_FALSE(manager.showAlert()) << qPrintable(manager.alertTitle() + u' ' + manager.alertMessage());

  ASSERT_TRUE(runUntil([&] { return manager.isConnected() || manager.showAlert(); }, kEventWait));
  ASSERT_FALSE(manager.showAlert()) << qPrintable(manager.alertTitle() + u' ' + manager.alertMessage());
  ASSERT_TRUE(manager.rdpProcessID.has_value());
  const qint64 client = *manager.rdpProcessID;
  EXPECT_TRUE(testsupport::isProcessAlive(client));

  ASSERT_TRUE(runUntil([] {
    auto* shown = RDPToolbarWindowController::shared();
    return shown != nullptr && shown->window() != nullptr && shown->window()->isVisible();
  }, kEventWait)) << "the session toolbar shows";
  marks.emplace_back(QStringLiteral("toolbar shown"), stalls.now());

  ToolbarButton* end = RDPToolbarWindowController::shared()->window()->view()->button(QStringLiteral("End Session"));
  ASSERT_NE(end, nullptr);
  marks.emplace_back(QStringLiteral("End Session pressed"), stalls.now());
  QTest::mouseClick(end, Qt::LeftButton);
  EXPECT_TRUE(runUntil([&] { return !testsupport::isProcessAlive(client); }, kEventWait)) << "the client ends";
  EXPECT_TRUE(runUntil([&] { return manager.statusText() == QStringLiteral("Disconnected"); }, kEventWait))
      << qPrintable(manager.statusText());
  EXPECT_TRUE(runUntil([] { return RDPToolbarWindowController::shared() == nullptr; }, kEventWait));
  EXPECT_FALSE(manager.isConnected());
  EXPECT_FALSE(manager.showAlert()) << qPrintable(manager.alertTitle());
  EXPECT_TRUE(runUntil([] { return runningClients().isEmpty(); }, kEventWait))
      << "clients still running: " << qPrintable(runningClients().join(u' '));

  // The first start of the client is the first "Launching remote session...".
  qint64 firstStart = -1;
  for (const auto& [text, at] : marks) {
    if (text == QStringLiteral("Launching remote session...")) {
      firstStart = at;
      break;
    }
  }
  const qint64 beyondWait = firstStart - pressedAt - 800;
  // The client's start step (two xhost runs, then the client's fork and exec)
  // holds the GUI thread until its status line is written.
  const qint64 startStep = stalls.stallEndingAt(firstStart);
  const qint64 xhost = xhostRunsMilliseconds();
  std::printf("Launch press to the client's start: %lld ms, %lld ms beyond the documented 0.8 s wait, of which the "
              "start step (two xhost runs and the client's exec) held the GUI thread %lld ms, leaving %lld ms; the "
              "two xhost runs alone, timed again after the session: %lld ms\n",
              static_cast<long long>(firstStart - pressedAt), static_cast<long long>(beyondWait),
              static_cast<long long>(startStep), static_cast<long long>(beyondWait - startStep),
              static_cast<long long>(xhost));
  stalls.print(marks);
}


// One client at a time. The launcher ready for a session with the real client
// against the shadow server, and the ways to ask for another launch.
class OneClientTest : public MainWindowSessionTest {
 protected:
  // One server for the suite: a server started right after the last one
  // stopped may find its port not yet free.
  static void SetUpTestSuite() {
    MainWindowSessionTest::SetUpTestSuite();
    server = std::make_unique<testsupport::FreeRDPShadowServer>();
  }
  static void TearDownTestSuite() {
    server.reset();
    MainWindowSessionTest::TearDownTestSuite();
  }

  void SetUp() override {
    MainWindowSessionTest::SetUp();
    ASSERT_TRUE(server->isRunning()) << server->failure().toStdString();
    ASSERT_NO_FATAL_FAILURE(openWindowWithToolsReady());
    manager = window->rdpManager().get();
    user = control<QLineEdit>("usernameField");
    password = control<QLineEdit>("passwordField");
    launch = control<QPushButton>("launchButton");
    ASSERT_TRUE(user && password && launch);
    QTest::keyClicks(user, kUser);
    QTest::keyClicks(password, kPassword);
    QTest::keyClicks(control<QLineEdit>("customAddressField"), QStringLiteral("127.0.0.1"));
  }

  void TearDown() override {
    if (manager != nullptr) manager->disconnect();
    runUntil([] { return runningClients().isEmpty(); }, kEventWait);
    MainWindowSessionTest::TearDown();
  }

  // Every way a user or the application can ask for a launch.
  void askForAnotherLaunchEveryWay() {
    QTest::mouseClick(launch, Qt::LeftButton);
    QTest::keyClick(password, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(password, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    manager->launch();
  }

  // Waits past the client's start delay and a start of its own, so that a
  // second client would be running by then.
  static QStringList clientsAfterAStartWouldHaveHappened() {
    runUntil([] { return runningClients().size() > 1; }, 4s);
    return runningClients();
  }

  bool connectedWithToolbar() const {
    return runUntil(
        [&] {
          auto* shown = RDPToolbarWindowController::shared();
          return manager->isConnected() && shown != nullptr && shown->window() != nullptr &&
                 shown->window()->isVisible();
        },
        kEventWait);
  }

  static void endSessionFromTheToolbar() {
    ToolbarButton* end = RDPToolbarWindowController::shared()->window()->view()->button(QStringLiteral("End Session"));
    ASSERT_NE(end, nullptr);
    QTest::mouseClick(end, Qt::LeftButton);
  }

  void clearAndTypeAgain() {
    QTest::mouseClick(control<QPushButton>("clearButton"), Qt::LeftButton);
    QTest::keyClicks(user, kUser);
    QTest::keyClicks(password, kPassword);
  }

  static inline std::unique_ptr<testsupport::FreeRDPShadowServer> server;
  RDPManager* manager = nullptr;
  QLineEdit* user = nullptr;
  QLineEdit* password = nullptr;
  QPushButton* launch = nullptr;
};

TEST_F(OneClientTest, NoSecondClientWhileConnectedAndEndSessionEndsTheOne) {
  QTest::mouseClick(launch, Qt::LeftButton);
  ASSERT_FALSE(manager->showAlert()) << qPrintable(manager->alertTitle() + u' ' + manager->alertMessage());
  ASSERT_TRUE(connectedWithToolbar());
  ASSERT_EQ(runningClients().size(), 1);
  EXPECT_FALSE(launch->isEnabled()) << "Launch is not offered beside a running session";

  askForAnotherLaunchEveryWay();
  EXPECT_EQ(clientsAfterAStartWouldHaveHappened().size(), 1);

  clearAndTypeAgain();
  EXPECT_TRUE(manager->isConnected()) << "Clear stops no client, so the session still shows";
  EXPECT_FALSE(launch->isEnabled());
  askForAnotherLaunchEveryWay();
  EXPECT_EQ(clientsAfterAStartWouldHaveHappened().size(), 1);

  endSessionFromTheToolbar();
  EXPECT_TRUE(runUntil([] { return runningClients().isEmpty(); }, kEventWait))
      << "clients still running: " << qPrintable(runningClients().join(u' '));
  EXPECT_TRUE(runUntil([&] { return launch->isEnabled(); }, kEventWait)) << "Launch is offered again";
}

TEST_F(OneClientTest, NoSecondClientWhileStartingEvenAfterClear) {
  QTest::mouseClick(launch, Qt::LeftButton);
  ASSERT_TRUE(manager->isConnecting());
  // Before the client has started, and again once it runs but before the
  // session counts as connected.
  clearAndTypeAgain();
  EXPECT_TRUE(manager->isConnecting()) << "the launch under way still shows";
  EXPECT_FALSE(launch->isEnabled());
  askForAnotherLaunchEveryWay();
  ASSERT_TRUE(runUntil([] { return !runningClients().isEmpty(); }, kEventWait)) << "the first client starts";
  clearAndTypeAgain();
  askForAnotherLaunchEveryWay();
  EXPECT_EQ(clientsAfterAStartWouldHaveHappened().size(), 1);

  ASSERT_TRUE(connectedWithToolbar());
  EXPECT_EQ(runningClients().size(), 1);
  endSessionFromTheToolbar();
  EXPECT_TRUE(runUntil([] { return runningClients().isEmpty(); }, kEventWait))
      << "clients still running: " << qPrintable(runningClients().join(u' '));
}

TEST_F(OneClientTest, EndingTheSessionBeforeTheClientStartsStartsNone) {
  QTest::mouseClick(launch, Qt::LeftButton);
  ASSERT_TRUE(manager->isConnecting());
  ASSERT_TRUE(runningClients().isEmpty());
  manager->disconnect();  // what Save in the settings does 0.2 s later
  // The client would start 0.8 s after the display server is up.
  runUntil([] { return !runningClients().isEmpty(); }, 4s);
  EXPECT_TRUE(runningClients().isEmpty()) << "a withdrawn launch starts no client";
  EXPECT_FALSE(manager->isConnecting());
  EXPECT_TRUE(launch->isEnabled()) << "Launch is offered again";
}

}  // namespace

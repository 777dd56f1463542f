// The real client against a real RDP server (freerdp-shadow-cli on
// 127.0.0.1:4300): closing the main window while the session runs leaves the
// session, its manager and its toolbar alive; the toolbar's End Session ends
// it, and then Osku quits with no client left.
#include "platform/settings/Deployment.h"
#include "runtime/OskuBundledRuntime.h"
#include "runtime/RuntimeSetup.h"
#include "runtime/RuntimeSetupSteps.h"
#include "session/manager/RDPManager.h"
#include "support/EventWait.h"
#include "support/MainWindowReady.h"
#include "support/OwnDisplay.h"
#include "support/PeerLock.h"
#include "support/RuntimeSetupFixture.h"
#include "support/TestEnvironment.h"
#include "support/launch/FreeRDPShadowServer.h"
#include "ui/app/ContentView.h"
#include "ui/app/OskuApp.h"
#include "ui/app/OwnWindows.h"
#include "ui/kit/Style.h"
#include "ui/toolbar/RDPToolbarPanel.h"
#include "ui/toolbar/RDPToolbarView.h"
#include "ui/toolbar/RDPToolbarWindowController.h"
#include "ui/toolbar/SessionToolbarBridge.h"
#include "ui/toolbar/ToolbarButton.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {

using namespace std::chrono_literals;
using testsupport::kEventWait;
using testsupport::waitUntil;

// Set while the program's globals are initialised, so the request for a display is made before the
// test body runs; the test's first assertion reports it if that gave no display.
const bool kOwnDisplay = testsupport::requestOwnDisplay();

// A null receiver means every object of this thread. No event loop started with exec() runs in
// this test, so objects handed to deleteLater() are destroyed only when these events are sent by
// hand.
void runDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

TEST(SessionOutlivesWindow, EndSessionFromTheToolbarEndsTheSessionAndThenOsku) {
  ASSERT_NE(testsupport::ownDisplay(), nullptr) << testsupport::ownDisplayFailure().toStdString();
  const testsupport::PeerLock displayLock(QStringLiteral("display-10"));
  SessionToolbarBridge::registerWithSession();
  ui::registerOwnWindowTest();
  ui::Style::installIconTheme();
  qputenv("OSKU_HOST_DISPLAY", testsupport::ownDisplay()->displayName().toUtf8());
  platform::Deployment deployment;  // no directory hosts: nothing leaves the machine
  deployment.serviceDomain = QStringLiteral("osku.test");
  platform::Deployment::setCurrentForTests(deployment);
  const testsupport::IsolatedHome home;
  testsupport::FreeRDPShadowServer server;
  ASSERT_TRUE(server.isRunning()) << server.failure().toStdString();
  const auto setup = OskuBundledRuntime::performSetup();
  // The failure text is read only when the assertion fails, so std::get is not tried on a success.
  ASSERT_TRUE(std::holds_alternative<OskuBundledRuntime::SetupSuccess>(setup))
      << qPrintable(std::get<OskuBundledRuntime::SetupFailure>(setup).text);

  // Declared outside the block because the callback given to osku holds it by reference and must
  // not outlive it.
  int quits = 0;
  {
    OskuApp osku([&] { ++quits; });
    // Becomes null when the window is destroyed, which tells a deleted window from one that is
    // merely hidden.
    QPointer<ContentView> window = osku.openWindow();
    ASSERT_TRUE(testsupport::waitUntilReady(*window));
    window->activateWindow();
    // Weak, so that the test itself does not keep the manager alive; with a shared pointer held
    // here, the wait for expired() at the end could not succeed.
    std::weak_ptr<RDPManager> manager = window->rdpManager();
    QTest::keyClicks(window->findChild<QLineEdit*>(QStringLiteral("usernameField")), QStringLiteral("alice"));
    QTest::keyClicks(window->findChild<QLineEdit*>(QStringLiteral("passwordField")), QStringLiteral("Sup3r-S3cret!"));
    QTest::keyClicks(window->findChild<QLineEdit*>(QStringLiteral("customAddressField")), QStringLiteral("127.0.0.1"));
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("launchButton")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] {
      auto* shown = RDPToolbarWindowController::shared();
      return shown != nullptr && shown->window() != nullptr && shown->window()->isVisible();
    }, kEventWait)) << qPrintable(manager.lock()->alertTitle() + u' ' + manager.lock()->alertMessage());
    ASSERT_TRUE(manager.lock()->rdpProcessID.has_value());
    // Copied now, because the process is checked again after the session has ended, when the
    // manager may be gone.
    const qint64 client = *manager.lock()->rdpProcessID;

    window->close();
    ASSERT_TRUE(waitUntil([&] {
      runDeferredDeletes();
      return window.isNull();
    }));
    // Gives a late quit or teardown a second to show itself; checking at once could pass before
    // either had happened.
    testsupport::pumpEvents(1s);
    EXPECT_EQ(quits, 0) << "a running session keeps Osku running";
    ASSERT_FALSE(manager.expired());
    EXPECT_TRUE(manager.lock()->isConnected());
    EXPECT_TRUE(testsupport::isProcessAlive(client)) << "the client was not ended with the window";
    ASSERT_NE(RDPToolbarWindowController::shared(), nullptr);
    ASSERT_TRUE(RDPToolbarWindowController::shared()->window()->isVisible()) << "the toolbar stays";

    QTest::mouseClick(RDPToolbarWindowController::shared()->window()->view()->button(QStringLiteral("End Session")),
                      Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return quits == 1; }, kEventWait)) << "Osku quits once the session has ended";
    // Not waited for: by the time the quit is seen, the client and the toolbar must already be
    // gone.
    EXPECT_FALSE(testsupport::isProcessAlive(client));
    EXPECT_EQ(RDPToolbarWindowController::shared(), nullptr);
    EXPECT_TRUE(waitUntil([&] {
      runDeferredDeletes();
      return manager.expired();
    }));
  }
  // Comes after the block, so osku is destroyed before its X server is stopped.
  if (const auto pid = OskuBundledRuntime::xServerProcessId()) testsupport::stopProcess(*pid);
}

}  // namespace

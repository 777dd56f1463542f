// Pictures of the launcher on a real X server, for a person to look at: the
// states whose layout changes most. Written as PNG into
// <build>/screenshots/.
#include "support/TestEnvironment.h"
#include "support/XvfbServer.h"
#include "support/launcher/LauncherHarness.h"
#include "ui/app/AlertPresenter.h"
#include "ui/kit/GIFView.h"
#include "ui/kit/Style.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QMovie>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using testsupport::LauncherHarness;
using testsupport::waitUntil;

// Puts the launcher into chosen states through its manager and controls, and saves a picture of
// each. main() starts the X server, records here whether it runs, and picks the Qt platform before
// it creates the application. SetUp() reads the flag and fails the test when there is no server,
// and otherwise fills in the same news for each picture. The tests set their state and end in
// capture(), which waits, grabs the widget and writes the file.
bool onXServer = false;

class LauncherScreenshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp() keeps the test body from running, so no picture is written from
    // the offscreen platform.
    ASSERT_TRUE(onXServer) << "Xvfb did not start; the pictures need a real X server";
    launcher.manager().news = {
        RDPManager::NewsItem{QUuid::createUuid(), QStringLiteral("Maintenance on Sunday"),
                             QStringLiteral("Frankfurt 1 restarts at 02:00 UTC for about ten minutes."),
                             QStringLiteral("https://osku.example/status")},
        RDPManager::NewsItem{QUuid::createUuid(), QStringLiteral("New region"),
                             QStringLiteral("New York East is open to every account."), std::nullopt},
        RDPManager::NewsItem{QUuid::createUuid(), QStringLiteral("Need help?"),
                             QStringLiteral("The support page answers the most common questions."),
                             QStringLiteral("https://osku.example/support")},
    };
  }

  // Lets fades and the X server settle, then writes the widget (the screen
  // when none is given) as name.png.
  void capture(const QString& name, QWidget* widget = nullptr) {
    testsupport::pumpEvents(std::chrono::milliseconds(400));
    // The macro must expand to a string literal, since it is joined with "/screenshots" at compile
    // time.
    const QString folder = QStringLiteral(OSKU_TEST_BINARY_DIR "/screenshots");
    // mkpath() creates missing parent folders too and succeeds when the folder is already there.
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    // grab() renders the widget and its children, not the screen, so a message box is saved
    // without the launcher behind it. save() returns false when the file can't be written, which
    // fails the test.
    ASSERT_TRUE((widget != nullptr ? widget : &launcher.view())->grab().save(path)) << path.toStdString();
  }

  static std::vector<ServerEntry> directory() {
    return {ServerEntry{QStringLiteral("Frankfurt 1"), QStringLiteral("10.1.0.11"), 4300, 50.11, 8.68},
            ServerEntry{QStringLiteral("Amsterdam"), QStringLiteral("10.1.0.12"), 4300, 52.37, 4.90},
            ServerEntry{QStringLiteral("New York East"), QStringLiteral("10.1.0.13"), 4300, 40.71, -74.0}};
  }

  LauncherHarness launcher;
};

TEST_F(LauncherScreenshotTest, FetchingWithAnEmptyList) {
  launcher.manager().serverListMessage = QStringLiteral("Fetching server list...");
  capture(QStringLiteral("launcher-fetching"));
}

TEST_F(LauncherScreenshotTest, LoadedListWithAServerSelected) {
  RDPManager& manager = launcher.manager();
  manager.servers = directory();
  // directory() builds new entries on each call, but they are equal field by field, so this one
  // matches the second row of the list set above.
  manager.selectedServer = directory()[1];
  manager.statusText = QStringLiteral("3 servers loaded");
  manager.username = QStringLiteral("alice");
  manager.password = QStringLiteral("correct horse");
  capture(QStringLiteral("launcher-loaded"));
}

TEST_F(LauncherScreenshotTest, PasswordVisibleWithItsWarning) {
  launcher.manager().password = QStringLiteral("correct horse");
  launcher.find<QAbstractButton>(QStringLiteral("showPasswordButton"))->click();
  capture(QStringLiteral("launcher-password-visible"));
}

TEST_F(LauncherScreenshotTest, InvalidCustomAddress) {
  auto* field = launcher.find<QLineEdit>(QStringLiteral("customAddressField"));
  field->setFocus();
  // The last part, 300, is above 255, the highest value a part of an IPv4 address can have.
  LauncherHarness::type(field, QStringLiteral("10.0.0.300"));
  capture(QStringLiteral("launcher-invalid-address"));
}

TEST_F(LauncherScreenshotTest, ConnectingWithTheStatusDot) {
  launcher.manager().isConnecting = true;
  launcher.manager().statusText = QStringLiteral("Connecting to Amsterdam...");
  capture(QStringLiteral("launcher-connecting"));
}

TEST_F(LauncherScreenshotTest, DisplayServerQuestionInItsRealAlert) {
  // This has to come before the click, because the question is presented from inside it.
  ui::AlertPresenter::install(nullptr);  // the message box a user sees
  launcher.find<QPushButton>(QStringLiteral("launchButton"))->click();
  auto* box = launcher.view().findChild<QMessageBox*>(QStringLiteral("alert"));
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(waitUntil([&] { return box->isVisible(); }));
  capture(QStringLiteral("launcher-xquartz-question"), box);
  // Answers the question so that the box is finished before the harness's own presenter is put
  // back.
  box->findChild<QPushButton*>(QStringLiteral("alertButton1"))->click();
  ui::AlertPresenter::install(&launcher.alerts);
}

TEST_F(LauncherScreenshotTest, LaunchAnimationOverTheLauncher) {
  launcher.manager().isConnecting = true;
  launcher.manager().showLaunchOverlay = true;
  auto* overlay = launcher.view().findChild<GIFView*>();
  ASSERT_NE(overlay, nullptr);
  // Frames count from 0, so a number above 0 shows that the animation has moved on from its first
  // picture.
  ASSERT_TRUE(waitUntil([&] { return overlay->movie() != nullptr && overlay->movie()->currentFrameNumber() > 0; }))
      << "the animation plays";
  capture(QStringLiteral("launcher-launch-animation"));
}

}  // namespace

// The pictures want the X11 platform on a private X server, chosen before the
// application object exists.
int main(int argc, char* argv[]) {
  testsupport::prepareProcessEnvironment();
  testsupport::XvfbServer display;  // outlives the application
  onXServer = display.isRunning();
  if (onXServer) {
    qputenv("DISPLAY", display.displayName().toLocal8Bit());
    // Qt reads this variable while the application object is built, so a later change would have
    // no effect.
    qputenv("QT_QPA_PLATFORM", "xcb");
  } else {
    // Without a display the xcb platform would abort the process at start. Offscreen lets the
    // tests run and report the reason.
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  int result = 0;
  {
    // The inner block destroys the application, and with it the connection to the X server, before
    // the server object goes. The result is declared outside so that it outlasts the block.
    QApplication app(argc, argv);
    ui::Style::installIconTheme();
    ::testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  }
  return result;
}

// The demo as a user meets it, without a display: sign in through the real
// window, see the demo customer's server list arrive from the database,
// launch a real remote desktop session, end it from the session toolbar, quit
// Osku, and find nothing left running, listening or lying about.
#include "demo/DemoServers.h"
#include "support/demo/DemoProcess.h"
#include "support/OtherUserCommandLines.h"
#include "support/TestEnvironment.h"
#include "support/demo/WindowFields.h"
#include "support/demo/XDriver.h"

#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace std::chrono_literals;
using By = testsupport::XDriver::By;

const QString kOskuWindow = QStringLiteral("^Osku$");  // the main window and the session toolbar
const QString kSessionWindowClass = QStringLiteral("^xfreerdp$");

// Osku's own windows. On a local desktop the session runs on the desktop's
// own display, so the session's window is a window of the desktop too, and it
// may carry the same name.
QStringList oskuWindows(const testsupport::XDriver& desktop) {
  QStringList windows = desktop.visibleWindows(kOskuWindow);
  for (const QString& session : desktop.visibleWindows(kSessionWindowClass, By::className)) windows.removeAll(session);
  return windows;
}

// The centre of the session toolbar's destructive (red) button in a picture
// of the toolbar: End Session.
std::optional<QPoint> redButtonCentre(const QImage& toolbar) {
  qint64 sumX = 0, sumY = 0, count = 0;
  for (int y = 0; y < toolbar.height(); ++y) {
    for (int x = 0; x < toolbar.width(); ++x) {
      const QColor pixel = toolbar.pixelColor(x, y);
      if (pixel.red() > 180 && pixel.green() < 90 && pixel.blue() < 90) {
        sumX += x;
        sumY += y;
        ++count;
      }
    }
  }
  if (count == 0) return std::nullopt;
  return QPoint(static_cast<int>(sumX / count), static_cast<int>(sumY / count));
}

TEST(DemoSessionTest, SignInSeeTheCustomersListLaunchEndTheSessionQuitAndNothingIsLeft) {
  testsupport::DemoResourceLocks locks;
  const QTemporaryDir pictures;
  const QString screenshot = pictures.filePath(QStringLiteral("window.png"));
  testsupport::DemoProcess demo({QStringLiteral("--signed-out"), QStringLiteral("--screenshot"), screenshot});
  ASSERT_TRUE(demo.started());
  ASSERT_TRUE(demo.waitForLine(QStringLiteral("demo: Osku started"), 180s)) << demo.output().toStdString();
  const auto displayLine = QRegularExpression(QStringLiteral("Osku runs on the private display (:[0-9]+)"))
                               .match(demo.output());
  ASSERT_TRUE(displayLine.hasMatch()) << demo.output().toStdString();
  const testsupport::XDriver desktop(displayLine.captured(1));
  // The session is a window of the display Osku runs on.
  const testsupport::XDriver& sessionDisplay = desktop;

  // Sign in.
  ASSERT_TRUE(desktop.waitForVisibleWindows(kOskuWindow, 1, 60s)) << demo.output().toStdString();
  const QString mainWindow = desktop.visibleWindows(kOskuWindow).first();
  const auto window = desktop.geometry(mainWindow);
  ASSERT_TRUE(window.has_value());
  // The launcher's fields from the top: user name, custom address, password.
  const QString signInPicture = pictures.filePath(QStringLiteral("sign-in.png"));
  ASSERT_TRUE(testsupport::waitUntil(
      [&] {
        return desktop.screenshot(mainWindow, signInPicture) &&
               testsupport::textFields(QImage(signInPicture)).size() == 3;
      },
      30s))
      << "the launcher's three text fields are not where a user finds them: " << signInPicture.toStdString();
  const QList<QRect> fields = testsupport::textFields(QImage(signInPicture));
  ASSERT_TRUE(desktop.click(window->topLeft() + testsupport::clickPointOf(fields.first())));
  ASSERT_TRUE(desktop.type(demo::kDemoUser));
  ASSERT_TRUE(desktop.click(window->topLeft() + testsupport::clickPointOf(fields.last())));
  ASSERT_TRUE(desktop.type(demo::kDemoPassword));

  // The second schema's list, in the database's order, its first entry picked.
  ASSERT_TRUE(demo.waitForLine(QStringLiteral("Loaded %1 servers from database").arg(demo::kSecondSchemaServers.size()),
                               60s))
      << demo.output().toStdString();
  EXPECT_TRUE(demo.waitForLine(QStringLiteral("Auto-selected nearest server: ") +
                                   demo::displayName(demo::kSecondSchemaServers.front()),
                               30s))
      << demo.output().toStdString();
  EXPECT_TRUE(demo.waitForLine(QStringLiteral("demo: screenshot of the main window with the server list: ") + screenshot,
                               60s));
  EXPECT_GT(QFileInfo(screenshot).size(), 0);

  // Launch (Ctrl+Return in the window): the client's window on Osku's display
  // and the session toolbar beside the main window. Another local user reads
  // every command line meanwhile.
  testsupport::OtherUserCommandLines otherUser;
  ASSERT_TRUE(otherUser.isWatching()) << otherUser.failure().toStdString();
  ASSERT_TRUE(desktop.focus(mainWindow));
  ASSERT_TRUE(desktop.key(QStringLiteral("ctrl+Return")));
  ASSERT_TRUE(sessionDisplay.waitForVisibleWindows(kSessionWindowClass, 1, 120s, By::className))
      << demo.output().toStdString();
  ASSERT_TRUE(testsupport::waitUntil([&] { return oskuWindows(desktop).size() == 2; }, 60s))
      << demo.output().toStdString();
  EXPECT_TRUE(demo.lines().contains(
      QStringLiteral("osku: com.brevandt.osku.RDPConnection: Retrying connection with certificate compatibility flags")))
      << "the demo's RDP server has a self-signed certificate\n" << demo.output().toStdString();
  QStringList windows = oskuWindows(desktop);
  windows.removeAll(mainWindow);
  ASSERT_EQ(windows.size(), 1);
  const QString toolbar = windows.first();

  // End Session on the toolbar.
  const QString toolbarPicture = pictures.filePath(QStringLiteral("toolbar.png"));
  ASSERT_TRUE(desktop.screenshot(toolbar, toolbarPicture));
  const auto endSession = redButtonCentre(QImage(toolbarPicture));
  const auto toolbarGeometry = desktop.geometry(toolbar);
  ASSERT_TRUE(endSession.has_value() && toolbarGeometry.has_value());
  ASSERT_TRUE(desktop.click(toolbarGeometry->topLeft() + *endSession));
  EXPECT_TRUE(sessionDisplay.waitForNoVisibleWindow(kSessionWindowClass, 30s, By::className));
  EXPECT_TRUE(testsupport::waitUntil([&] { return oskuWindows(desktop).size() == 1; }, 30s));
  otherUser.stop();
  EXPECT_FALSE(otherUser.ofProgram(QStringLiteral("xfreerdp")).isEmpty()) << "the reader never saw the client";
  for (const QStringList& commandLine : otherUser.ofProgramShowing(QStringLiteral("xfreerdp"), demo::kDemoPassword)) {
    ADD_FAILURE() << "another user read the password: " << commandLine.join(u' ').toStdString();
  }

  // Quit Osku as a window manager's close button does; the demo ends with it.
  ASSERT_TRUE(desktop.requestClose(mainWindow));
  ASSERT_TRUE(demo.waitForExit(120s)) << demo.output().toStdString();
  EXPECT_EQ(demo.exitCode(), 0) << demo.output().toStdString();
  EXPECT_TRUE(demo.lines().contains(QStringLiteral("demo: Osku ended (exit code 0)"))) << demo.output().toStdString();

  EXPECT_EQ(demo.leftoverProcesses().join(u'|').toStdString(), "");
  EXPECT_EQ(demo.leftoverFiles().join(u'|').toStdString(), "");
  EXPECT_EQ(testsupport::portsAnswering({6446, 8443, 4300}), QList<quint16>{});
  EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X10")) ||
               QFileInfo(QStringLiteral("/tmp/.X11-unix/X10")).isSymLink())
      << "Osku made something at display 10";
}

}  // namespace

// The bottom bar (status dot and line, Clear, Launch and its shortcut) and the
// launch animation over the whole screen.
#include "support/TestEnvironment.h"
#include "support/launcher/LauncherHarness.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/GIFView.h"
#include "ui/kit/Style.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using testsupport::LauncherHarness;

// Sets the manager's connection flags, status text and overlay flag, and checks what the bottom
// bar and the launch animation make of them. In the other direction it clicks Launch and Clear or
// presses Ctrl+Return, then looks at the manager's effect on the form or at the alerts that the
// harness records. Flag and text changes show at once, whereas layout and the shortcut's press
// need events to run first. The helpers look their widgets up anew on each call.
class LauncherStatusTest : public ::testing::Test {
 protected:
  QPushButton* launchButton() { return launcher.find<QPushButton>(QStringLiteral("launchButton")); }
  QString launchText() { return launcher.find<QLabel>(QStringLiteral("launchText"))->text(); }
  QWidget* launchSpinner() { return launcher.find(QStringLiteral("launchSpinner")); }
  QString dotColour() { return launcher.find(QStringLiteral("statusDot"))->property("colour").toString(); }
  void pressCtrlReturn() {
    QWidget* focus = launcher.find(QStringLiteral("usernameField"));
    focus->setFocus();
    LauncherHarness::press(focus, Qt::Key_Return, Qt::ControlModifier);
  }

  LauncherHarness launcher;
};

TEST_F(LauncherStatusTest, DotIsOrangeWhileConnectingElseGreenWhileConnectedElseGray) {
  struct Case {
    bool connecting;
    bool connected;
    QColor colour;
  };
  // Connecting wins when both flags are set. The last row repeats the first, so the dot must also
  // find its way back to gray from orange.
  const Case cases[] = {
      {false, false, ui::Style::gray()},
      {false, true, ui::Style::green()},
      {true, false, ui::Style::orange()},
      {true, true, ui::Style::orange()},
      {false, false, ui::Style::gray()},
  };
  QWidget* dot = launcher.find(QStringLiteral("statusDot"));
  ASSERT_NE(dot, nullptr);
  EXPECT_EQ(dot->size(), QSize(8, 8));
  for (const Case& item : cases) {
    launcher.manager().isConnecting = item.connecting;
    launcher.manager().isConnected = item.connected;
    EXPECT_EQ(dotColour(), item.colour.name()) << "connecting " << item.connecting << ", connected " << item.connected;
  }
  // The other order of the two writes ends the same way.
  launcher.manager().isConnected = true;
  launcher.manager().isConnecting = true;
  EXPECT_EQ(dotColour(), ui::Style::orange().name());
  // isConnected is still true from above, so ending the connecting state brings out green and not
  // gray.
  launcher.manager().isConnecting = false;
  EXPECT_EQ(dotColour(), ui::Style::green().name());
}

TEST_F(LauncherStatusTest, StatusLineShowsTheManagersText) {
  auto* status = launcher.find<QLabel>(QStringLiteral("statusLabel"));
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->text(), QStringLiteral("Not connected"));
  launcher.manager().statusText = QStringLiteral("12 servers loaded");
  EXPECT_EQ(status->text(), QStringLiteral("12 servers loaded"));
}

TEST_F(LauncherStatusTest, LongStatusLineEndsInAnEllipsisWithTheWholeTextAsTooltip) {
  auto* status = launcher.find<ui::ElidedLabel>(QStringLiteral("statusLabel"));
  ASSERT_NE(status, nullptr);
  // The text has 39 characters before the 60 added ones, 99 in all, far more than the line has
  // room for in a window 480 pixels wide.
  const QString text = QStringLiteral("Connected to Norway - Oslo Junior 1 as ") + QString(60, u'x');
  launcher.manager().statusText = text;
  launcher.view().resize(480, 600);
  // The new size reaches the child widgets through layout events, so positions read before this
  // would be the old ones.
  testsupport::pumpEvents(std::chrono::milliseconds(50));
  const int clearLeft = launcher.find(QStringLiteral("clearButton"))->x();
  EXPECT_LE(status->geometry().right(), clearLeft) << "the line keeps to its room";
  EXPECT_TRUE(status->shownText().endsWith(QChar(0x2026))) << status->shownText().toStdString();
  // The ellipsis is a single character, so chopping one off leaves the part of the text that was
  // kept, which must be a prefix of the whole.
  EXPECT_TRUE(text.startsWith(status->shownText().chopped(1))) << "cut at the end, not in the middle";
  EXPECT_EQ(status->toolTip(), text);
  // With a larger minimum, a long status would push the buttons aside or keep the window from
  // getting narrower.
  EXPECT_EQ(status->minimumSizeHint().width(), 0) << "a long line asks for no width of its own";

  // A short text must be drawn whole again, with nothing left over from the shortened one.
  launcher.manager().statusText = QStringLiteral("Not connected");
  EXPECT_EQ(status->shownText(), QStringLiteral("Not connected"));
}

TEST_F(LauncherStatusTest, LaunchShowsASpinnerAndIsDisabledWhileConnectingWhileClearAndRefreshStayEnabled) {
  ASSERT_NE(launchButton(), nullptr);
  EXPECT_EQ(launchText(), QStringLiteral("Launch"));
  EXPECT_TRUE(launchButton()->isEnabled());
  EXPECT_FALSE(launchSpinner()->isVisible());

  launcher.manager().isConnecting = true;
  EXPECT_EQ(launchText(), QStringLiteral("Connecting..."));
  // Launch is tied to the flag in both directions: it is disabled here and must be enabled again
  // once the flag drops below.
  EXPECT_FALSE(launchButton()->isEnabled());
  EXPECT_TRUE(launchSpinner()->isVisible());
  EXPECT_EQ(launchSpinner()->size(), QSize(14, 14));
  EXPECT_TRUE(launcher.find(QStringLiteral("clearButton"))->isEnabled());
  EXPECT_TRUE(launcher.find(QStringLiteral("refreshButton"))->isEnabled());

  launcher.manager().isConnecting = false;
  EXPECT_EQ(launchText(), QStringLiteral("Launch"));
  EXPECT_TRUE(launchButton()->isEnabled());
  EXPECT_FALSE(launchSpinner()->isVisible());
}

TEST_F(LauncherStatusTest, LaunchAndCtrlReturnRunTheCheckOnlyWhileLaunchIsEnabled) {
  // No display server application is installed, so every run of the check asks.
  launchButton()->click();
  // A direct click runs the check before it returns, so the alert is already counted. The
  // shortcut's press takes a moment, which is why the next check waits.
  EXPECT_EQ(launcher.alerts.count(), 1u);
  pressCtrlReturn();
  EXPECT_TRUE(launcher.alerts.waitFor(2)) << "Ctrl+Return presses Launch (the press shows for a moment)";

  launcher.manager().isConnecting = true;
  pressCtrlReturn();
  launchButton()->click();
  // Gives a delayed press from the shortcut time to arrive. Without the wait, the count would
  // still be 2 even if one were on its way.
  testsupport::pumpEvents(std::chrono::milliseconds(400));
  EXPECT_EQ(launcher.alerts.count(), 2u) << "nothing happens while a launch is under way";
}

TEST_F(LauncherStatusTest, ClearEmptiesTheFormThroughTheManager) {
  auto* username = launcher.find<QLineEdit>(QStringLiteral("usernameField"));
  LauncherHarness::type(username, QStringLiteral("alice"));
  launcher.manager().customIP = QStringLiteral("10.0.0.9");
  launcher.manager().statusText = QStringLiteral("Disconnected");
  // Clear has to work during a connection attempt and end that state too, which the last check
  // sees by Launch being enabled again.
  launcher.manager().isConnecting = true;

  launcher.find<QPushButton>(QStringLiteral("clearButton"))->click();
  EXPECT_TRUE(username->text().isEmpty());
  EXPECT_TRUE(launcher.find<QLineEdit>(QStringLiteral("customAddressField"))->text().isEmpty());
  EXPECT_EQ(launcher.find<QLabel>(QStringLiteral("statusLabel"))->text(), QStringLiteral("Not connected"));
  EXPECT_TRUE(launchButton()->isEnabled());
}

TEST_F(LauncherStatusTest, LaunchAnimationCoversTheWholeScreenWhileTheManagerAsksForIt) {
  SessionLauncherView& view = launcher.view();
  // The overlay is created when asked for and does not sit hidden in the view, so a search by type
  // finds nothing yet.
  EXPECT_EQ(view.findChild<GIFView*>(), nullptr);

  launcher.manager().showLaunchOverlay = true;
  auto* overlay = view.findChild<GIFView*>();
  ASSERT_NE(overlay, nullptr);
  // The overlay is a child of the view, so covering it means having the view's own rectangle,
  // which starts at 0,0.
  EXPECT_TRUE(testsupport::waitUntil([&] { return overlay->geometry() == view.rect(); }));
  EXPECT_TRUE(overlay->isVisible());
  for (const QPoint point : {view.rect().center(), QPoint(2, 2), view.rect().bottomRight() - QPoint(2, 2)}) {
    // childAt() returns the innermost visible child at the point, which may be a part of the
    // overlay, so its descendants count as cover too.
    QWidget* top = view.childAt(point);
    EXPECT_TRUE(top == overlay || overlay->isAncestorOf(top)) << "covered at " << point.x() << "," << point.y();
  }
  // Lying on top stops the mouse but not the keyboard. The shortcut is held off by Launch being
  // disabled, which the key press below tries out.
  EXPECT_FALSE(launchButton()->isEnabled()) << "covered controls take no input";
  pressCtrlReturn();
  testsupport::pumpEvents(std::chrono::milliseconds(400));
  EXPECT_EQ(launcher.alerts.count(), 0u);

  launcher.manager().showLaunchOverlay = false;
  // The overlay must be gone from the view as soon as the flag drops, without waiting for events.
  EXPECT_EQ(view.findChild<GIFView*>(), nullptr);
  EXPECT_TRUE(launchButton()->isEnabled());
  EXPECT_TRUE(view.childAt(launchButton()->mapTo(&view, QPoint(3, 3))) != nullptr);
}

}  // namespace

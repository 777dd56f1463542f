// The launcher by keyboard alone: Tab visits every control once, in the
// order they stand on the screen, and each shows that it has the focus; the
// keypad's Enter with Ctrl launches like Ctrl+Return.
#include "support/TestEnvironment.h"
#include "support/launcher/LauncherHarness.h"
#include "ui/kit/Style.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QScrollArea>
#include <QTest>

namespace {

using testsupport::LauncherHarness;

class LauncherKeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::Style::installIconTheme();
    // Two items give two links with the same object name, which is why newsLink stands twice in
    // the expected Tab order.
    launcher.manager().news = {
        RDPManager::NewsItem{QUuid::createUuid(), QStringLiteral("Status"), QStringLiteral("All servers run."),
                             QStringLiteral("https://osku.example/status")},
        RDPManager::NewsItem{QUuid::createUuid(), QStringLiteral("Help"), QStringLiteral("Ask us."),
                             QStringLiteral("https://osku.example/support")},
    };
    // Lets the view take up the new items before a test walks the focus order.
    testsupport::pumpEvents(std::chrono::milliseconds(50));
  }

  // The screen's pixels around widget (its focus frame may lie just outside it).
  QImage around(QWidget* widget) {
    QWidget& view = launcher.view();
    // The area starts 3 pixels up and left of the widget and is 6 larger each way, leaving a
    // margin of 3 on every side: a control of 100 by 20 is grabbed as 106 by 26.
    const QRect area(widget->mapTo(&view, QPoint(-3, -3)), widget->size() + QSize(6, 6));
    return view.grab(area).toImage();
  }

  // Tab from the focused widget; the widget that has the focus then.
  static QWidget* tab() {
    // Some widget must have the focus already, as the key press is sent to it.
    QWidget* from = QApplication::focusWidget();
    QTest::keyClick(from, Qt::Key_Tab);
    return QApplication::focusWidget();
  }

  LauncherHarness launcher;
};

TEST_F(LauncherKeyboardTest, TabVisitsEveryControlOnceInScreenOrderEachWithVisibleFocus) {
  auto* first = launcher.find(QStringLiteral("usernameField"));
  // The reason counts as keyboard focus, and some styles draw a focus frame only for that.
  first->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(testsupport::waitUntil([&] { return first->hasFocus(); }));

  QStringList visited{first->objectName()};
  std::vector<QWidget*> stops{first};
  // The walk ends when Tab comes back to the first field. The limit of 40 stops an order that
  // loops without ever reaching it again; the list is then too long and fails the comparison
  // below.
  for (int step = 0; step < 40; ++step) {
    QWidget* now = tab();
    ASSERT_NE(now, nullptr);
    if (now == first) break;
    visited << now->objectName();
    stops.push_back(now);
  }
  const QStringList expected{
      QStringLiteral("usernameField"),       QStringLiteral("refreshButton"),       QStringLiteral("customAddressField"),
      QStringLiteral("passwordField"),       QStringLiteral("showPasswordButton"),  QStringLiteral("autoLaunchBox"),
      QStringLiteral("rememberUsernameBox"), QStringLiteral("rememberPasswordBox"), QStringLiteral("enableSoundBox"),
      QStringLiteral("newsLink"),            QStringLiteral("newsLink"),            QStringLiteral("clearButton"),
      QStringLiteral("launchButton")};
  EXPECT_EQ(visited, expected) << "no invisible stop (the scroll area), every control once";

  // Visible focus: the pixels around each control differ with and without it.
  for (QWidget* stop : stops) {
    SCOPED_TRACE(stop->objectName().toStdString());
    // The focus has to be somewhere else for the first picture. The first field cannot serve as
    // its own alternative, so the last stop stands in for it.
    QWidget* elsewhere = stop == first ? stops.back() : first;
    elsewhere->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(testsupport::waitUntil([&] { return elsewhere->hasFocus(); }));
    // Taken only once the focus has really moved, so the focus is what differs between the two
    // pictures.
    const QImage without = around(stop);
    stop->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(testsupport::waitUntil([&] { return stop->hasFocus(); }));
    const QImage with = around(stop);
    EXPECT_NE(with, without) << "the focus shows";
  }
}

TEST_F(LauncherKeyboardTest, TabIntoTheScrolledSectionsBringsTheFocusedControlIntoView) {
  // A height of 300 is meant to leave the sections taller than the viewport, so that there is
  // something to scroll.
  launcher.view().resize(700, 300);
  testsupport::pumpEvents(std::chrono::milliseconds(50));
  auto* scroll = launcher.find<QScrollArea>(QStringLiteral("launcherScroll"));
  ASSERT_NE(scroll, nullptr);
  auto* launch = launcher.find(QStringLiteral("launchButton"));
  launch->setFocus(Qt::TabFocusReason);
  // Moves the username field out at the top first. Without this it would be in view already and
  // the check would pass with no scrolling at all.
  scroll->ensureVisible(0, scroll->widget()->height());  // scrolled down to the news
  ASSERT_TRUE(testsupport::waitUntil([&] { return launch->hasFocus(); }));
  QWidget* next = tab();  // round to the top of the sections
  ASSERT_EQ(next->objectName(), QStringLiteral("usernameField"));
  // Mapped into the viewport's coordinates, where the visible part is the viewport's own
  // rectangle. The whole field has to lie inside it, not just an edge.
  const QRect shown = QRect(next->mapTo(scroll->viewport(), QPoint(0, 0)), next->size());
  EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << "the field is scrolled into view";
}

TEST_F(LauncherKeyboardTest, CtrlEnterOnTheKeypadLaunchesLikeCtrlReturn) {
  int presses = 0;
  auto* launch = launcher.find<QAbstractButton>(QStringLiteral("launchButton"));
  // Counts the button's clicked signal, so the shortcut is seen to act through the button itself.
  QObject::connect(launch, &QAbstractButton::clicked, [&] { ++presses; });
  auto* field = launcher.find(QStringLiteral("passwordField"));
  field->setFocus();
  using Press = std::pair<Qt::Key, Qt::KeyboardModifiers>;
  // Qt has separate key codes for Return and the keypad's Enter, and the latter also carries the
  // keypad modifier, so a shortcut for Ctrl+Return alone does not match the second press.
  for (const auto& [key, modifiers] : {Press{Qt::Key_Return, Qt::ControlModifier},
                                       Press{Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier}}) {
    // Compared with the count before each press, so one key cannot pass on the strength of the
    // other.
    const int before = presses;
    LauncherHarness::press(field, key, modifiers);
    EXPECT_TRUE(testsupport::waitUntil([&] { return presses == before + 1; })) << "key " << key;
  }
  // While a launch is under way neither key does anything.
  launcher.manager().isConnecting = true;
  const int before = presses;
  LauncherHarness::press(field, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
  LauncherHarness::press(field, Qt::Key_Return, Qt::ControlModifier);
  // Nothing can be waited for when no click should come, so the loop runs for a while to let a
  // late one arrive.
  testsupport::pumpEvents(std::chrono::milliseconds(300));
  EXPECT_EQ(presses, before);
}

}  // namespace

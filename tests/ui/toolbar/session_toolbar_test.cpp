/*
 * Opens, drags, folds and closes the session toolbar and checks its position, its contents and
 * what remains after it closes. The controller behind it is reached through static calls and holds
 * one toolbar at a time, so each test leaves it dismissed for the next. A toolbar may be prepared
 * hidden, is shown for one manager, then follows that manager's session window until dismiss().
 * Panels are deleted later, not within dismiss(), so tests watch them through QPointer and run the
 * deferred deletions themselves.
 */
#include "platform/observing/NotificationHub.h"
#include "session/manager/RDPManager.h"
#include "session/manager/SessionToolbar.h"
#include "ui/toolbar/RDPToolbarPanel.h"
#include "ui/toolbar/RDPToolbarView.h"
#include "ui/toolbar/RDPToolbarWindowController.h"
#include "ui/toolbar/SessionToolbarBridge.h"
#include "ui/toolbar/ToolbarButton.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

using Controller = RDPToolbarWindowController;

class SessionToolbarTest : public ::testing::Test {
 protected:
  void SetUp() override { manager_ = RDPManager::create(); }
  void TearDown() override {
    // The controller's state is static and would outlast the fixture: a toolbar left open would
    // make the next test's show() do nothing.
    Controller::dismiss();
    runDeferredDeletes();
  }

  // A closed panel goes at the next turn of the application's event loop;
  // tests pump events outside it, so they run those deletions themselves.
  static void runDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  // Null when no toolbar is open. A panel that was closed by its own control is still returned
  // until dismiss().
  static RDPToolbarPanel* panel() { return Controller::shared() != nullptr ? Controller::shared()->window() : nullptr; }

  // After dismiss(): no controller, follow timer or observer is left, and the
  // panel is deleted once control returns to the event loop.
  static void expectDismissed(const QPointer<RDPToolbarPanel>& dismissed) {
    // These three hold as soon as dismiss() returns, so they are checked without waiting. The
    // panel's deletion is the one part that takes another turn.
    EXPECT_EQ(Controller::shared(), nullptr);
    EXPECT_EQ(Controller::followTimerCount(), 0);
    EXPECT_EQ(Controller::observerCount(), 0);
    EXPECT_TRUE(testsupport::waitUntil([&] {
      runDeferredDeletes();
      return dismissed.isNull();
    }));
  }

  static int livePanels() {
    int count = 0;
    // Hidden panels and those still awaiting deletion count too, so run the deferred deletions
    // before expecting a number.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (qobject_cast<RDPToolbarPanel*>(widget) != nullptr) ++count;
    }
    return count;
  }

  static QRect availableArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

  // The Qt top-left the panel takes when no session window is known.
  static QPoint screenAnchoredTopLeft(int panelWidth) {
    const QRect area = availableArea();
    // Centres the panel, then goes 20 down from the top of the area. With an area at 0,0 that is
    // 1920 wide and a panel of 480, this gives 960 - 240 = 720 and y 20.
    return {qRound(area.x() + area.width() / 2.0 - panelWidth / 2.0), area.y() + 20};
  }

  // Drags the panel by delta, pressing on target (the panel or one of its children).
  static void drag(QWidget* target, QPoint delta) {
    // The global start is taken once, before the panel moves. The later events add delta to it, so
    // the distance stays right even though the panel shifts under the pointer.
    const QPointF start = target->mapToGlobal(QPointF(5, 5));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), start, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    // A move is caused by no button but reports the left one as held, which is how a drag differs
    // from a plain hover.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5) + delta, start + delta, Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    // sendEvent() delivers before it returns, so a test can read the new position straight after
    // drag().
    QCoreApplication::sendEvent(target, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5) + delta, start + delta, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
  }

  std::shared_ptr<RDPManager> manager_;
};

TEST_F(SessionToolbarTest, SecondShowKeepsTheOpenToolbarAndItsManager) {
  Controller::show(manager_);
  Controller* first = Controller::shared();
  ASSERT_NE(first, nullptr);
  auto other = RDPManager::create();

  // A request for another manager is ignored while a toolbar is open; it neither replaces the
  // first nor adds a timer or observers.
  Controller::show(other);

  EXPECT_EQ(Controller::shared(), first);
  EXPECT_EQ(livePanels(), 1);
  EXPECT_EQ(Controller::followTimerCount(), 1);
  EXPECT_EQ(Controller::observerCount(), 3);
  EXPECT_EQ(Controller::managerRef(), manager_);
  EXPECT_TRUE(panel()->isVisible());
}

TEST_F(SessionToolbarTest, DismissEndsEverythingAndTheNextShowStartsFresh) {
  Controller::show(manager_);
  QPointer<RDPToolbarPanel> firstPanel = panel();
  // Folded before closing, so a view or a state carried over to the next show() would be noticed.
  firstPanel->view()->setCollapsed(true);

  Controller::dismiss();
  expectDismissed(firstPanel);
  Controller::dismiss();  // closed already: nothing to do
  EXPECT_EQ(Controller::shared(), nullptr);

  Controller::show(manager_);
  ASSERT_NE(panel(), nullptr);
  EXPECT_FALSE(panel()->view()->isCollapsed());
  EXPECT_EQ(Controller::manualOffset(), QSizeF(0, 0));
  EXPECT_EQ(Controller::followTimerCount(), 1);
  EXPECT_EQ(Controller::observerCount(), 3);
  // Holds because expectDismissed() above has already waited for the first panel to be deleted.
  EXPECT_EQ(livePanels(), 1);
}

TEST_F(SessionToolbarTest, APreparedPanelIsBuiltHiddenAndIsTheOneItsManagersShowOpens) {
  Controller::prepare(manager_);
  QPointer<RDPToolbarPanel> prepared = Controller::preparedPanel();
  ASSERT_NE(prepared, nullptr);
  EXPECT_FALSE(prepared->isVisible());
  // Qt sets this attribute when the native window is created, so it can be checked while the panel
  // is still hidden.
  EXPECT_TRUE(prepared->testAttribute(Qt::WA_WState_Created)) << "its native window is made already";
  EXPECT_EQ(Controller::shared(), nullptr) << "prepared is not shown";
  Controller::prepare(manager_);
  // The same pointer shows that the second call built nothing new.
  EXPECT_EQ(Controller::preparedPanel(), prepared) << "prepared once per manager";

  Controller::show(manager_);
  // The prepared panel moves over to the controller as it is. After that the prepared slot is
  // empty, so the panel is not counted or dropped twice.
  EXPECT_EQ(panel(), prepared);
  EXPECT_TRUE(prepared->isVisible());
  EXPECT_EQ(Controller::preparedPanel(), nullptr);
  EXPECT_EQ(Controller::managerRef(), manager_);
  EXPECT_EQ(Controller::followTimerCount(), 1);
  EXPECT_EQ(Controller::observerCount(), 3);
  EXPECT_EQ(livePanels(), 1);
}

TEST_F(SessionToolbarTest, APreparedPanelThatIsNotShownGoesAndLetsGoOfItsManager) {
  // Dropped by the session's end (dismiss), or by the show of another manager's toolbar.
  for (const bool endedBeforeShow : {true, false}) {
    SCOPED_TRACE(endedBeforeShow ? "dismissed" : "another manager's show");
    auto other = RDPManager::create();
    // Watches the manager without owning it, so its end can be proved once the test gives up its
    // own share.
    const std::weak_ptr<RDPManager> otherRef = other;
    Controller::prepare(other);
    QPointer<RDPToolbarPanel> prepared = Controller::preparedPanel();
    ASSERT_NE(prepared, nullptr);
    if (endedBeforeShow) {
      Controller::dismiss();
      EXPECT_EQ(Controller::shared(), nullptr);
    } else {
      Controller::show(manager_);
      ASSERT_NE(panel(), nullptr);
      // A panel prepared for one manager must not open for another, since its buttons would act on
      // the wrong session.
      EXPECT_NE(panel(), prepared.data());
      EXPECT_EQ(Controller::managerRef(), manager_);
    }
    EXPECT_EQ(Controller::preparedPanel(), nullptr);
    // Waits for the panel itself to go first, because the manager can only expire once nothing
    // belonging to the panel holds it.
    EXPECT_TRUE(testsupport::waitUntil([&] {
      runDeferredDeletes();
      return prepared.isNull();
    }));
    other.reset();
    EXPECT_TRUE(otherRef.expired());
    // In the second turn this closes the toolbar shown for the fixture's manager. After the first
    // turn it has nothing left to close.
    Controller::dismiss();
    runDeferredDeletes();
  }
}

TEST_F(SessionToolbarTest, WithoutASessionWindowThePanelSitsNearTheTopOfTheScreenAndDragsFreely) {
  Controller::show(manager_);
  RDPToolbarPanel* shown = panel();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->size(), QSize(480, 80));
  EXPECT_EQ(shown->pos(), screenAnchoredTopLeft(480));

  // Pressing on a button drags the panel as well.
  drag(shown->view()->button("Settings"), QPoint(-70, 45));
  EXPECT_EQ(shown->pos(), screenAnchoredTopLeft(480) + QPoint(-70, 45));
  // The offset is a distance from a session window. Without one, the drag just moves the panel and
  // leaves nothing to remember.
  EXPECT_EQ(Controller::manualOffset(), QSizeF(0, 0));
  Controller::followRDPWindow();  // nothing to follow
  EXPECT_EQ(shown->pos(), screenAnchoredTopLeft(480) + QPoint(-70, 45));

  // A change of the screens puts it back.
  QScreen* screen = QGuiApplication::primaryScreen();
  // Sent by hand with the unchanged area, so the move that follows comes from the signal and not
  // from a different screen size. The dragged position is given up.
  emit screen->availableGeometryChanged(screen->availableGeometry());
  EXPECT_EQ(shown->pos(), screenAnchoredTopLeft(shown->width()));
}

TEST_F(SessionToolbarTest, FollowsASessionWindowOfOursAndKeepsTheDraggedDistance) {
  QWidget session;
  session.setGeometry(100, 200, 600, 400);
  session.show();
  // The window handle exists only once the native window does, and its geometry is read just
  // below.
  ASSERT_TRUE(testsupport::waitUntil([&] { return session.windowHandle() != nullptr && session.isVisible(); }));
  manager_->rdpWindow = static_cast<RDPManager::PlatformWindow>(session.winId());
  const QRect frame = session.windowHandle()->geometry();
  // Half of the 480 wide panel is taken from the middle of the session. For a window at x 100 and
  // 600 wide, this gives 100 + 300 - 240 = 160.
  const int centredX = frame.x() + frame.width() / 2 - 240;

  Controller::show(manager_);
  RDPToolbarPanel* shown = panel();
  ASSERT_NE(shown, nullptr);
  // Placed first 88 below the session's top edge (by its lower edge), then
  // followed up to 20 above it (by its top edge).
  EXPECT_EQ(shown->pos(), QPoint(centredX, frame.y() + 8));
  EXPECT_TRUE(testsupport::waitUntil([&] { return shown->pos() == QPoint(centredX, frame.y() - 20); }));

  drag(shown, QPoint(30, 50));
  // Counted from the followed position: 20 above the session's top, moved 50 down, ends 30 below
  // it.
  const QPoint dropped = QPoint(centredX + 30, frame.y() + 30);
  EXPECT_EQ(shown->pos(), dropped);
  EXPECT_EQ(Controller::manualOffset(), QSizeF(30, -50));  // y-up: 50 further down
  testsupport::pumpEvents(std::chrono::milliseconds(100));  // several follow ticks
  EXPECT_EQ(shown->pos(), dropped);

  session.move(session.pos() + QPoint(40, 25));
  // The session's move is added to the dropped position, so the dragged distance survives. A
  // follow step that ignored the offset would pull the panel back to the centre.
  EXPECT_TRUE(testsupport::waitUntil([&] { return shown->pos() == dropped + QPoint(40, 25); }))
      << shown->pos().x() << "," << shown->pos().y();
}

TEST_F(SessionToolbarTest, HideFoldsToLogoDividerAndShow) {
  Controller::show(manager_);
  RDPToolbarView* view = panel()->view();
  const QStringList expanded{"Logo", "Divider", "Hide", "Reconnect", "Settings", "Divider", "End Session"};
  EXPECT_EQ(view->visibleItems(), expanded);

  view->button("Hide")->click();
  EXPECT_EQ(view->visibleItems(), (QStringList{"Logo", "Divider", "Show"}));
  // Folding changes the contents of the bar and not the size of the panel, so its position needs
  // no correction.
  EXPECT_EQ(panel()->size(), QSize(480, 80));

  view->button("Show")->click();
  EXPECT_EQ(view->visibleItems(), expanded);
  // Show and Hide are both looked up although one of them is hidden at this moment, so both
  // buttons have to exist in either state.
  for (const QString title : {"Show", "Hide", "Reconnect", "Settings", "End Session"}) {
    EXPECT_EQ(view->button(title)->isDestructive(), title == "End Session") << title.toStdString();
  }
}

TEST_F(SessionToolbarTest, EndSessionClosesTheToolbarAtOnce) {
  Controller::show(manager_);
  QPointer<RDPToolbarPanel> shown = panel();
  // The toolbar is closed from inside its own button's click. Deleting the panel right there would
  // destroy the button while its handler is still running, hence the later deletion.
  shown->view()->button("End Session")->click();
  EXPECT_EQ(Controller::shared(), nullptr);
  EXPECT_EQ(Controller::followTimerCount(), 0);
  ASSERT_FALSE(shown.isNull());  // deleted once the click has returned
  EXPECT_FALSE(shown->isVisible());
  EXPECT_TRUE(testsupport::waitUntil([&] {
    runDeferredDeletes();
    return shown.isNull();
  }));
}

TEST_F(SessionToolbarTest, ThePanelsCloseControlClosesThePanelAndNothingElse) {
  // Set to a connected session, so that an unwanted disconnect would show up in the flag and in
  // the text.
  manager_->isConnected = true;
  manager_->statusText = QStringLiteral("Connected");
  Controller::show(manager_);
  QPointer<RDPToolbarPanel> shown = panel();
  // Recorded before the close, so the checks below compare with this toolbar's own state and not
  // with fixed numbers.
  Controller* const controller = Controller::shared();
  const int timers = Controller::followTimerCount();
  const int observers = Controller::observerCount();
  auto* close = shown->findChild<QAbstractButton*>(QStringLiteral("Close"));
  ASSERT_NE(close, nullptr);
  EXPECT_TRUE(close->isVisible());
  EXPECT_FALSE(close->icon().isNull());

  close->click();
  ASSERT_FALSE(shown.isNull());
  EXPECT_FALSE(shown->isVisible());
  // The controller, its follow timer and its observers stay until the next dismiss().
  EXPECT_EQ(Controller::shared(), controller);
  EXPECT_EQ(Controller::followTimerCount(), timers);
  EXPECT_EQ(Controller::observerCount(), observers);
  testsupport::pumpEvents(std::chrono::milliseconds(50));  // a disconnect would land by now
  EXPECT_TRUE(manager_->isConnected.get());
  EXPECT_EQ(manager_->statusText.get(), QStringLiteral("Connected"));
  EXPECT_FALSE(shown->isVisible()) << "following the session window does not reopen it";

  Controller::show(manager_);
  // The controller still exists, and that alone makes show() return early, even though its panel
  // is hidden.
  EXPECT_EQ(Controller::shared(), controller) << "no second toolbar opens before dismiss()";
  EXPECT_FALSE(shown->isVisible());

  Controller::dismiss();
  expectDismissed(shown);
}

TEST_F(SessionToolbarTest, TheBarIsItsContentPlusItsInsetsBelowTheCloseControl) {
  Controller::show(manager_);
  RDPToolbarPanel* shown = panel();
  RDPToolbarView* view = shown->view();
  const auto* close = shown->findChild<QAbstractButton*>(QStringLiteral("Close"));
  ASSERT_NE(close, nullptr);
  for (const bool collapsed : {false, true}) {
    view->setCollapsed(collapsed);
    // Applies pending layout changes at once. The panel goes first because its layout sets the
    // size that the view's layout then divides up.
    shown->layout()->activate();
    view->layout()->activate();
    int contentHeight = 0;
    // Starts at the far end on either side, so the first visible child replaces both limits.
    int leftmost = view->width();
    int rightmost = 0;
    for (const QWidget* item : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (item->isHidden()) continue;
      contentHeight = std::max(contentHeight, item->height());
      leftmost = std::min(leftmost, item->x());
      // QRect::right() is the last pixel inside, so 1 is added to get the edge: a child at x 14
      // and 40 wide has right() 53 and ends at 54.
      rightmost = std::max(rightmost, item->geometry().right() + 1);
      EXPECT_GE(item->y(), 8) << item->objectName().toStdString();
      EXPECT_LE(item->geometry().bottom() + 1, view->height() - 8) << item->objectName().toStdString();
    }
    // The 16 is the inset of 8 above and 8 below the tallest visible child, so the bar takes its
    // height from its contents.
    EXPECT_EQ(view->height(), contentHeight + 16) << collapsed;
    EXPECT_EQ(leftmost, 14) << collapsed;  // the content keeps to the leading edge
    EXPECT_LE(rightmost, view->width() - 14) << collapsed;
    EXPECT_EQ(view->width(), shown->width() - 12) << collapsed;  // room for the shadow on either side
    // The whole close control lies above the bar, in the folded state as well, so the two do not
    // overlap.
    EXPECT_LT(close->geometry().bottom(), view->y()) << collapsed;
    EXPECT_LE(view->geometry().bottom() + 1, shown->height()) << collapsed;
  }
  EXPECT_EQ(shown->size(), QSize(480, 80));
}

TEST_F(SessionToolbarTest, ReconnectAndSettingsPostTheirNotificationsAndReconnectRaisesTheMainWindow) {
  QWidget mainWindow;
  mainWindow.setWindowTitle("Osku");
  mainWindow.show();
  ASSERT_TRUE(testsupport::waitUntil([&] { return mainWindow.windowHandle() != nullptr; }));
  // Hidden again after its native window was made, so that Reconnect has to bring it back and not
  // merely find it visible.
  mainWindow.hide();
  int showHome = 0;
  int openSettings = 0;
  auto& hub = platform::NotificationHub::shared();
  // The slots refer to local counters, while the hub is shared and outlives the test. That is why
  // both connections are cut at the end.
  const auto homeConnection = QObject::connect(&hub, &platform::NotificationHub::oskuShowHome, [&] { ++showHome; });
  const auto settingsConnection =
      QObject::connect(&hub, &platform::NotificationHub::oskuOpenSettings, [&] { ++openSettings; });

  Controller::show(manager_);
  panel()->view()->button("Settings")->click();
  EXPECT_EQ(openSettings, 1);
  // Each button is checked against both counters, so a click that posted the other notification as
  // well would fail.
  EXPECT_EQ(showHome, 0);
  EXPECT_NE(Controller::shared(), nullptr);  // the session goes on

  panel()->view()->button("Reconnect")->click();
  EXPECT_EQ(showHome, 1);
  EXPECT_EQ(openSettings, 1);
  EXPECT_TRUE(mainWindow.isVisible());
  // Activation is up to the window system and arrives later than visibility, so it is waited for.
  EXPECT_TRUE(testsupport::waitUntil([&] { return QApplication::activeWindow() == &mainWindow; }));

  QObject::disconnect(homeConnection);
  QObject::disconnect(settingsConnection);
}

TEST_F(SessionToolbarTest, TheSessionReachesTheToolbarThroughItsRegisteredBridge) {
  // The session knows just the SessionToolbar interface. Registering first is what makes
  // registered() return an object here.
  SessionToolbarBridge::registerWithSession();
  SessionToolbar* toolbar = SessionToolbar::registered();
  ASSERT_NE(toolbar, nullptr);
  EXPECT_FALSE(toolbar->isShown());
  toolbar->show(manager_);
  EXPECT_TRUE(toolbar->isShown());
  // Shows that the call through the interface opened the real panel and did not merely set a flag.
  EXPECT_NE(panel(), nullptr);
  toolbar->dismiss();
  EXPECT_FALSE(toolbar->isShown());
  // A second dismiss() has to be harmless, since the toolbar may already have been closed from its
  // own button when the session ends.
  toolbar->dismiss();
  EXPECT_FALSE(toolbar->isShown());
}

}  // namespace

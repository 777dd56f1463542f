// The main window against real session managers, drawn off screen: the
// sidebar and its screens, the manager's alert, the setup-wizard sheet, the
// settings request from the toolbar, and the window group.
#include "platform/observing/NotificationHub.h"
#include "platform/settings/Deployment.h"
#include "runtime/SetupStop.h"
#include "session/manager/RDPManager.h"
#include "support/MainWindowReady.h"
#include "support/RuntimeSetupFixture.h"
#include "support/TestEnvironment.h"
#include "ui/app/ContentView.h"
#include "ui/app/ManagerAlert.h"
#include "ui/app/OskuApp.h"
#include "ui/app/Sidebar.h"
#include "ui/kit/Style.h"
#include "ui/launcher/SessionLauncherView.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/SupportView.h"
#include "ui/setup/SetupWizardSheet.h"
#include "ui/setup/SetupWizardView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

using namespace std::chrono_literals;
using testsupport::waitUntil;

// Takes the class name from the meta-object, so tests can compare screens by type. A window
// without a current screen gives an empty string, which lets polling conditions call this at any
// moment.
QString screenName(const ContentView& window) {
  return window.currentScreen() != nullptr ? QString::fromLatin1(window.currentScreen()->metaObject()->className())
                                           : QString();
}

// Sends a real mouse click rather than setting the row, so the list's own selection handling runs.
// visualItemRect() is in viewport coordinates, hence the viewport as target. The row must exist,
// as item() returns null otherwise.
void clickRow(QListWidget* list, int row) {
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                    list->visualItemRect(list->item(row)).center());
}

// Hidden windows are left out. The order is that of topLevelWidgets(), which is not a promise
// about the order of opening.
QList<ContentView*> openMainWindows() {
  QList<ContentView*> windows;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* window = qobject_cast<ContentView*>(widget); window != nullptr && window->isVisible()) {
      windows.append(window);
    }
  }
  return windows;
}

// Deletes what was queued with deleteLater(); tests call it inside their polling conditions,
// because event processing outside exec() can leave such objects alive.
void runDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class ContentViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::Style::installIconTheme();  // as the application does at start
    platform::Deployment::setCurrentForTests(platform::Deployment{});  // nothing leaves the machine
    // Wizard passes run inside the sandbox; the sidebar's logo comes from its
    // resources: an opaque square, so the rounded clip shows at its corners.
    QImage logo(64, 64, QImage::Format_ARGB32);
    logo.fill(QColor(20, 90, 200));
    logo.save(runtime.resources() + QStringLiteral("/Logo.png"));
  }

  void TearDown() override {
    // A wizard's pass runs on in the sandbox after its sheet closed; the
    // sandbox goes only after the pass.
    for (const auto& model : models) EXPECT_TRUE(waitUntil([&] { return !model->isRunning(); }, 30s));
    // Destroys the windows while the sandbox still exists; deletions they queued are run right
    // after, not left for a later test.
    windows.clear();
    runDeferredDeletes();
  }

  // The setup model of the window's open sheet, kept for the end of the test.
  std::shared_ptr<SetupManager> sheetModel(const ContentView& window) {
    // A sheet without a wizard yields null and nothing is stored. Calling this twice for one sheet
    // stores the model twice, which merely makes TearDown() check it again.
    if (window.setupSheet()->wizard() == nullptr) return nullptr;
    models.push_back(window.setupSheet()->wizard()->manager());
    return models.back();
  }

  // The reference stays valid when further windows are opened, because the vector holds pointers
  // and growing it does not move the windows. Readiness is checked with EXPECT, since a fatal
  // assertion cannot be used in a function that returns a value.
  ContentView& openWindow() {
    windows.push_back(std::make_unique<ContentView>());
    ContentView& window = *windows.back();
    window.show();
    EXPECT_TRUE(testsupport::waitUntilReady(window));
    return window;
  }

  // Asking for activation is only a request to the window system, so the result is polled and
  // returned for the caller to assert.
  static bool activate(QWidget& window) {
    window.activateWindow();
    return waitUntil([&] { return QApplication::activeWindow() == &window; });
  }

  // Declared first and therefore destroyed last, after the windows and models that work inside it.
  testsupport::RuntimeSetupFixture runtime;
  std::vector<std::shared_ptr<SetupManager>> models;
  std::vector<std::unique_ptr<ContentView>> windows;
};

TEST_F(ContentViewTest, FirstWindowShowsTheLauncherWithTheFirstEntrySelected) {
  ContentView& window = openWindow();
  EXPECT_EQ(window.selectedTab(), std::optional<int>(0));
  EXPECT_EQ(screenName(window), QStringLiteral("SessionLauncherView"));
  EXPECT_EQ(window.minimumSize(), QSize(700, 500));
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Osku"));

  QListWidget* list = window.sidebar()->list();
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->currentRow(), 0);
  // The current row and the selection are separate states in a list widget, so both are checked.
  EXPECT_EQ(list->selectedItems(), QList<QListWidgetItem*>{list->item(0)});
  const struct {
    QString label;
    int tag;
  } entries[] = {{QStringLiteral("Session Launcher"), 0}, {QStringLiteral("Settings"), 1}, {QStringLiteral("Support"), 2}};
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(list->item(row)->text(), entries[row].label);
    // The tag stored under UserRole is the number that selectedTab holds; here it equals the row.
    EXPECT_EQ(list->item(row)->data(Qt::UserRole).toInt(), entries[row].tag);
    EXPECT_FALSE(list->item(row)->icon().isNull()) << entries[row].label.toStdString();
  }
}

TEST_F(ContentViewTest, SidebarKeepsItsWidthAndTheLogoItsFrameAtTheFoot) {
  ContentView& window = openWindow();
  // The first size is the window's minimum and the second far larger, so a sidebar that grew with
  // the window would leave the 180 to 200 range.
  for (const QSize size : {QSize(700, 500), QSize(1400, 900)}) {
    window.resize(size);
    testsupport::pumpEvents(50ms);
    const QWidget* sidebar = window.sidebar();
    EXPECT_GE(sidebar->width(), 180) << size.width();
    EXPECT_LE(sidebar->width(), 200) << size.width();

    const auto* logo = window.findChild<QLabel*>(QStringLiteral("sidebarLogo"));
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->size(), QSize(160, 160));
    const QRect inSidebar(logo->mapTo(sidebar, QPoint(0, 0)), logo->size());
    // QRect::right() is the last pixel inside, hence the extra 1. In a 200 wide sidebar the logo
    // spans 20 to 179 and leaves 20 on both sides. A width of 181 leaves 10 and 11, which is why a
    // difference of 1 passes.
    EXPECT_LE(std::abs(inSidebar.left() - (sidebar->width() - inSidebar.right() - 1)), 1) << "centred";
    // In a 500 high sidebar the logo covers rows 314 to 473, leaving 500 - 473 - 1 = 26 below it.
    EXPECT_EQ(sidebar->height() - inSidebar.bottom() - 1, 16 + 10) << "16 below, inset 10";
    const QWidget* list = window.sidebar()->list();
    // Position plus height is already the first row below the list, so no 1 is subtracted here.
    // With the logo's top at 314 the list has to end at 288.
    EXPECT_EQ(inSidebar.top() - (list->mapTo(sidebar, QPoint(0, 0)).y() + list->height()), 16 + 10)
        << "the list ends above the logo column";
  }

  // The logo is scaled up to fill its frame, clipped to rounded corners.
  const QImage logo = window.findChild<QLabel*>(QStringLiteral("sidebarLogo"))->pixmap().toImage();
  ASSERT_FALSE(logo.isNull());
  EXPECT_EQ(qAlpha(logo.pixel(0, 0)), 0) << "corner clipped";
  EXPECT_EQ(qAlpha(logo.pixel(logo.width() - 1, logo.height() - 1)), 0) << "corner clipped";
  // Taken midway along the top edge, away from the rounded corners: the clip must cut the corners
  // without trimming the straight sides.
  EXPECT_EQ(qAlpha(logo.pixel(logo.width() / 2, 1)), 255) << "edge kept";
  // The centre keeps the colour that SetUp() painted, which shows that the picture is the
  // sandbox's Logo.png.
  EXPECT_EQ(logo.pixelColor(logo.width() / 2, logo.height() / 2), QColor(20, 90, 200));
}

TEST_F(ContentViewTest, ManagerIsMadeOnceTheWindowIsShownAndGoesWithIt) {
  // Not made through openWindow(), so it is not shown and windows.clear() below does not touch it.
  ContentView hidden;
  testsupport::pumpEvents(50ms);
  EXPECT_EQ(hidden.rdpManager(), nullptr);

  ContentView& window = openWindow();
  // A weak pointer, because a shared one held by the test would itself keep the manager alive and
  // the final check could not pass.
  std::weak_ptr<RDPManager> manager = window.rdpManager();
  clickRow(window.sidebar()->list(), 1);  // the settings screen holds it too
  ASSERT_TRUE(waitUntil([&] { return screenName(window) == QStringLiteral("SettingsView"); }));
  // Destroys the window behind the reference above, which must not be used from here on.
  windows.clear();
  EXPECT_TRUE(waitUntil([&] {
    runDeferredDeletes();
    return manager.expired();
  }));
}

TEST_F(ContentViewTest, SidebarSelectionSwapsTheDetailScreen) {
  ContentView& window = openWindow();
  QListWidget* list = window.sidebar()->list();
  const struct {
    int row;
    const char* screen;
  } steps[] = {{1, "SettingsView"}, {2, "SupportView"}, {0, "SessionLauncherView"}, {1, "SettingsView"}};
  QWidget* firstSettings = nullptr;
  for (const auto& step : steps) {
    clickRow(list, step.row);
    EXPECT_EQ(window.selectedTab(), std::optional<int>(step.row));
    EXPECT_TRUE(waitUntil([&] { return screenName(window) == QLatin1String(step.screen); }))
        << step.screen << " shows " << screenName(window).toStdString();
    // Remembers the screen of the first visit; the loop's last step is Settings again, so the
    // pointers can be compared right after it.
    if (step.row == 1 && firstSettings == nullptr) firstSettings = window.currentScreen();
  }
  EXPECT_EQ(window.currentScreen(), firstSettings) << "coming back shows the same screen";

  // Nothing selected: the launcher.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                    list->visualItemRect(list->item(1)).center());
  // Row 1 was still selected from the last step, so the Ctrl-click takes it out of the selection
  // and leaves no tab at all, which differs from tab 0 even though both show the launcher.
  EXPECT_EQ(window.selectedTab(), std::nullopt);
  EXPECT_TRUE(waitUntil([&] { return screenName(window) == QStringLiteral("SessionLauncherView"); }));

  // A selection written by the window's state (the settings screen's save) moves the list too.
  window.selectedTab = 2;
  // The list must follow within the assignment itself, whereas the screen below is given time to
  // change.
  EXPECT_EQ(list->currentRow(), 2);
  EXPECT_TRUE(list->item(2)->isSelected());
  EXPECT_TRUE(waitUntil([&] { return screenName(window) == QStringLiteral("SupportView"); }));
  testsupport::pumpEvents(std::chrono::milliseconds(50));  // laid out in the window
  const auto* supportText = window.currentScreen()->findChild<QLabel*>(QStringLiteral("supportText"));
  ASSERT_NE(supportText, nullptr);
  // heightForWidth() is the height the wrapped text needs at the label's present width; anything
  // lower would cut off lines.
  EXPECT_GE(supportText->height(), supportText->heightForWidth(supportText->width()))
      << "the support text keeps every wrapped line inside the window";
  window.selectedTab = 0;
  EXPECT_TRUE(waitUntil([&] { return screenName(window) == QStringLiteral("SessionLauncherView"); }));
}

TEST_F(ContentViewTest, AlertShowsTheManagersTextsAndOKWritesShowAlertBack) {
  ContentView& window = openWindow();
  RDPManager& manager = *window.rdpManager();
  const QString message = QStringLiteral("Could not reach <b>10.0.0.1</b>.\n\nTry again.");
  manager.showError(QStringLiteral("Connection Failed"), message);

  // A QPointer turns null when the box is deleted, so the test can watch the deletion without
  // touching freed memory.
  QPointer<QMessageBox> box = window.alert()->box();
  ASSERT_FALSE(box.isNull());
  ASSERT_TRUE(waitUntil([&] { return box->isVisible(); }));
  EXPECT_EQ(box->parentWidget(), &window);
  EXPECT_EQ(box->windowModality(), Qt::WindowModal);
  EXPECT_EQ(box->text(), QStringLiteral("Connection Failed"));
  EXPECT_EQ(box->informativeText(), message);
  // The message contains a <b> tag on purpose. Qt's default automatic format could render it as
  // markup, while plain text shows the characters as they were given.
  for (const QLabel* label : box->findChildren<QLabel*>()) EXPECT_EQ(label->textFormat(), Qt::PlainText);
  const QList<QAbstractButton*> buttons = box->buttons();
  ASSERT_EQ(buttons.size(), 1);
  EXPECT_EQ(buttons.first()->text(), QStringLiteral("OK"));

  QTest::mouseClick(buttons.first(), Qt::LeftButton);
  EXPECT_FALSE(manager.showAlert());
  // The window forgets the box at once, while the box object itself is deleted later; that is why
  // its end is polled for separately.
  EXPECT_EQ(window.alert()->box(), nullptr);
  EXPECT_TRUE(waitUntil([&] {
    runDeferredDeletes();
    return box.isNull();
  }));

  // The next failure brings a new alert with its own texts; the manager
  // lowering the flag itself closes it.
  manager.showError(QStringLiteral("Display Server Error"), QStringLiteral("Quit Osku completely and try again."));
  box = window.alert()->box();
  ASSERT_FALSE(box.isNull());
  EXPECT_EQ(box->text(), QStringLiteral("Display Server Error"));
  EXPECT_EQ(box->informativeText(), QStringLiteral("Quit Osku completely and try again."));
  // A failure while the alert is open shows its texts in the same alert.
  manager.showError(QStringLiteral("Launch Failed"), QStringLiteral("Could not start the connection."));
  // The same pointer means that the open box was given new texts rather than replaced, and the
  // count below rules out a second box beside it.
  EXPECT_EQ(window.alert()->box(), box.data());
  EXPECT_EQ(box->text(), QStringLiteral("Launch Failed"));
  EXPECT_EQ(box->informativeText(), QStringLiteral("Could not start the connection."));
  EXPECT_EQ(window.findChildren<QMessageBox*>().size(), 1);
  manager.showAlert = false;
  // Either outcome counts as closed: the box may be merely hidden or already deleted by the time
  // of the poll.
  EXPECT_TRUE(waitUntil([&] { return box.isNull() || !box->isVisible(); }));
  EXPECT_EQ(window.alert()->box(), nullptr);
}

TEST_F(ContentViewTest, SetupRequestOpensOneSheetAndTheFlagGoesBackDown) {
  ContentView& window = openWindow();
  RDPManager& manager = *window.rdpManager();
  EXPECT_EQ(window.setupSheet()->dialog(), nullptr) << "the initial value raises nothing";

  manager.needsConnectionSetup = true;
  // needsConnectionSetup acts as a request that the window takes and lowers again, while
  // showSetupWizard stays up for as long as the sheet is open. Waiting for both conditions avoids
  // looking between the two steps.
  ASSERT_TRUE(waitUntil([&] { return window.setupSheet()->dialog() != nullptr && !manager.needsConnectionSetup(); }));
  QPointer<QDialog> sheet = window.setupSheet()->dialog();
  EXPECT_TRUE(window.showSetupWizard());
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(sheet->parentWidget(), &window);
  EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
  // Holding the model keeps its address from being reused, so the later comparison with the second
  // model is meaningful.
  const std::shared_ptr<SetupManager> firstModel = sheetModel(window);
  ASSERT_NE(firstModel, nullptr);

  // A request while the sheet is open keeps the open sheet and its model.
  manager.needsConnectionSetup = true;
  // The lowered flag shows that the second request was handled; without this wait, an unchanged
  // sheet could just mean that nothing had happened yet.
  ASSERT_TRUE(waitUntil([&] { return !manager.needsConnectionSetup(); }));
  testsupport::pumpEvents(50ms);
  EXPECT_EQ(window.setupSheet()->dialog(), sheet.data());
  EXPECT_EQ(window.setupSheet()->wizard()->manager(), firstModel);
  EXPECT_TRUE(window.showSetupWizard());

  // Closed by the user: the flag follows.
  QTest::keyClick(sheet, Qt::Key_Escape);
  // Checked without waiting: Escape has to lower the flag and clear dialog() before keyClick()
  // returns. Only the deletion of the sheet is polled for.
  EXPECT_FALSE(window.showSetupWizard());
  EXPECT_EQ(window.setupSheet()->dialog(), nullptr);
  EXPECT_TRUE(waitUntil([&] {
    runDeferredDeletes();
    return sheet.isNull();
  }));

  // The next request brings a new sheet with a new model.
  manager.needsConnectionSetup = true;
  ASSERT_TRUE(waitUntil([&] { return window.setupSheet()->dialog() != nullptr; }));
  const std::shared_ptr<SetupManager> secondModel = sheetModel(window);
  ASSERT_NE(secondModel, nullptr);
  EXPECT_NE(secondModel, firstModel);
  // Read after the dialog has appeared, so the request must be lowered by the time the sheet is
  // up.
  EXPECT_FALSE(manager.needsConnectionSetup());

  // The window's flag lowered elsewhere closes the sheet.
  window.showSetupWizard = false;
  EXPECT_EQ(window.setupSheet()->dialog(), nullptr);
}

TEST_F(ContentViewTest, ContinueAfterASuccessfulSetupClosesTheSheetAndTheNextRequestStartsAfresh) {
  // The client and the display server go into the sandbox before the window exists, because the
  // pass starts with the sheet and no later step adds them.
  runtime.addResourceClient();
  runtime.addResourceDisplayServer();
  ContentView& window = openWindow();
  RDPManager& manager = *window.rdpManager();
  manager.needsConnectionSetup = true;
  ASSERT_TRUE(waitUntil([&] { return window.setupSheet()->dialog() != nullptr; }));
  const std::shared_ptr<SetupManager> firstModel = sheetModel(window);
  ASSERT_NE(firstModel, nullptr);

  // The pass starts as the sheet opens and ends in "Continue".
  QPushButton* proceed = nullptr;
  // The button is looked up afresh in each poll and must also be visible, since a button that
  // merely exists does not show that the pass has ended.
  ASSERT_TRUE(waitUntil([&] {
    proceed = window.setupSheet()->dialog()->findChild<QPushButton*>(QStringLiteral("continueButton"));
    return proceed != nullptr && proceed->isVisible();
  }, 30s)) << "failure: " << firstModel->failureMessage().toStdString();
  EXPECT_TRUE(firstModel->isComplete());
  QTest::mouseClick(proceed, Qt::LeftButton);
  EXPECT_FALSE(window.showSetupWizard());
  EXPECT_EQ(window.setupSheet()->dialog(), nullptr);

  manager.needsConnectionSetup = true;
  ASSERT_TRUE(waitUntil([&] { return window.setupSheet()->dialog() != nullptr; }));
  const std::shared_ptr<SetupManager> secondModel = sheetModel(window);
  EXPECT_NE(secondModel, firstModel);
  // Both states are accepted because a quick pass can be over before the first poll sees it
  // running.
  EXPECT_TRUE(waitUntil([&] { return secondModel->isRunning() || secondModel->isComplete(); }))
      << "the new sheet starts its own pass";
}

TEST_F(ContentViewTest, SettingsRequestSwitchesEveryWindowAndThenBringsTheFirstForward) {
  ContentView& first = openWindow();
  ContentView& second = openWindow();
  // Makes the second window active beforehand, so that the first one coming forward later is a
  // real change.
  ASSERT_TRUE(activate(second));

  QElapsedTimer sincePost;
  // Started before the post, so the measured time covers the whole delay up to the activation.
  sincePost.start();
  platform::NotificationHub::shared().postOpenSettings();
  // No events are processed between the post and these checks, so the tab switch has to reach both
  // windows inside the call. The screens may follow later and are polled for.
  EXPECT_EQ(first.selectedTab(), std::optional<int>(1));
  EXPECT_EQ(second.selectedTab(), std::optional<int>(1));
  EXPECT_EQ(first.sidebar()->list()->currentRow(), 1);
  EXPECT_TRUE(waitUntil([&] {
    return screenName(first) == QStringLiteral("SettingsView") && screenName(second) == QStringLiteral("SettingsView");
  }));

  ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &first; }, 5s));
  // 95 rather than 100 leaves 5 ms for a timer that fires slightly early, yet still fails if the
  // window is raised together with the switch.
  EXPECT_GE(sincePost.elapsed(), 95) << "the first window comes forward 0.1 s after the switch";
}

TEST_F(ContentViewTest, TwoWindowsKeepTheirOwnManagerSelectionAlertAndSheet) {
  ContentView& first = openWindow();
  ContentView& second = openWindow();
  ASSERT_NE(first.rdpManager(), second.rdpManager());

  first.rdpManager()->username = QStringLiteral("alice");
  // A name typed into one manager must not show up in the other, so the two share no form state.
  EXPECT_TRUE(second.rdpManager()->username().isEmpty());

  clickRow(first.sidebar()->list(), 2);
  EXPECT_EQ(first.selectedTab(), std::optional<int>(2));
  EXPECT_EQ(second.selectedTab(), std::optional<int>(0));

  first.rdpManager()->showError(QStringLiteral("Missing Server"), QStringLiteral("Please select a server."));
  EXPECT_NE(first.alert()->box(), nullptr);
  EXPECT_EQ(second.alert()->box(), nullptr);

  second.rdpManager()->needsConnectionSetup = true;
  ASSERT_TRUE(waitUntil([&] { return second.setupSheet()->dialog() != nullptr; }));
  // Called for its side effect: the model is stored, so TearDown() waits for the pass that this
  // sheet started.
  sheetModel(second);
  EXPECT_EQ(first.setupSheet()->dialog(), nullptr);
  EXPECT_FALSE(first.showSetupWizard());
}

// The window group, with its own windows.
class WindowGroupTest : public ContentViewTest {};

TEST_F(WindowGroupTest, CtrlNOpensAFurtherWindowWithItsOwnManager) {
  OskuApp group;
  ContentView* first = group.openWindow();
  ASSERT_TRUE(testsupport::waitUntilReady(*first));
  ASSERT_TRUE(activate(*first));

  QTest::keyClick(first, Qt::Key_N, Qt::ControlModifier);
  ASSERT_TRUE(waitUntil([] { return openMainWindows().size() == 2; }));
  // The list has no reliable order, so the new window is whichever of the two is not the first.
  ContentView* second = openMainWindows().first() == first ? openMainWindows().last() : openMainWindows().first();
  ASSERT_TRUE(testsupport::waitUntilReady(*second));
  EXPECT_NE(second->rdpManager(), first->rdpManager());
  EXPECT_EQ(screenName(*second), QStringLiteral("SessionLauncherView"));
}

TEST_F(WindowGroupTest, ClosingTheLastWindowQuits) {
  OskuApp group;
  QPointer<ContentView> first = group.openWindow();
  QPointer<ContentView> second = group.openWindow();
  ASSERT_TRUE(testsupport::waitUntilReady(*first));
  ASSERT_TRUE(testsupport::waitUntilReady(*second));
  // Weak, so that the test does not prolong the life of the manager it watches.
  std::weak_ptr<RDPManager> firstManager = first->rdpManager();

  bool ranOnAfterTheFirstClosed = false;
  bool failSafe = false;
  // Queued, because exec() below blocks until the application quits. The window as context object
  // cancels the call if the window is gone by then.
  QTimer::singleShot(0, first, [&] { first->close(); });
  // The 300 ms give the application time to quit wrongly after the first window closed; exec()
  // would then return before this runs and the flag would stay false.
  QTimer::singleShot(300, second, [&] {
    ranOnAfterTheFirstClosed = true;
    second->close();
  });
  // Ends a hanging loop after 20 s with code 1, so a missing quit shows up as a failed test
  // instead of a stuck one.
  QTimer::singleShot(20000, qApp, [&] {
    failSafe = true;
    QCoreApplication::exit(1);
  });
  // A normal quit returns 0, which tells it apart from the fail-safe's 1.
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_FALSE(failSafe);
  EXPECT_TRUE(ranOnAfterTheFirstClosed) << "closing one of two windows keeps the application running";
  runDeferredDeletes();
  EXPECT_TRUE(first.isNull());
  EXPECT_TRUE(second.isNull());
  EXPECT_TRUE(waitUntil([&] { return firstManager.expired(); })) << "a closed window drops its manager";
  // Quitting stopped setup passes for the rest of the process; later tests run passes.
  EXPECT_TRUE(OskuBundledRuntime::setupPassesStopped());
  // The stop is state of the whole process, not of this group, so it has to be undone by hand.
  OskuBundledRuntime::resumeSetupPassesForTests();
}

}  // namespace

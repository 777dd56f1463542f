/*
 * Drives the settings screen through its own controls and reads the outcome in three places: the
 * manager, the stored defaults and the values the window passed in. Gestures go from
 * SettingsScreen to the real widgets, the view writes to the manager, and changes made on the
 * manager come back to the widgets. Saving is the step with a time order: values are stored and
 * the tab changes at once, while the disconnect follows after a delay, so the save tests read the
 * immediate results before they pump events.
 */
#include "platform/settings/UserDefaults.h"
#include "session/manager/RDPManager.h"
#include "ui/settings/SettingsView.h"

#include "support/TestEnvironment.h"
#include "support/launch/SessionHarness.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>

namespace {

using namespace std::chrono_literals;
namespace ud = platform::UserDefaults;

// What the main window hands the screen: its wizard flag and sidebar choice.
struct WindowState {
  // Both published values below are constructed with this announcer, so it has to be declared
  // before them and is destroyed after them.
  platform::ChangeAnnouncer changes;
  platform::Published<bool> showSetupWizard{changes, false};
  // Starts on tab 1, so a save that selects tab 0 is visible as a change and a reset can be seen
  // to leave it alone.
  platform::Published<std::optional<int>> selectedTab{changes, 1};
};

// The screen on its own window, with the user's gestures on its controls.
class SettingsScreen {
 public:
  // The view takes the window's published values themselves, so the WindowState has to outlive the
  // screen.
  SettingsScreen(std::shared_ptr<RDPManager> manager, WindowState& window)
      : view(std::make_unique<SettingsView>(std::move(manager), window.showSetupWizard, window.selectedTab)) {
    view->show();
  }

  QComboBox* picker() const { return child<QComboBox>("resolutionPicker"); }
  QCheckBox* soundToggle() const { return child<QCheckBox>("enableSoundToggle"); }
  QPushButton* resetButton() const { return child<QPushButton>("resetSettingsButton"); }
  QPushButton* saveButton() const { return child<QPushButton>("saveAndReturnButton"); }

  // Chooses a row with the keyboard, as a user does.
  void chooseRow(int row) const {
    // Home makes the number of Down presses absolute: row 3 is Home and three times Down,
    // whichever row was current before, even when none was. The rows in between are passed on the
    // way, so a test should read the manager only after the whole gesture.
    picker()->setFocus();
    QTest::keyClick(picker(), Qt::Key_Home);
    for (int i = 0; i < row; ++i) QTest::keyClick(picker(), Qt::Key_Down);
  }
  // Near the left edge: a check box only takes clicks on its box and text.
  void click(QAbstractButton* button) const {
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
  }

  // Held by pointer so that a test can destroy the screen while this object and the manager's
  // other owners are still there.
  std::unique_ptr<SettingsView> view;

 private:
  template <typename Widget>
  Widget* child(const char* name) const {
    // A missing control is reported by name, but the null pointer still goes back to the caller. A
    // fatal assertion cannot be used here because the function returns a value.
    auto* found = view->findChild<Widget*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
};

// The members build on each other in declaration order: the home comes first and goes last, so the
// manager and the screen live entirely within it, and the screen is destroyed before the window
// values it refers to.
class SettingsViewTest : public ::testing::Test {
 protected:
  testsupport::IsolatedHome home;
  std::shared_ptr<RDPManager> manager = RDPManager::create();
  WindowState window;
  SettingsScreen screen{manager, window};
};

// The label is written with the multiplication sign U+00D7, the stored value with a plain letter
// x, so the two texts have to be compared separately.
struct ResolutionRow {
  int row;
  const char16_t* label;
  const char* stored;
};

const ResolutionRow kRows[] = {
    {0, u"Auto (1280\u00D71024)", "1280x1024"}, {1, u"800\u00D7600", "800x600"},
    {2, u"1024\u00D7768", "1024x768"},          {3, u"1280\u00D71024", "1280x1024"},
    {4, u"1600\u00D71200", "1600x1200"},        {5, u"1920\u00D71080", "1920x1080"},
};

TEST_F(SettingsViewTest, EveryResolutionRowShowsItsLabelAndStoresItsValue) {
  // Fatal, because the loop below addresses rows 0 to 5 by index.
  ASSERT_EQ(screen.picker()->count(), 6);
  for (const ResolutionRow& expected : kRows) {
    SCOPED_TRACE(expected.row);
    EXPECT_EQ(screen.picker()->itemText(expected.row), QString::fromUtf16(expected.label));
    // Start from another value so the choice is seen to change it.
    manager->resolution = QStringLiteral("640x480");
    screen.chooseRow(expected.row);
    EXPECT_EQ(manager->resolution(), QString::fromLatin1(expected.stored));
    // Rows 0 and 3 both store 1280x1024. A view that looked its row up again from the stored value
    // would jump from row 3 to row 0, which this check catches.
    EXPECT_EQ(screen.picker()->currentIndex(), expected.row) << "the chosen row stays chosen";
  }
}

TEST_F(SettingsViewTest, ControlsFollowTheManager) {
  // No events are pumped between a write and the read after it, so the controls have to follow
  // within the assignment itself.
  manager->resolution = QStringLiteral("1920x1080");
  EXPECT_EQ(screen.picker()->currentText(), QStringLiteral(u"1920\u00D71080"));
  manager->resolution = QStringLiteral("1024x768");
  EXPECT_EQ(screen.picker()->currentText(), QStringLiteral(u"1024\u00D7768"));
  manager->resolution = QStringLiteral("2560x1440");
  EXPECT_EQ(screen.picker()->currentIndex(), -1) << "a size the picker does not offer marks no row";
  EXPECT_EQ(manager->resolution(), QStringLiteral("2560x1440")) << "showing a value never writes one";

  manager->enableSound = false;
  EXPECT_FALSE(screen.soundToggle()->isChecked());
  manager->enableSound = true;
  EXPECT_TRUE(screen.soundToggle()->isChecked());
}

TEST_F(SettingsViewTest, SoundToggleWritesTheSettingButSavesNothing) {
  ASSERT_TRUE(screen.soundToggle()->isChecked());
  screen.click(screen.soundToggle());
  EXPECT_FALSE(manager->enableSound());
  EXPECT_FALSE(ud::contains(QStringLiteral("enableSound"))) << "only saving stores the sound setting";
  screen.click(screen.soundToggle());
  EXPECT_TRUE(manager->enableSound());
}

TEST_F(SettingsViewTest, ResetShowsTheResetValuesAtOnceAndTheScreenStays) {
  // Row 5 and a switched-off sound both differ from the reset values, so the checks after the
  // reset cannot pass on untouched defaults.
  screen.chooseRow(5);
  screen.click(screen.soundToggle());
  ASSERT_EQ(manager->resolution(), QStringLiteral("1920x1080"));
  ASSERT_FALSE(manager->enableSound());

  screen.click(screen.resetButton());

  EXPECT_EQ(manager->resolution(), QStringLiteral("1280x1024"));
  EXPECT_TRUE(manager->enableSound());
  // Rows 0 and 3 both carry this data and both show this size, so these two checks accept either
  // row.
  EXPECT_EQ(screen.picker()->currentData().toString(), QStringLiteral("1280x1024"));
  EXPECT_TRUE(screen.picker()->currentText().contains(QStringLiteral(u"1280\u00D71024")));
  EXPECT_TRUE(screen.soundToggle()->isChecked());
  EXPECT_EQ(window.selectedTab(), 1);
  EXPECT_TRUE(screen.view->isVisible());
  EXPECT_FALSE(window.showSetupWizard());
}

TEST_F(SettingsViewTest, SaveStoresShowsTheLauncherAndDisconnectsAMomentLater) {
  int wizardWrites = 0;
  // Subscribing delivers the current value at once, which already brings the counter to 1. Any
  // write by the view would raise it to 2.
  const auto watch = window.showSetupWizard.subscribe([&](bool) { ++wizardWrites; });
  screen.chooseRow(2);
  screen.click(screen.soundToggle());
  const QString before = manager->statusText();

  EXPECT_EQ(screen.saveButton()->accessibleName(), QStringLiteral("Save & Go to Session Launcher"));
  EXPECT_TRUE(screen.saveButton()->shortcut().isEmpty()) << "the ampersand is text, not a mnemonic";

  QElapsedTimer clock;
  // Started before the click, so the measured time covers the whole delay. The 10 ms taken off
  // below leave room for a timer that fires slightly early, as Qt's coarse timers may.
  clock.start();
  screen.click(screen.saveButton());

  EXPECT_EQ(ud::stringValue(QStringLiteral("osku_resolution")), QStringLiteral("1024x768"));
  // Presence is asserted first, so that the false read next is a stored false and not the answer
  // for a missing key.
  ASSERT_TRUE(ud::contains(QStringLiteral("enableSound")));
  EXPECT_FALSE(ud::boolValue(QStringLiteral("enableSound")));
  EXPECT_EQ(window.selectedTab(), 0) << "the launcher shows at once";
  EXPECT_EQ(manager->statusText(), before) << "the session ends only after the launcher is up";

  // With no session the manager still runs its disconnect.
  ASSERT_TRUE(testsupport::waitUntil([&] { return manager->statusText() == QStringLiteral("Disconnected"); }));
  EXPECT_GE(clock.elapsed(), SettingsView::kDisconnectDelayMs - 10);
  EXPECT_EQ(wizardWrites, 1) << "only the subscription's first delivery: the wizard flag is never written";
  EXPECT_FALSE(window.showSetupWizard());
}

TEST_F(SettingsViewTest, ScheduledDisconnectHoldsTheManagerAfterTheScreenIsGone) {
  screen.click(screen.saveButton());
  // A weak reference, so the test itself does not keep the manager alive. Once the view and the
  // fixture's pointer are gone, the pending disconnect is the owner that remains.
  const std::weak_ptr<RDPManager> held = manager;
  screen.view.reset();
  manager.reset();
  EXPECT_FALSE(held.expired()) << "the scheduled disconnect keeps the manager";
  EXPECT_TRUE(testsupport::waitUntil([&] { return held.expired(); }))
      << "the disconnect ran and let the manager go";
}

TEST(SettingsViewSessionTest, SaveDuringASessionEndsItAfterTheLauncherShows) {
  testsupport::SessionHarness harness;
  // The first client start is scripted before launch(), which is what uses it.
  harness.runtime.setAttempt(1, testsupport::FakeClientAttempt::running());
  harness.fillValidInputs();
  RDPManager& manager = harness.manager();
  manager.launch();
  ASSERT_TRUE(testsupport::waitUntil([&] { return manager.isConnected(); }, 20s));
  // Taken while the client runs, so that its end can be checked later by process id.
  const auto client = harness.runtime.processIdOf(1);
  ASSERT_TRUE(client.has_value());

  WindowState window;
  // shared_from_this() joins the ownership the harness already has. A new shared_ptr made from the
  // reference would delete the manager a second time.
  SettingsScreen screen(manager.shared_from_this(), window);
  screen.chooseRow(4);
  screen.click(screen.saveButton());

  EXPECT_EQ(window.selectedTab(), 0);
  EXPECT_TRUE(manager.isConnected()) << "the session is still up when the launcher shows";
  EXPECT_EQ(ud::stringValue(QStringLiteral("osku_resolution")), QStringLiteral("1600x1200"));
  ASSERT_TRUE(harness.waitForStatus(QStringLiteral("Disconnected")));
  // The status text and the end of the process are separate events, so each gets its own wait.
  EXPECT_TRUE(testsupport::waitUntil([&] { return !testsupport::processIsAlive(*client); }, 20s));
  EXPECT_FALSE(manager.isConnected());
  EXPECT_FALSE(harness.toolbar.shown);
  EXPECT_FALSE(window.showSetupWizard());
  testsupport::pumpEvents(500ms);  // the client's own exit step runs too
}

}  // namespace

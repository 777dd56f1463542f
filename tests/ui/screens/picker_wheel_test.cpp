// Real mouse-wheel turns (through the X server, as a mouse sends them) over
// the two pickers: without the keyboard focus the picker keeps its choice and
// the page scrolls; with the focus the wheel steps through the choices.
#include "session/manager/RDPManager.h"
#include "support/OwnDisplay.h"
#include "support/TestEnvironment.h"
#include "support/launcher/LauncherHarness.h"
#include "ui/settings/SettingsView.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// Initialised before main runs, so the display is asked for before any test or widget exists.
const bool kOwnDisplay = testsupport::requestOwnDisplay();

std::vector<ServerEntry> directory() {
  std::vector<ServerEntry> entries;
  for (int i = 0; i < 4; ++i) {
    entries.push_back(ServerEntry{QStringLiteral("Server %1").arg(i), QStringLiteral("10.1.0.%1").arg(10 + i), 4300,
                                  0, 0});
  }
  return entries;
}

// Turns the wheel over the middle of widget, downwards, steps notches.
bool turnWheelOver(QWidget* widget, int steps) {
  // xdotool moves the pointer by screen position, so the widget's centre is converted from its own
  // coordinates first.
  const QPoint centre = widget->mapToGlobal(widget->rect().center());
  const testsupport::XvfbServer* display = testsupport::ownDisplay();
  if (display->run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(centre.x()),
                                               QString::number(centre.y())}) != 0) {
    return false;
  }
  // Lets the program handle the pointer's arrival over the widget before the wheel turns.
  testsupport::pumpEvents(std::chrono::milliseconds(100));
  // X reports a downward wheel notch as a click of button 5, so steps repeated clicks are steps
  // notches, 50 ms apart.
  const bool sent = display->run(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("--repeat"),
                                                             QString::number(steps), QStringLiteral("--delay"),
                                                             QStringLiteral("50"), QStringLiteral("5")}) == 0;
  // The clicks come in through the X server as events. They are handled here, so callers can check
  // the outcome as soon as this returns.
  testsupport::pumpEvents(std::chrono::milliseconds(300));
  return sent;
}

class PickerWheelTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so turnWheelOver can use the
  // display without a null check.
  void SetUp() override { ASSERT_NE(testsupport::ownDisplay(), nullptr) << testsupport::ownDisplayFailure().toStdString(); }
};

TEST_F(PickerWheelTest, ServerPickerTakesTheWheelOnlyWithTheFocus) {
  testsupport::LauncherHarness launcher;
  RDPManager& manager = launcher.manager();
  manager.servers = directory();
  manager.selectedServer = directory()[0];
  // Low enough that the page has something to scroll.
  launcher.view().resize(720, 320);
  testsupport::pumpEvents(std::chrono::milliseconds(200));
  auto* box = launcher.find<QComboBox>(QStringLiteral("serverBox"));
  auto* page = launcher.find<QScrollArea>(QStringLiteral("launcherScroll"));
  ASSERT_TRUE(box != nullptr && page != nullptr);
  // Another field takes the focus first, so the picker certainly starts without it. Focus arrives
  // with window events, hence the wait.
  launcher.find(QStringLiteral("usernameField"))->setFocus();
  ASSERT_TRUE(testsupport::waitUntil([&] { return launcher.find(QStringLiteral("usernameField"))->hasFocus(); }));

  ASSERT_TRUE(turnWheelOver(box, 2));
  EXPECT_EQ(manager.selectedServer().name, QStringLiteral("Server 0")) << "the choice stays";
  EXPECT_EQ(box->currentText(), QStringLiteral("Server 0"));
  EXPECT_GT(page->verticalScrollBar()->value(), 0) << "the page scrolled instead";
  EXPECT_FALSE(box->hasFocus()) << "the wheel gives no focus";

  // The first turn scrolled the page. Going back to the top returns the picker to where it was
  // before the pointer is aimed at it again.
  page->verticalScrollBar()->setValue(0);
  box->setFocus();
  ASSERT_TRUE(testsupport::waitUntil([&] { return box->hasFocus(); }));
  // One notch with the focus moves the choice by one entry, from Server 0 to Server 1.
  ASSERT_TRUE(turnWheelOver(box, 1));
  EXPECT_EQ(manager.selectedServer().name, QStringLiteral("Server 1")) << "with the focus the wheel chooses";
}

TEST_F(PickerWheelTest, ResolutionPickerTakesTheWheelOnlyWithTheFocus) {
  testsupport::LauncherHarness launcher;  // a real manager in a fresh home
  // Declared before the view that is given references to them: locals are destroyed in reverse
  // order, so these outlive it.
  platform::ChangeAnnouncer changes;
  platform::Published<bool> showSetupWizard{changes, false};
  platform::Published<std::optional<int>> selectedTab{changes, 1};
  SettingsView settings(launcher.manager().shared_from_this(), showSetupWizard, selectedTab);
  settings.resize(700, 500);
  settings.show();
  settings.activateWindow();
  ASSERT_TRUE(testsupport::waitUntil([&] { return settings.isActiveWindow(); }));
  auto* picker = settings.findChild<QComboBox*>(QStringLiteral("resolutionPicker"));
  ASSERT_NE(picker, nullptr);
  launcher.manager().resolution = QStringLiteral("800x600");
  // Keeps the focus off the resolution picker for the first turn. Without this the picker might
  // already hold it when the window becomes active.
  settings.findChild<QWidget*>(QStringLiteral("enableSoundToggle"))->setFocus();
  testsupport::pumpEvents(std::chrono::milliseconds(100));

  // Two notches without the focus must leave 800x600 alone. The single notch with the focus
  // further down goes to the next choice, 1024x768.
  ASSERT_TRUE(turnWheelOver(picker, 2));
  EXPECT_EQ(launcher.manager().resolution(), QStringLiteral("800x600"));

  picker->setFocus();
  ASSERT_TRUE(testsupport::waitUntil([&] { return picker->hasFocus(); }));
  ASSERT_TRUE(turnWheelOver(picker, 1));
  EXPECT_EQ(launcher.manager().resolution(), QStringLiteral("1024x768"));
}

}  // namespace

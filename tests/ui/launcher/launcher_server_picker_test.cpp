// The server chooser: list message and spinner, rows by whole entry, the
// refresh button, and the custom-address block that follows the selection.
#include "support/launcher/LauncherHarness.h"
#include "ui/launcher/CustomAddressBlock.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using testsupport::LauncherHarness;
using testsupport::waitUntil;

// Drives the server picker from both sides, by writes to the manager and by key presses and
// clicks, and checks that the two stay in step. The list decides whether the combo box or the
// message row shows, and the selection decides the current row and whether the custom-address
// block shows. Most effects are read right after the write, but the block fades, so its tests wait
// for the end state. These entries are shared by the tests and compared as a whole.
const ServerEntry kBerlinA{QStringLiteral("Berlin"), QStringLiteral("10.0.0.1"), 4300, 52.5, 13.4};
// Differs from the first Berlin in its address alone, so a picker that matched by name or place
// would take one for the other.
const ServerEntry kBerlinB{QStringLiteral("Berlin"), QStringLiteral("10.0.0.2"), 4300, 52.5, 13.4};
const ServerEntry kParis{QStringLiteral("Paris"), QStringLiteral("10.0.0.3"), 4300, 48.9, 2.35};

class ServerPickerTest : public ::testing::Test {
 protected:
  QComboBox* box() { return launcher.find<QComboBox>(QStringLiteral("serverBox")); }
  QWidget* messageRow() { return launcher.find(QStringLiteral("serverListMessageRow")); }
  QLabel* message() { return launcher.find<QLabel>(QStringLiteral("serverListMessage")); }
  QWidget* spinner() { return launcher.find(QStringLiteral("serverListSpinner")); }
  QWidget* customBlock() { return launcher.find(QStringLiteral("customAddressBlock")); }
  // isVisibleTo() asks whether the block would show if the launcher did, so the answer does not
  // depend on the window being on screen.
  bool customBlockShown() { return customBlock()->isVisibleTo(&launcher.view()); }
  // The block fades; what counts is where it ends.
  bool customBlockSettlesAs(bool shown) {
    // Visibility alone could match in the middle of a fade. The graphics effect is gone once the
    // fade has ended, so both must hold.
    return waitUntil([&] { return customBlockShown() == shown && customBlock()->graphicsEffect() == nullptr; });
  }

  LauncherHarness launcher;
};

TEST_F(ServerPickerTest, EmptyListShowsItsMessageWithASpinnerOnlyWhileFetching) {
  struct Case {
    const char* message;
    bool spinner;
  };
  // The spinner goes by the exact text: without the three dots, or with a small "f", the message
  // shows but nothing spins.
  const Case cases[] = {
      {"Fetching server list...", true},
      {"Enter Username and password to get available servers", false},
      {"Fetching server list", false},
      {"fetching server list...", false},
      {"0 servers loaded", false},
  };
  for (const Case& item : cases) {
    launcher.manager().serverListMessage = QLatin1String(item.message);
    EXPECT_TRUE(messageRow()->isVisible()) << item.message;
    EXPECT_FALSE(box()->isVisible()) << item.message;
    EXPECT_EQ(message()->text(), QLatin1String(item.message));
    EXPECT_EQ(spinner()->isVisible(), item.spinner) << item.message;
  }

  launcher.manager().serverListMessage = QStringLiteral("Fetching server list...");
  launcher.manager().servers = {kParis};
  EXPECT_TRUE(box()->isVisible());
  EXPECT_FALSE(messageRow()->isVisible()) << "the picker replaces message and spinner, whatever the message";
  EXPECT_FALSE(spinner()->isVisible());

  // The message was not touched since the list was filled, so the spinner comes back along with
  // it.
  launcher.manager().servers = {};
  EXPECT_TRUE(messageRow()->isVisible()) << "a later empty list brings the message back";
  EXPECT_TRUE(spinner()->isVisible());
  EXPECT_FALSE(box()->isVisible());
}

TEST_F(ServerPickerTest, RowsStandForWholeEntriesSoEqualNamesAreDifferentChoices) {
  RDPManager& manager = launcher.manager();
  manager.servers = {kBerlinA, kBerlinB, kParis};
  ASSERT_EQ(box()->count(), 3);
  EXPECT_EQ(box()->itemText(0), QStringLiteral("Berlin"));
  EXPECT_EQ(box()->itemText(1), QStringLiteral("Berlin"));
  EXPECT_EQ(box()->currentIndex(), -1) << "the \"Custom...\" selection has no row";

  int writes = 0;
  const platform::Subscription counting = manager.selectedServer.subscribe([&writes](const ServerEntry&) { ++writes; });
  box()->setFocus();
  // The box starts at row -1, so the first Down lands on row 0 and the second on row 1.
  LauncherHarness::press(box(), Qt::Key_Down);
  EXPECT_EQ(manager.selectedServer(), kBerlinA);
  LauncherHarness::press(box(), Qt::Key_Down);
  EXPECT_EQ(manager.selectedServer(), kBerlinB) << "the second Berlin is its own entry";
  EXPECT_EQ(box()->currentIndex(), 1);
  // Three is the current value, delivered on subscribing, plus one for each of the two picks. A
  // box that wrote its new row back to the manager would raise the count.
  EXPECT_EQ(writes, 3) << "one write per pick, none echoed back";

  manager.selectedServer = kBerlinA;
  EXPECT_EQ(box()->currentIndex(), 0);
  ServerEntry moved = kParis;
  // Only the latitude changes, from 48.9 to 1.0. Name, address and port still equal those of the
  // Paris row.
  moved.latitude = 1.0;
  manager.selectedServer = moved;
  EXPECT_EQ(box()->currentIndex(), -1) << "an entry that differs in any field matches no row";
  manager.selectedServer = kParis;
  EXPECT_EQ(box()->currentIndex(), 2);
  // The three assignments above add one each to the earlier 3, so moving the row from the
  // manager's side causes no write in return.
  EXPECT_EQ(writes, 6);
}

TEST_F(ServerPickerTest, RefreshButtonIsAlwaysThereAndFetchesTheDirectory) {
  auto* refresh = launcher.find<QToolButton>(QStringLiteral("refreshButton"));
  ASSERT_NE(refresh, nullptr);
  EXPECT_EQ(refresh->toolTip(), QStringLiteral("Refresh server list"));
  EXPECT_FALSE(refresh->icon().isNull());

  launcher.manager().isConnecting = true;
  launcher.manager().servers = {kParis};
  // List and message are both set to something other than the expected outcome, so the checks
  // after the click can't pass on what was there before.
  launcher.manager().serverListMessage = QStringLiteral("1 servers loaded");
  ASSERT_TRUE(refresh->isEnabled() && refresh->isVisible());
  refresh->click();
  // Without credentials the directory pass empties the list and restores its first message.
  EXPECT_TRUE(launcher.manager().servers().empty());
  EXPECT_EQ(message()->text(), RDPManager::kInitialServerListMessage);
}

TEST_F(ServerPickerTest, CustomAddressBlockShowsWhileTheSelectionIsTheCustomEntry) {
  RDPManager& manager = launcher.manager();
  EXPECT_TRUE(customBlockShown()) << "the initial selection is \"Custom...\"";
  manager.servers = {kBerlinA, kParis};
  EXPECT_TRUE(customBlockSettlesAs(true)) << "a loaded list without a new selection keeps it";

  box()->setFocus();
  LauncherHarness::press(box(), Qt::Key_Down);
  ASSERT_EQ(manager.selectedServer(), kBerlinA);
  EXPECT_TRUE(customBlockSettlesAs(false));

  // Shares just its name with the built-in custom entry and has an address of its own, which shows
  // that the block goes by the name.
  const ServerEntry listedCustom{ServerEntry::kCustomName, QStringLiteral("10.9.9.9"), 4300, 0, 0};
  manager.servers = {kBerlinA, listedCustom};
  manager.selectedServer = listedCustom;
  EXPECT_TRUE(customBlockSettlesAs(true)) << "a listed entry named \"Custom...\" brings it back";
  EXPECT_EQ(box()->currentIndex(), 1);

  manager.selectedServer = ServerEntry{QStringLiteral("custom..."), QString(), 4300, 0, 0};
  EXPECT_TRUE(customBlockSettlesAs(false)) << "the name is compared exactly";
}

TEST_F(ServerPickerTest, CustomAddressIsMarkedOnlyWhenItHasCharactersAndIsNoServerAddress) {
  struct Case {
    const char* address;
    bool marked;
  };
  const Case cases[] = {
      {"", false},
      {"   ", true},
      {"10.0.0.7", false},
      {"fe80::1", false},
      {"rdp.example.test", false},
      {"bad host!", true},
      {"999.1.1.1", true},
  };
  auto* outline = launcher.find(QStringLiteral("customAddressOutline"));
  auto* warning = launcher.find(QStringLiteral("customAddressWarning"));
  auto* field = launcher.find<QLineEdit>(QStringLiteral("customAddressField"));
  ASSERT_TRUE(outline && warning && field);
  for (const Case& item : cases) {
    launcher.manager().customIP = QString::fromUtf8(item.address);
    // The property, the warning and the outline's colour are separate signs of one state, and all
    // three must agree after each write.
    EXPECT_EQ(outline->property("invalid").toBool(), item.marked) << '"' << item.address << '"';
    EXPECT_EQ(warning->isVisible(), item.marked) << '"' << item.address << '"';
    EXPECT_EQ(outline->styleSheet().contains(QStringLiteral("rgba(255, 59, 48")), item.marked) << item.address;
  }

  launcher.manager().customIP = QString();
  field->setFocus();
  LauncherHarness::type(field, QStringLiteral("  "));
  EXPECT_TRUE(warning->isVisible()) << "typed spaces are marked at once";
  auto* hint = launcher.find<QLabel>(QStringLiteral("customAddressWarningText"));
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->text(), QStringLiteral("Enter a valid IPv4, IPv6, or hostname."));
}

}  // namespace

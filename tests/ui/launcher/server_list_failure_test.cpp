// A directory fetch that fails ends the list message's spinner with a plain
// failure text, and the refresh button fetches again.
#include "support/ServerListFixture.h"
#include "support/launcher/LauncherOnWebPeer.h"

#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace serverlist {
namespace {

using testsupport::HostileHttpsPeer;
using namespace std::chrono_literals;

// The peer's first reply is a lone "{", which is not complete JSON, so the fetch reaches the
// server and fails while its answer is parsed rather than while connecting.
TEST(ServerListFailureTest, FailedFetchStopsTheSpinnerAndRefreshFetchesAgain) {
  testsupport::LauncherOnWebPeer launcher("{");
  ASSERT_TRUE(launcher.ok());
  auto* message = launcher.find<QLabel>(QStringLiteral("serverListMessage"));
  auto* spinner = launcher.find(QStringLiteral("serverListSpinner"));
  auto* refresh = launcher.find<QToolButton>(QStringLiteral("refreshButton"));
  auto* box = launcher.find<QComboBox>(QStringLiteral("serverBox"));
  ASSERT_TRUE(message && spinner && refresh && box);
  RDPManager& manager = *launcher.manager;

  // Set only after the widgets are found, so that the wait for the spinner just below can still
  // catch the fetch in progress.
  manager.username = QStringLiteral("alice");
  manager.password = QStringLiteral("secret");
  ASSERT_TRUE(testsupport::waitUntil([&] { return spinner->isVisible(); }, 5s));
  ASSERT_TRUE(testsupport::waitUntil([&] { return manager.statusText() == "Could not parse server list"; }, 10s));
  EXPECT_TRUE(testsupport::waitUntil(
      [&] { return message->text() == "Could not load the server list — press Refresh to try again"; }, 5s))
      << message->text();
  EXPECT_FALSE(spinner->isVisible());

  // The good reply has to be in place before the click, or the second fetch would read "{" again.
  // The entry made from Germany and Berlin is the one the picker later shows as "Germany -
  // Berlin".
  launcher.peer.setReply(HostileHttpsPeer::Route::metadata,
                         HostileHttpsPeer::body(metadataJson({serverJson("Germany", "Berlin", "10.0.0.1", 52.5, 13.4)})));
  QTest::mouseClick(refresh, Qt::LeftButton);
  // Checked without waiting: the click itself must bring back the fetching text and the spinner,
  // replacing the failure text from the first fetch.
  EXPECT_EQ(message->text(), "Fetching server list...");
  EXPECT_TRUE(spinner->isVisible());
  EXPECT_TRUE(testsupport::waitUntil([&] { return box->isVisible() && box->currentText() == "Germany - Berlin"; }, 10s));
}

}  // namespace
}  // namespace serverlist

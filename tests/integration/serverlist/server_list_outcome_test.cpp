// How a directory fetch ends for the user: a failed one stops showing work in
// progress and Refresh tries again; a server the user picked survives
// refreshes and credential edits while it is listed.
#include "support/ServerListFixture.h"

namespace serverlist {
namespace {

using namespace std::chrono_literals;

const QString kFetching = QStringLiteral("Fetching server list...");
const QString kListNotLoaded = QStringLiteral("Could not load the server list — press Refresh to try again");

class ServerListOutcomeTest : public ServerListTest {
 protected:
  // Starts a refresh and waits until it has ended with text in the status line.
  bool refreshEndsWith(RDPManager& manager, const QString& text) {
    manager.statusText = QStringLiteral("before the refresh");
    manager.fetchServersFromDatabase();
    return waitForStatus(manager, text);
  }
  bool refreshedByCredentialsEditEndsWith(RDPManager& manager, const QString& text) {
    manager.statusText = QStringLiteral("before the edit");
    manager.password = manager.password() + QStringLiteral("x");
    return waitForStatus(manager, text);
  }
};

TEST_F(ServerListOutcomeTest, FailedFetchEndsTheSpinnerWithAFailureMessageAndRefreshFetchesAgain) {
  struct Case {
    const char* name;
    QByteArray body;  // empty: the API answers 503 without a usable body
    QString status;
  };
  const Case cases[] = {
      {"not decodable", "{", "Could not parse server list"},
      {"no servers", metadataJson({}), "No servers returned"},
  };
  for (const Case& failing : cases) {
    SCOPED_TRACE(failing.name);
    nginx().serve("metadata.json", failing.body);
    auto manager = startManager();
    ASSERT_TRUE(waitForStatus(*manager, failing.status)) << manager->statusText();
    EXPECT_EQ(manager->serverListMessage(), kListNotLoaded);

    nginx().serve("metadata.json", metadataJson({serverJson("Germany", "Berlin", "10.0.0.1", 52.5, 13.4)}));
    manager->fetchServersFromDatabase();
    EXPECT_EQ(manager->serverListMessage(), kFetching);
    ASSERT_TRUE(waitForStatus(*manager, "Nearest server: Germany - Berlin")) << manager->statusText();
    EXPECT_EQ(manager->serverListMessage(), "1 servers loaded");
  }
}

TEST_F(ServerListOutcomeTest, AnApiAddressThatIsNotAUrlEndsTheSpinnerToo) {
  platform::Deployment deployment = loopbackDeployment();
  deployment.apiHost = QStringLiteral("not a host");
  platform::Deployment::setCurrentForTests(deployment);
  auto manager = startManager();
  EXPECT_TRUE(testsupport::waitUntil(
      [&] { return manager->serverListMessage() == kListNotLoaded; }, 10s))
      << manager->serverListMessage();
  EXPECT_TRUE(requestsTo("/api/").isEmpty());
}

TEST_F(ServerListOutcomeTest, UsersPickSurvivesRefreshesWhileListedAndTheNearestFollowsWhenItGoes) {
  const QByteArray berlin = serverJson("Germany", "Berlin", "10.0.0.1", 52.5, 13.4);
  const QByteArray paris = serverJson("France", "Paris", "10.0.0.2", 48.86, 2.35);
  const QByteArray madrid = serverJson("Spain", "Madrid", "10.0.0.3", 40.4, -3.7);
  nginx().serve("metadata.json", metadataJson({madrid, paris, berlin}));
  auto manager = startManager();
  ASSERT_TRUE(waitForStatus(*manager, "Nearest server: Germany - Berlin")) << manager->statusText();
  ASSERT_EQ(manager->selectedServer().name, "Germany - Berlin");

  // The user picks Paris, as the picker does: the whole entry.
  const ServerEntry picked = manager->servers().at(1);
  ASSERT_EQ(picked.name, "France - Paris");
  manager->selectedServer = picked;

  ASSERT_TRUE(refreshEndsWith(*manager, "Nearest server: Germany - Berlin")) << manager->statusText();
  EXPECT_EQ(manager->selectedServer().name, picked.name);
  EXPECT_TRUE(manager->selectedServer() == picked);
  ASSERT_TRUE(refreshedByCredentialsEditEndsWith(*manager, "Nearest server: Germany - Berlin"))
      << manager->statusText();
  EXPECT_EQ(manager->selectedServer().name, picked.name);
  EXPECT_TRUE(manager->selectedServer() == picked);
  EXPECT_FALSE(log_->contains("info: Auto-selected nearest server: France - Paris"));

  // Paris leaves the directory: the nearest is selected again, and from then
  // on the selection is automatic and follows the nearest.
  nginx().serve("metadata.json", metadataJson({madrid, berlin}));
  ASSERT_TRUE(refreshEndsWith(*manager, "Nearest server: Germany - Berlin")) << manager->statusText();
  EXPECT_EQ(manager->selectedServer().name, "Germany - Berlin");
  nginx().serve("metadata.json", metadataJson({madrid, paris}));
  ASSERT_TRUE(refreshEndsWith(*manager, "Nearest server: France - Paris")) << manager->statusText();
  EXPECT_EQ(manager->selectedServer().name, "France - Paris");
}

}  // namespace
}  // namespace serverlist

// The directory's API road and the nearest-server step against a real nginx:
// the database client fails here (blank account), so every non-blank fetch
// reaches the metadata API.
#include "support/ServerListFixture.h"

#include <QRegularExpression>

#include <string>

namespace serverlist {
namespace {

// Both entries carry real coordinates because the sort works on distance. With the user placed in
// Berlin, Paris is roughly 900 km away and New York over 6,000 km, so the expected order does not
// hang on rounding.
const QByteArray kParis = serverJson("France", "Paris", "10.0.0.2", 48.8566, 2.3522);
const QByteArray kNewYork = serverJson("USA", "New York", "10.0.0.3", 40.7128, -74.006);
// Compared as a whole string, so a change to the wording in the program, the dash included, has to
// be repeated here.
const QString kListNotLoaded = QStringLiteral("Could not load the server list — press Refresh to try again");

using MetadataApiTest = ServerListTest;

// Follows one fetch from start to finish. The nearest-server status is the last write of a
// successful run, so once it shows, the list, the selection, the news and the log can be read
// without further waiting.
TEST_F(MetadataApiTest, GoodReplyIsLoadedSortedByDistanceAndNearestSelected) {
  // New York is delivered first, so the expected order can only come from the sort and not from
  // the reply.
  nginx().serve("metadata.json",
                metadataJson({kNewYork, kParis}, R"([{"title":"Fresh","data":"From the API","link":"https://x.invalid"}])"));
  auto manager = startManager();

  ASSERT_TRUE(waitForStatus(*manager, "Nearest server: France - Paris")) << manager->statusText().toStdString();
  EXPECT_EQ(namesOf(manager->servers()), (QStringList{"France - Paris", "USA - New York"}));
  EXPECT_EQ(manager->selectedServer().name, "France - Paris");
  EXPECT_EQ(manager->selectedServer().ip, "10.0.0.2");
  // No port is passed to serverJson above, yet the entry must end up with 4300.
  EXPECT_EQ(manager->selectedServer().port, 4300);
  EXPECT_EQ(manager->serverListMessage(), "2 servers loaded");
  EXPECT_EQ(titlesOf(manager->news()), QStringList{"Fresh"});

  // The pattern stops before the reason for the database failure, so the test does not depend on
  // the client's wording. Exactly one match means one fall-back to the API.
  EXPECT_EQ(log_->lines().filter(QRegularExpression("^error: DB fetch failed, using API: ")).size(), 1);
  EXPECT_TRUE(log_->contains("info: Loaded 2 servers from API"));
  EXPECT_TRUE(log_->contains("info: User public IP resolved"));
  EXPECT_TRUE(log_->contains("info: User location resolved, sorting servers by distance"));
  EXPECT_TRUE(log_->contains("info: Auto-selected nearest server: France - Paris"));

  // The news fetch at start and the directory fetch send the same request.
  const QStringList metadata = requestsTo("/api/v1.0/Metadata/metadata");
  ASSERT_EQ(metadata.size(), 2);
  for (const QString& line : metadata) {
    // The whole log line is compared, so a change to any of the fields after the path fails the
    // test too.
    EXPECT_EQ(line, "/api/v1.0/Metadata/metadata | osku-desktop-win | Desktop | 1.0.0 | application/json");
  }
  // The separator after the slash limits the match to the bare root path, which is the echo route;
  // "/api/..." does not match.
  EXPECT_EQ(requestsTo("/ |").size(), 1);
  const QStringList lookups = requestsTo("/127.0.0.1/latlong/");
  ASSERT_EQ(lookups.size(), 1);
  // The echoed address becomes the first path segment. The field that holds osku-desktop-win in a
  // metadata request is "-" here, which is how nginx logs a missing value.
  EXPECT_TRUE(lookups.front().startsWith("/127.0.0.1/latlong/?key=test-key | - |")) << lookups.front();
}

TEST_F(MetadataApiTest, ApiListIsPublishedCountedThenReorderedAndSelectedInThatOrder) {
  nginx().serve("metadata.json", metadataJson({kNewYork, kParis}));
  auto manager = startManager();
  // Attached straight after the start. The directory fetch begins on a timer, so its first write,
  // the fetching message, is still to come and gets recorded.
  const DirectoryWriteLog writes(*manager);
  ASSERT_TRUE(waitForStatus(*manager, "Nearest server: France - Paris")) << manager->statusText().toStdString();
  // The servers property is written twice: in reply order as soon as the reply is decoded, then by
  // distance once the user is located. The list is therefore usable while the lookup runs, and the
  // selection is written only after the reordered list that contains it.
  EXPECT_EQ(writes.lines(), (QStringList{"serverListMessage: Fetching server list...",
                                         "servers: USA - New York, France - Paris",
                                         "statusText: 2 servers loaded",
                                         "serverListMessage: 2 servers loaded",
                                         "statusText: Locating nearest server...",
                                         "servers: France - Paris, USA - New York",
                                         "selectedServer: France - Paris",
                                         "statusText: Nearest server: France - Paris"}))
      << writes.lines().join("\n").toStdString();
}

TEST_F(MetadataApiTest, ReplyWithSuccessFalseIsAppliedAndCountHasNoSingular) {
  // The third argument sets the success field of the reply to false. The servers are taken over
  // all the same, so that field does not decide the outcome.
  nginx().serve("metadata.json", metadataJson({kParis}, {}, "false"));
  auto manager = startManager();
  ASSERT_TRUE(waitForStatus(*manager, "Nearest server: France - Paris")) << manager->statusText().toStdString();
  EXPECT_EQ(manager->serverListMessage(), "1 servers loaded");
  EXPECT_TRUE(log_->contains("info: Loaded 1 servers from API"));
}

TEST_F(MetadataApiTest, EmptyCountryAndAddressAreTakenOverAsDelivered) {
  // With no country the name is the region alone, without the " - " separator, and the region's
  // own spaces stay. That is why the status below has two spaces before Lone: one from the prefix,
  // one from the name.
  nginx().serve("metadata.json", metadataJson({serverJson("", " Lone ", "", 1, 2)}));
  auto manager = startManager();
  ASSERT_TRUE(waitForStatus(*manager, "Nearest server:  Lone ")) << manager->statusText().toStdString();
  // Must be an ASSERT, as front() on an empty list is undefined.
  ASSERT_EQ(manager->servers().size(), 1u);
  EXPECT_EQ(manager->servers().front(), (ServerEntry{" Lone ", "", 4300, 1, 2}));
}

TEST_F(MetadataApiTest, HttpErrorStatusWithDecodableBodyIsANormalReply) {
  // With metadata.json gone, nginx answers with an error status and the body from
  // metadata-error.json. The outcome depends on whether the body decodes, not on the status code.
  nginx().remove("metadata.json");
  nginx().serve("metadata-error.json", metadataJson({kParis}));
  auto manager = startManager();
  ASSERT_TRUE(waitForStatus(*manager, "Nearest server: France - Paris")) << manager->statusText().toStdString();
  EXPECT_EQ(manager->serverListMessage(), "1 servers loaded");
}

// One reply that yields no servers. The name becomes part of the test's name, so it must be unique
// and hold only letters, digits and underscores. The flag separates a body that cannot be decoded
// (true) from one that decodes but lists nothing (false).
struct FailedReplyCase {
  std::string name;
  QByteArray body;
  QString status;
  bool logsParseFailure;
};

// WithParamInterface adds just the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class MetadataApiFailureTest : public ServerListTest, public ::testing::WithParamInterface<FailedReplyCase> {};

TEST_P(MetadataApiFailureTest, StatusNamesTheFailureAndListMessageSaysTheListWasNotLoaded) {
  nginx().serve("metadata.json", GetParam().body);
  auto manager = startManager();
  const DirectoryWriteLog writes(*manager);
  ASSERT_TRUE(waitForStatus(*manager, GetParam().status)) << manager->statusText().toStdString();
  // A failed API reply writes the status line, then ends the list message's work in progress.
  EXPECT_EQ(writes.lines(), (QStringList{"serverListMessage: Fetching server list...", "statusText: " + GetParam().status,
                                         "serverListMessage: " + kListNotLoaded}));
  EXPECT_TRUE(manager->servers().empty());
  EXPECT_EQ(manager->serverListMessage(), kListNotLoaded);
  EXPECT_EQ(manager->selectedServer(), ServerEntry::custom());
  // Compared for equality, so the cases that decode also prove that no parse error is logged. The
  // log shows <private> in place of the detail.
  EXPECT_EQ(log_->contains("error: Failed to parse server list: <private>"), GetParam().logsParseFailure);
  // Without servers there is nothing to sort, so the user's location is never looked up.
  EXPECT_TRUE(requestsTo("/127.0.0.1/latlong/").isEmpty());
}

// The first two cases show that one entry with a missing key fails the whole list. The API spells
// its key "lattitude", so the correctly spelled "latitude" counts as missing. An empty body is not
// JSON and fails to parse, while {"success":true} is valid JSON without servers and gets the other
// status.
INSTANTIATE_TEST_SUITE_P(
    Replies, MetadataApiFailureTest,
    ::testing::Values(
        FailedReplyCase{"missing_region_name",
                        metadataJson({R"({"country_name":"A","ip_address":"1","server_name":"S","longitude":1,"lattitude":2})"}),
                        "Could not parse server list", true},
        FailedReplyCase{"latitude_in_place_of_lattitude",
                        metadataJson({R"({"country_name":"A","region_name":"R","ip_address":"1","server_name":"S","longitude":1,"latitude":2})"}),
                        "Could not parse server list", true},
        FailedReplyCase{"empty_body", "", "Could not parse server list", true},
        FailedReplyCase{"no_data", R"({"success":true})", "No servers returned", false},
        FailedReplyCase{"no_servers", metadataJson({}), "No servers returned", false}),
    [](const auto& info) { return info.param.name; });

TEST_F(MetadataApiTest, UnreachableApiKeepsTheListAndSaysSo) {
  auto deployment = loopbackDeployment();
  deployment.apiHost = "::1";  // nothing listens there
  // Set before the manager starts, so that its requests already go to the dead address.
  platform::Deployment::setCurrentForTests(deployment);
  auto manager = startManager();
  ASSERT_TRUE(waitForStatus(*manager, "Could not fetch servers — check your connection"))
      << manager->statusText().toStdString();
  EXPECT_TRUE(manager->servers().empty());
  EXPECT_EQ(manager->serverListMessage(), kListNotLoaded);
  EXPECT_TRUE(log_->contains("error: API fetch failed: <private>"));
}

TEST_F(MetadataApiTest, BlankCredentialsEmptyTheListAndFetchNothing) {
  nginx().serve("metadata.json", metadataJson({kParis}));
  auto manager = startManager();
  // The list has to be filled first, or the wait for an empty one below would succeed at once.
  ASSERT_TRUE(waitForStatus(*manager, "Nearest server: France - Paris"));
  const int metadataRequests = requestsTo("/api/").size();

  // Three spaces count as blank, just like an empty name. The edit alone triggers the change; no
  // refresh is called.
  manager->username = "   ";
  ASSERT_TRUE(testsupport::waitUntil([&] { return manager->servers().empty(); }));
  EXPECT_EQ(manager->serverListMessage(), RDPManager::kInitialServerListMessage);
  // Clearing the list resets the list message but leaves the status line as the last fetch wrote
  // it.
  EXPECT_EQ(manager->statusText(), "Nearest server: France - Paris");
  EXPECT_EQ(requestsTo("/api/").size(), metadataRequests);
}

TEST_F(MetadataApiTest, NewsFetchAtStartReadsOnlyDataAndNews) {
  nginx().serve("metadata.json", R"({"data":{"news":[{"title":"Only news","data":"Body"},{"title":"","data":"x"}]}})");
  // Blank credentials hold back the directory fetch, so the news can only come from the fetch at
  // start. The reply has neither a success field nor servers, and the news is read regardless.
  auto manager = startManager("", "");
  ASSERT_TRUE(testsupport::waitUntil([&] { return titlesOf(manager->news()) == QStringList{"Only news"}; }))
      << titlesOf(manager->news()).join(", ").toStdString();
}

TEST_F(MetadataApiTest, NewsWithoutUsableItemsKeepsThePreviousNews) {
  // Each item lacks something: the first has no data, the second an empty title, the third no
  // title. Nothing is left, and an empty result must not replace the news already shown.
  nginx().serve("metadata.json",
                metadataJson({kParis}, R"([{"title":"No detail"},{"title":"","data":"Empty title"},{"data":"x"}])"));
  auto manager = startManager();
  ASSERT_TRUE(waitForStatus(*manager, "Nearest server: France - Paris"));
  EXPECT_EQ(titlesOf(manager->news()), (QStringList{"Built-in one", "Built-in two", "Built-in three"}));
}

TEST_F(MetadataApiTest, NewsItemsWithoutDetailOrTitleAreDropped) {
  // One usable item is enough to replace all three built-in ones; the two incomplete items are
  // dropped singly.
  nginx().serve("metadata.json",
                metadataJson({kParis}, R"([{"title":"Kept","data":"Yes"},{"title":"No detail"},{"title":"","data":"x"}])"));
  auto manager = startManager();
  ASSERT_TRUE(waitForStatus(*manager, "Nearest server: France - Paris"));
  EXPECT_EQ(titlesOf(manager->news()), QStringList{"Kept"});
}

TEST_F(MetadataApiTest, OverlappingRefreshesOnlyTheLatestCompletes) {
  nginx().serve("metadata.json", metadataJson({kParis}));
  auto manager = startManager();
  ASSERT_TRUE(waitForStatus(*manager, "Nearest server: France - Paris"));
  manager->fetchServersFromDatabase();
  // Called with no event loop turn in between, so the first refresh cannot have finished when the
  // second starts. The expected count is 2: one load at start and one from the latest refresh. A
  // completed first refresh would make it 3.
  manager->fetchServersFromDatabase();
  // The second Refresh supersedes the first, which loads nothing.
  EXPECT_TRUE(testsupport::waitUntil([&] { return log_->lines().filter("Loaded 1 servers from API").size() == 2; }))
      << log_->lines().join("\n");
  EXPECT_TRUE(testsupport::waitUntil(
      [&] { return log_->lines().filter("Auto-selected nearest server: France - Paris").size() == 2; }));
  // The waits above end as soon as the count is 2. This extra second gives a superseded reply time
  // to arrive and show up as a third load.
  testsupport::pumpEvents(std::chrono::seconds(1));
  EXPECT_EQ(log_->lines().filter("Loaded 1 servers from API").size(), 2) << log_->lines().join("\n");
  EXPECT_EQ(manager->statusText(), "Nearest server: France - Paris");
}

TEST_F(MetadataApiTest, ManagerGoneBeforeTheRepliesEndsItsFetchesQuietly) {
  nginx().serve("metadata.json", metadataJson({kParis}, R"([{"title":"Late","data":"News"}])"));
  {
    // Destroyed at the end of the block, before its directory fetch can start.
    auto gone = startManager();
    // Its news fetch is on the wire; its directory fetch starts on a timer.
  }
  // A second manager's full round trip outlasts the first one's reply.
  auto manager = startManager();
  ASSERT_TRUE(waitForStatus(*manager, "Nearest server: France - Paris"));
  // Both managers write to the same log, so a single load line means the destroyed one loaded
  // nothing.
  EXPECT_EQ(log_->lines().filter("Loaded 1 servers").size(), 1);
}

}  // namespace
}  // namespace serverlist

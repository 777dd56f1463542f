// The directory's database road against a real MariaDB, with the API, echo
// and geolocation routes on nginx.
#include "support/MariaDBServer.h"
#include "support/ServerListFixture.h"

#include <functional>

namespace serverlist {
namespace {

// SetUpTestSuite creates this account in the database and SetUp hands the same pair to the
// deployment, so both sides must keep using these constants.
const QString kAccount = QStringLiteral("osku_directory");
const QString kAccountPassword = QStringLiteral("directory-pass");

// One MariaDB per program, shared by every case and stopped at the end.
class DatabaseEnvironment : public ::testing::Environment {
 public:
  // The stop action comes in as a callback because the server is a protected static of the
  // fixture, which this class cannot reach.
  explicit DatabaseEnvironment(std::function<void()> stop) : stop_(std::move(stop)) {}
  void TearDown() override { stop_(); }

 private:
  std::function<void()> stop_;
};

// The suite seeds the tables once and the cases only read them, so a case that changed rows would
// alter what later cases see.
class DatabaseDirectoryTest : public ServerListTest {
 protected:
  static void SetUpTestSuite() {
    ServerListTest::SetUpTestSuite();
    // A repeated call while the server exists must stop here, or the rows would be inserted a
    // second time.
    if (database_) return;
    ::testing::AddGlobalTestEnvironment(new DatabaseEnvironment([] { database_.reset(); }));  // gtest owns it
    // Created after the environment is registered, so the server is still stopped at the end when
    // one of the assertions below returns early.
    database_ = std::make_unique<testsupport::MariaDBServer>();
    ASSERT_TRUE(database_->isRunning()) << database_->failure().toStdString();
    ASSERT_TRUE(database_->createDirectoryTables());
    ASSERT_TRUE(database_->createDirectoryAccount(kAccount, kAccountPassword));
    // Three production rows in CPU order, one row that is not in production,
    // one without an address; the second schema stays empty.
    ASSERT_TRUE(database_->runSql(
        "INSERT INTO qv_masterschema2024.qv_masterserverlist2024"
        " (IPAddress, Country, ServerName, ActiveUsers, CPUStatus, Production) VALUES"
        " ('10.1.0.3', 'USA', 'New York', 1, 30, 1),"
        " (' 10.1.0.1 ', 'France', 'Paris', 1, 10, 1),"
        " ('10.1.0.9', 'Spain', 'Madrid', 1, 5, 0),"
        " ('', 'Italy', 'Rome', 1, 1, 1),"
        " ('10.1.0.2', '', 'Lone', 1, 20, 1);"
        "INSERT INTO qv_masterschema2024_k.mastercustomerall2024 (UserName) VALUES ('kid');"));
  }

  void SetUp() override {
    ServerListTest::SetUp();
    // The pointer stays set even after a failed start, so it has to be checked together with
    // isRunning().
    ASSERT_TRUE(database_ && database_->isRunning());
    testsupport::useDirectoryDeployment(kAccount, kAccountPassword);
  }

  static std::unique_ptr<testsupport::MariaDBServer> database_;
};

std::unique_ptr<testsupport::MariaDBServer> DatabaseDirectoryTest::database_;

TEST_F(DatabaseDirectoryTest, RowsBecomeEntriesInDatabaseOrderAndTheFirstIsSelected) {
  auto manager = startManager("alice", "secret");
  ASSERT_TRUE(waitForStatus(*manager, "Nearest server: France - Paris")) << manager->statusText();

  const std::vector<ServerEntry> expected{{"France - Paris", "10.1.0.1", 4300, 0, 0},
                                          {"Lone", "10.1.0.2", 4300, 0, 0},
                                          {"USA - New York", "10.1.0.3", 4300, 0, 0}};
  EXPECT_EQ(manager->servers(), expected);
  EXPECT_EQ(manager->selectedServer(), expected.front());
  EXPECT_EQ(manager->serverListMessage(), "3 servers loaded");
  EXPECT_TRUE(log_->contains("info: Loaded 3 servers from database"));
  EXPECT_TRUE(log_->contains("info: Auto-selected nearest server: France - Paris"));
  // Only the news fetch at start asked the metadata API.
  EXPECT_EQ(requestsTo("/api/").size(), 1);
}

TEST_F(DatabaseDirectoryTest, DatabaseListIsPublishedCountedThenSortedAndSelectedInThatOrder) {
  auto manager = startManager("alice", "secret");
  // Attached before waitForStatus lets the load proceed, since the expected lines begin with the
  // very first fetch message.
  const DirectoryWriteLog writes(*manager);
  ASSERT_TRUE(waitForStatus(*manager, "Nearest server: France - Paris")) << manager->statusText();
  const QString list = QStringLiteral("servers: France - Paris, Lone, USA - New York");
  // The comparison is exact, so an extra, missing or reordered write fails. The list appears twice
  // because it is written again after the locating step, unchanged as the rows were already in
  // order. The awaited status is the last write, so the earlier ones are recorded by then.
  EXPECT_EQ(writes.lines(), (QStringList{"serverListMessage: Fetching server list...", list,
                                         "statusText: 3 servers loaded", "serverListMessage: 3 servers loaded",
                                         "statusText: Locating nearest server...", list,
                                         "selectedServer: France - Paris", "statusText: Nearest server: France - Paris"}))
      << writes.lines().join("\n");
}

TEST_F(DatabaseDirectoryTest, DatabaseWithoutRowsFallsBackToTheApiList) {
  // "kid" is a customer of the second schema, whose server list is empty.
  nginx().serve("metadata.json",
                metadataJson({serverJson("Germany", "Berlin", "10.2.0.1", 52.52, 13.405)}, {}, "false"));
  auto manager = startManager("kid", "secret");
  ASSERT_TRUE(waitForStatus(*manager, "Nearest server: Germany - Berlin")) << manager->statusText();
  EXPECT_EQ(manager->servers(), (std::vector<ServerEntry>{{"Germany - Berlin", "10.2.0.1", 4300, 52.52, 13.405}}));
  EXPECT_EQ(manager->serverListMessage(), "1 servers loaded");
  // An empty result counts as a failed database fetch, which is what starts the API road.
  EXPECT_TRUE(log_->contains("error: DB fetch failed, using API: No servers returned from database"));
  EXPECT_TRUE(log_->contains("info: Loaded 1 servers from API"));
}

TEST_F(DatabaseDirectoryTest, BlankCredentialsEmptyTheListWithoutAFetch) {
  auto manager = startManager("alice", "secret");
  ASSERT_TRUE(waitForStatus(*manager, "Nearest server: France - Paris")) << manager->statusText();
  // Drops the lines of the first load, so the final check sees only what blanking the password
  // causes.
  log_->clear();

  // Spaces rather than an empty string: a password of whitespace alone must count as missing. The
  // assignment itself triggers the reaction, with no fetch call.
  manager->password = "   ";
  ASSERT_TRUE(testsupport::waitUntil([&] { return manager->servers().empty(); }));
  EXPECT_EQ(manager->serverListMessage(), RDPManager::kInitialServerListMessage);
  // Only the list and its message are reset; the status keeps the text of the last selection.
  EXPECT_EQ(manager->statusText(), "Nearest server: France - Paris");
  EXPECT_TRUE(log_->lines().isEmpty()) << log_->lines().join("\n");
}

}  // namespace
}  // namespace serverlist

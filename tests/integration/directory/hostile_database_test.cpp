// The directory database played by hostile peers: one that trickles its answer
// to the customer check, one that streams column definitions without end. The
// session manager falls back to the metadata API by the database road's
// deadline, and no thread or socket of the attempts is left behind, also when
// Refresh is pressed while they run.
#include "platform/settings/Deployment.h"
#include "platform/time/Timeouts.h"
#include "session/manager/RDPManager.h"
#include "support/HostileHttpsPeer.h"
#include "support/MariaDBServer.h"
#include "support/MySQLPackets.h"
#include "support/PeerLock.h"
#include "support/ProcessCounters.h"
#include "support/ScriptedMySQLPeer.h"
#include "support/ServerListFixture.h"
#include "support/TestCertificateAuthority.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace serverlist {
namespace {

namespace pk = testsupport::mysqlpackets;
using testsupport::HostileHttpsPeer;
using testsupport::PeerConnection;
using namespace std::chrono_literals;

const QByteArray kSeed = QByteArray::fromHex("0102030405060708090a0b0c0d0e0f1011121314");
constexpr auto kRoadDeadline = 2000ms;
constexpr auto kSlack = 5000ms;
// A peer that finds its client gone stops; this bounds a peer whose client never goes.
constexpr auto kLongestPeerScript = 60s;

enum class Behaviour { healthy, trickleCustomerCheck, endlessColumns, rowCutMidPacket, errorAfterTwoRows };
std::atomic<Behaviour> behaviour{Behaviour::healthy};

void trickle(PeerConnection& c) {
  const auto end = std::chrono::steady_clock::now() + kLongestPeerScript;
  while (std::chrono::steady_clock::now() < end && c.send(QByteArray(1, '\x01'))) std::this_thread::sleep_for(300ms);
}

void endlessColumns(PeerConnection& c) {
  QByteArray burst;
  for (int i = 0; i < 1000; ++i) burst += pk::frame(pk::columnDefinition(QByteArray(200, 'c')), 2);
  if (!c.send(pk::frame(pk::lengthEncoded(4000000000ULL), 1))) return;
  const auto end = std::chrono::steady_clock::now() + kLongestPeerScript;
  while (std::chrono::steady_clock::now() < end && c.send(burst)) {
  }
}

// The server list's definitions and rows as far as they go, numbered from
// sequence 1 as a result set is.
QByteArray serverListStart(int rows) {
  QByteArray out = pk::frame(pk::lengthEncoded(3), 1);
  std::uint8_t seq = 2;
  for (const char* column : {"IPAddress", "Country", "ServerName"}) {
    out += pk::frame(pk::columnDefinition(column), seq++);
  }
  out += pk::frame(pk::eof(), seq++);
  for (int row = 1; row <= rows; ++row) {
    out += pk::frame(pk::textRow({QByteArray("10.8.0.") + QByteArray::number(row), QByteArray("Cut"),
                                  QByteArray("Row ") + QByteArray::number(row)}),
                     seq++);
  }
  return out;
}

// Three rows and half of a fourth, then silence until the client goes.
void cutRow(PeerConnection& c) {
  QByteArray fourth = serverListStart(4);
  const qsizetype fourthLength =
      pk::frame(pk::textRow({QByteArray("10.8.0.4"), QByteArray("Cut"), QByteArray("Row 4")}), 0).size();
  fourth.chop(fourthLength / 2);
  if (!c.send(fourth)) return;
  c.closedWithoutSending(kLongestPeerScript);
}

void playDatabase(PeerConnection& c) {
  if (!c.sendPacket(pk::greeting(pk::kServerCaps, kSeed, "mysql_native_password"), 0)) return;
  PeerConnection::Packet packet;
  if (!c.readPacket(packet) || !c.sendPacket(pk::ok(), 2) || !c.readPacket(packet)) return;
  const bool customerCheck = packet.payload.mid(1).startsWith("SELECT 1 ");
  switch (behaviour.load()) {
    case Behaviour::healthy:
      c.send(customerCheck ? pk::resultSet({"1"}, {})
                           : pk::resultSet({"IPAddress", "Country", "ServerName"},
                                           {{QByteArray("10.9.0.1"), QByteArray("Norway"), QByteArray("Oslo")}}));
      return;
    case Behaviour::trickleCustomerCheck:
      if (customerCheck) trickle(c);
      return;
    case Behaviour::endlessColumns:
      if (!customerCheck) endlessColumns(c);
      else c.send(pk::resultSet({"1"}, {}));
      return;
    case Behaviour::rowCutMidPacket:
      if (!customerCheck) cutRow(c);
      else c.send(pk::resultSet({"1"}, {}));
      return;
    case Behaviour::errorAfterTwoRows:
      // Count, three definitions, EOF and two rows: the error is packet 8.
      if (!customerCheck) c.send(serverListStart(2) + pk::frame(pk::err(), 8));
      else c.send(pk::resultSet({"1"}, {}));
      return;
  }
}

class HostileDatabaseTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    authority_ = std::make_unique<testsupport::TestCertificateAuthority>();
    ASSERT_TRUE(authority_->isValid());
    trustInThisProcess(authority_->caCertificate());
    // The database's port is taken before the web peer's, in the order every program takes them.
    lock_ = std::make_unique<testsupport::PeerLock>(QStringLiteral("port-6446"));
    web_ = std::make_unique<HostileHttpsPeer>(*authority_);
    ASSERT_TRUE(web_->ok());
    web_->serveDirectory(metadataJson({serverJson("Germany", "Berlin", "10.0.0.1", 52.5, 13.4)}));
    database_ = std::make_unique<testsupport::ScriptedMySQLPeer>(playDatabase, testsupport::MariaDBServer::kPort);
  }
  static void TearDownTestSuite() {
    database_.reset();
    lock_.reset();
    web_.reset();
  }

  void SetUp() override {
    home_ = std::make_unique<testsupport::IsolatedHome>();
    log_ = std::make_unique<LogCapture>();
    platform::Deployment::setCurrentForTests(loopbackDeployment());
    testsupport::useDirectoryDeployment(QStringLiteral("dir_user"), QStringLiteral("dir_pass"));
    platform::Timeouts::overrideForTests("mysql.io", 1000ms);
    platform::Timeouts::overrideForTests("dbclient.road", kRoadDeadline);
    behaviour = Behaviour::healthy;
  }
  void TearDown() override {
    platform::Timeouts::clearOverridesForTests();
    platform::Deployment::reloadForTests();
    log_.reset();
    home_.reset();
  }

  static bool waitForStatus(const RDPManager& manager, const QString& text, std::chrono::milliseconds limit) {
    return testsupport::waitUntil([&] { return manager.statusText() == text; }, limit);
  }

  // Threads that belong to an attempt; Qt's pooled workers come and go on their own.
  static int attemptThreads() {
    return testsupport::threadCount() - testsupport::threadCount(QStringLiteral("Thread (pooled)"));
  }

  // One healthy database fetch first, so the threads and sockets that live as
  // long as the process (network sessions, their threads) exist before counting.
  void warmUp() {
    auto manager = RDPManager::create();
    manager->username = QStringLiteral("alice");
    manager->password = QStringLiteral("secret");
    ASSERT_TRUE(waitForStatus(*manager, "Nearest server: Norway - Oslo", 10s)) << manager->statusText();
    testsupport::waitUntil([] { return web_->openConnections() == 0; }, 5s);
  }

  // Runs a manager against the current behaviour: its fetch and five Refreshes
  // pressed meanwhile must all fall back to the API by the road's deadline and
  // leave nothing running.
  void expectFallbackWithNothingLeft(Behaviour hostile) {
    warmUp();
    behaviour = hostile;
    const int threadsBefore = attemptThreads();
    const int socketsBefore = testsupport::openSocketCount(testsupport::MariaDBServer::kPort);
    const int connectionsBefore = database_->connectionsAccepted();

    auto manager = RDPManager::create();
    QElapsedTimer clock;
    clock.start();
    manager->username = QStringLiteral("alice");
    manager->password = QStringLiteral("secret");
    ASSERT_TRUE(testsupport::waitUntil([&] { return database_->connectionsAccepted() > connectionsBefore; }, 5s));
    for (int i = 0; i < 5; ++i) manager->fetchServersFromDatabase();

    ASSERT_TRUE(waitForStatus(*manager, "Nearest server: Germany - Berlin", kRoadDeadline + kSlack))
        << manager->statusText();
    // The credentials debounce (600 ms) comes before the road starts.
    EXPECT_LT(clock.elapsed(), (600ms + kRoadDeadline + kSlack).count());
    EXPECT_TRUE(log_->contains("error: DB fetch failed, using API: DB connection failed: Connection timed out") ||
                log_->contains("error: DB fetch failed, using API: No servers returned from database"));
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
          return attemptThreads() <= threadsBefore &&
                 testsupport::openSocketCount(testsupport::MariaDBServer::kPort) <= socketsBefore;
        },
        5s))
        << "threads " << attemptThreads() << " (before " << threadsBefore << "), sockets to the database "
        << testsupport::openSocketCount(testsupport::MariaDBServer::kPort) << " (before " << socketsBefore << ")";
  }

  std::unique_ptr<testsupport::IsolatedHome> home_;
  std::unique_ptr<LogCapture> log_;
  static inline std::unique_ptr<testsupport::TestCertificateAuthority> authority_;
  static inline std::unique_ptr<HostileHttpsPeer> web_;
  static inline std::unique_ptr<testsupport::PeerLock> lock_;
  static inline std::unique_ptr<testsupport::ScriptedMySQLPeer> database_;
};

TEST_F(HostileDatabaseTest, TrickledCustomerCheckFallsBackToTheApiByTheDeadline) {
  expectFallbackWithNothingLeft(Behaviour::trickleCustomerCheck);
}

TEST_F(HostileDatabaseTest, EndlessColumnDefinitionsFallBackToTheApiWithBoundedMemory) {
  [[maybe_unused]] const qint64 peakBefore = testsupport::peakResidentBytes();
  expectFallbackWithNothingLeft(Behaviour::endlessColumns);
  // AddressSanitizer keeps freed memory aside for a while; there the fallback's timing shows the bound.
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(testsupport::peakResidentBytes() - peakBefore, qint64(100) << 20);
#endif
}

TEST_F(HostileDatabaseTest, ResultSetWithoutItsClosingPacketFallsBackToTheApiList) {
  struct CutCase {
    const char* name;
    Behaviour behaviour;
  };
  for (const CutCase& cut : {CutCase{"row cut mid-packet", Behaviour::rowCutMidPacket},
                             CutCase{"error packet after two rows", Behaviour::errorAfterTwoRows}}) {
    SCOPED_TRACE(cut.name);
    behaviour = cut.behaviour;
    log_->clear();
    auto manager = RDPManager::create();
    manager->username = QStringLiteral("alice");
    manager->password = QStringLiteral("secret");
    ASSERT_TRUE(waitForStatus(*manager, "Nearest server: Germany - Berlin", kRoadDeadline + kSlack))
        << manager->statusText();
    EXPECT_EQ(namesOf(manager->servers()), QStringList{"Germany - Berlin"});
    EXPECT_TRUE(log_->contains("info: Loaded 1 servers from API")) << log_->lines().join('\n').toStdString();
    EXPECT_TRUE(log_->lines().filter("servers from database").isEmpty());
  }
}

TEST_F(HostileDatabaseTest, AttemptsARefreshSupersedesCloseAndLeaveItsListAlone) {
  // Long enough that the superseded attempts would still be running, and
  // then reach their deadline, while the healthy list is watched.
  constexpr auto kLongRoad = 6000ms;
  platform::Timeouts::overrideForTests("dbclient.road", kLongRoad);
  warmUp();
  const int socketsBefore = testsupport::openSocketCount(testsupport::MariaDBServer::kPort);
  behaviour = Behaviour::trickleCustomerCheck;

  auto manager = RDPManager::create();
  manager->username = QStringLiteral("alice");
  manager->password = QStringLiteral("secret");
  // The first fetch, then five Refreshes, each one's customer check on the wire before the next.
  for (int attempt = 0; attempt < 6; ++attempt) {
    const int accepted = database_->connectionsAccepted();
    if (attempt > 0) manager->fetchServersFromDatabase();
    ASSERT_TRUE(testsupport::waitUntil([&] { return database_->connectionsAccepted() > accepted; }, 5s));
  }

  behaviour = Behaviour::healthy;
  manager->fetchServersFromDatabase();
  ASSERT_TRUE(waitForStatus(*manager, "Nearest server: Norway - Oslo", 5s)) << manager->statusText();
  // The superseded attempts hang up well before their deadline.
  EXPECT_TRUE(testsupport::waitUntil(
      [&] { return testsupport::openSocketCount(testsupport::MariaDBServer::kPort) <= socketsBefore; }, 2s))
      << testsupport::openSocketCount(testsupport::MariaDBServer::kPort) << " sockets to the database, "
      << socketsBefore << " before";

  // Past every superseded attempt's deadline, nothing but the latest fetch has
  // written the list, the selection or the status.
  const DirectoryWriteLog writes(*manager);
  testsupport::pumpEvents(kLongRoad + 1500ms);
  EXPECT_EQ(writes.lines(), QStringList{});
  EXPECT_EQ(namesOf(manager->servers()), QStringList{"Norway - Oslo"});
  EXPECT_EQ(manager->selectedServer().name, "Norway - Oslo");
  EXPECT_EQ(manager->statusText(), "Nearest server: Norway - Oslo");
  EXPECT_FALSE(log_->lines().join('\n').contains("using API")) << log_->lines().join('\n').toStdString();
}

}  // namespace
}  // namespace serverlist

// The metadata API, the address echo and the geolocation service played by a
// hostile HTTPS peer: endless, trickling, over-size and over-count replies end
// within their deadlines with the usual failure texts, memory stays bounded,
// the transfer is dropped at once, and the next attempt against a healthy peer
// succeeds.
#include "directory/PeerLimits.h"
#include "platform/settings/Deployment.h"
#include "platform/time/Timeouts.h"
#include "session/manager/RDPManager.h"
#include "support/GuiStalls.h"
#include "support/HostileHttpsPeer.h"
#include "support/ProcessCounters.h"
#include "support/ServerListFixture.h"
#include "support/TestCertificateAuthority.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

namespace serverlist {
namespace {

using testsupport::HostileHttpsPeer;
using Route = HostileHttpsPeer::Route;
using namespace std::chrono_literals;

const QString kFetchFailed = QStringLiteral("Could not fetch servers — check your connection");
const QString kParseFailed = QStringLiteral("Could not parse server list");
const QString kEchoFailed = QStringLiteral("Could not determine location — servers listed as-is");
const QString kGeoFailed = QStringLiteral("Could not resolve location — servers listed as-is");
const QString kListNotLoaded = QStringLiteral("Could not load the server list — press Refresh to try again");

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// The deadlines the cases run with, and how long past one a case may take.
constexpr auto kIdle = 1000ms;
constexpr auto kDeadline = 2000ms;
constexpr auto kSlack = 5000ms;

QByteArray oneServer() { return metadataJson({serverJson("Germany", "Berlin", "10.0.0.1", 52.5, 13.4)}); }

QByteArray manyServers(int count) {
  QList<QByteArray> items;
  for (int i = 0; i < count; ++i) {
    items.append(serverJson("Country", QStringLiteral("Server %1").arg(i), QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250),
                            i % 90, i % 180));
  }
  return metadataJson(items);
}

class HostileWebPeersTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    authority_ = std::make_unique<testsupport::TestCertificateAuthority>();
    ASSERT_TRUE(authority_->isValid());
    trustInThisProcess(authority_->caCertificate());
    peer_ = std::make_unique<HostileHttpsPeer>(*authority_);
    ASSERT_TRUE(peer_->ok());
  }
  static void TearDownTestSuite() {
    peer_.reset();
    authority_.reset();
  }

  void SetUp() override {
    home_ = std::make_unique<testsupport::IsolatedHome>();
    platform::Deployment::setCurrentForTests(loopbackDeployment());
    platform::Timeouts::overrideForTests("metadata.request", kIdle);
    platform::Timeouts::overrideForTests("metadata.deadline", kDeadline);
    platform::Timeouts::overrideForTests("lookup.request", kIdle);
    platform::Timeouts::overrideForTests("lookup.deadline", kDeadline);
    healthy();
  }

  void TearDown() override {
    platform::Timeouts::clearOverridesForTests();
    platform::Deployment::reloadForTests();
    home_.reset();
  }

  static void healthy() { peer_->serveDirectory(oneServer()); }

  static bool waitForStatus(const RDPManager& manager, const QString& text, std::chrono::milliseconds limit) {
    return testsupport::waitUntil([&] { return manager.statusText() == text; }, limit);
  }

  // Every connection to the peer has ended: no transfer goes on in the background.
  static bool transfersEnded() { return testsupport::waitUntil([] { return peer_->openConnections() == 0; }, 5s); }

  std::unique_ptr<testsupport::IsolatedHome> home_;
  static inline std::unique_ptr<testsupport::TestCertificateAuthority> authority_;
  static inline std::unique_ptr<HostileHttpsPeer> peer_;
};

struct HostileCase {
  const char* name;
  Route route;
  HostileHttpsPeer::Reply reply;
  QString status;
};

TEST_F(HostileWebPeersTest, EachHostileReplyEndsByItsDeadlineWithItsMessageAndTheNextAttemptSucceeds) {
  const std::vector<HostileCase> cases{
      {"endless metadata", Route::metadata, HostileHttpsPeer::endless(), kFetchFailed},
      {"trickling metadata", Route::metadata, HostileHttpsPeer::trickle(), kFetchFailed},
      {"9 MB metadata", Route::metadata, HostileHttpsPeer::oversize(9 << 20), kFetchFailed},
      {"5001 servers", Route::metadata, HostileHttpsPeer::body(manyServers(5001)), kParseFailed},
      {"endless echo", Route::echo, HostileHttpsPeer::endless(), kEchoFailed},
      {"trickling echo", Route::echo, HostileHttpsPeer::trickle(), kEchoFailed},
      {"100 MB echo", Route::echo, HostileHttpsPeer::oversize(100 << 20), kEchoFailed},
      {"endless geolocation", Route::geolocation, HostileHttpsPeer::endless(), kGeoFailed},
      {"trickling geolocation", Route::geolocation, HostileHttpsPeer::trickle(), kGeoFailed},
      {"100 MB geolocation", Route::geolocation, HostileHttpsPeer::oversize(100 << 20), kGeoFailed},
  };
  const qint64 peakBefore = testsupport::peakResidentBytes();
  for (const HostileCase& hostile : cases) {
    SCOPED_TRACE(hostile.name);
    healthy();
    peer_->setReply(hostile.route, hostile.reply);
    const qint64 sentBefore = peer_->bodyBytesSent();
    auto manager = RDPManager::create();
    QElapsedTimer clock;
    clock.start();
    manager->username = QStringLiteral("alice");
    manager->password = QStringLiteral("secret");

    ASSERT_TRUE(waitForStatus(*manager, hostile.status, kDeadline + kSlack)) << manager->statusText();
    EXPECT_LT(clock.elapsed(), (kDeadline + kSlack).count());
    EXPECT_TRUE(transfersEnded());
    // The client stopped reading at its limit: what the peer got out is that
    // much plus what the socket buffers held when the client hung up.
    EXPECT_LT(peer_->bodyBytesSent() - sentBefore, PeerLimits::kMetadataBodyBytes + (qint64(32) << 20));
    if (hostile.route == Route::metadata) {
      EXPECT_EQ(manager->serverListMessage(), kListNotLoaded);
    } else {
      EXPECT_EQ(namesOf(manager->servers()), QStringList{"Germany - Berlin"});
    }

    healthy();
    manager->fetchServersFromDatabase();
    EXPECT_TRUE(waitForStatus(*manager, "Nearest server: Germany - Berlin", kDeadline + kSlack))
        << manager->statusText();
  }
  // An unbounded reader takes in tens of megabytes per second of each endless
  // reply; a bounded one stops at its size limit. (AddressSanitizer keeps
  // freed memory aside for a while, so there only the bytes sent count.)
  if (!kAddressSanitizer) {
    EXPECT_LT(testsupport::peakResidentBytes() - peakBefore, qint64(150) << 20);
  }
}

TEST_F(HostileWebPeersTest, RefreshAfterSixStuckRequestsLoadsAtOnceAndClosesThem) {
  // The stuck requests would hold their connections far longer than the
  // healthy Refresh is given, so only requests that were ended free the pool.
  constexpr auto kStuckDeadline = 30s;
  platform::Timeouts::overrideForTests("metadata.request", kStuckDeadline);
  platform::Timeouts::overrideForTests("metadata.deadline", kStuckDeadline);
  // The news fetch at start is answered; only the directory's requests get stuck.
  const int beforeNews = peer_->requests(Route::metadata);
  auto manager = RDPManager::create();
  ASSERT_TRUE(testsupport::waitUntil([&] { return peer_->requests(Route::metadata) > beforeNews; }, 5s));
  ASSERT_TRUE(transfersEnded());
  peer_->setReply(Route::metadata, HostileHttpsPeer::trickle());
  const DirectoryWriteLog writes(*manager);
  manager->username = QStringLiteral("alice");
  manager->password = QStringLiteral("secret");
  // The first fetch and five Refreshes, each one's request on the wire
  // before the next: six requests, as many as Qt opens to one host.
  for (int attempt = 0; attempt < 6; ++attempt) {
    const int before = peer_->requests(Route::metadata);
    if (attempt > 0) manager->fetchServersFromDatabase();
    ASSERT_TRUE(testsupport::waitUntil([&] { return peer_->requests(Route::metadata) > before; }, 5s)) << attempt;
  }

  healthy();
  manager->fetchServersFromDatabase();
  EXPECT_TRUE(waitForStatus(*manager, "Nearest server: Germany - Berlin", kDeadline + kSlack))
      << manager->statusText();
  // Every superseded request was ended and its connection closed.
  EXPECT_TRUE(transfersEnded()) << peer_->openConnections() << " connections open";
  // None of them failed into the status or the list message.
  EXPECT_FALSE(writes.lines().contains("statusText: " + kFetchFailed)) << writes.lines().join('\n').toStdString();
  EXPECT_FALSE(writes.lines().contains("serverListMessage: " + kListNotLoaded));
}

TEST_F(HostileWebPeersTest, RefreshAfterSixStuckLookupsPicksTheNearestAtOnceAndClosesThem) {
  // Both lookups share one session and so one pool of connections to a host;
  // either one left stuck would hold the healthy Refresh's lookups back.
  struct StuckLookup {
    const char* name;
    Route route;
    QString failure;  // what the lookup would say, were a stuck one reported
  };
  const std::vector<StuckLookup> cases{{"echo", Route::echo, kEchoFailed},
                                       {"geolocation", Route::geolocation, kGeoFailed}};
  // The stuck lookups would hold their connections far longer than the
  // healthy Refresh is given, so only lookups that were ended free the pool.
  constexpr auto kStuckDeadline = 30s;
  constexpr auto kClosed = 2s;
  platform::Timeouts::overrideForTests("lookup.request", kStuckDeadline);
  platform::Timeouts::overrideForTests("lookup.deadline", kStuckDeadline);
  for (const StuckLookup& stuck : cases) {
    SCOPED_TRACE(stuck.name);
    healthy();
    ASSERT_TRUE(transfersEnded());
    peer_->setReply(stuck.route, HostileHttpsPeer::silent());
    auto manager = RDPManager::create();
    const DirectoryWriteLog writes(*manager);
    manager->username = QStringLiteral("alice");
    manager->password = QStringLiteral("secret");
    // The first fetch and five Refreshes, each one's lookup on the wire
    // before the next: six lookups, as many as Qt opens to one host.
    for (int attempt = 0; attempt < 6; ++attempt) {
      const int before = peer_->requests(stuck.route);
      if (attempt > 0) manager->fetchServersFromDatabase();
      ASSERT_TRUE(testsupport::waitUntil([&] { return peer_->requests(stuck.route) > before; }, 5s)) << attempt;
    }

    healthy();
    QElapsedTimer clock;
    clock.start();
    manager->fetchServersFromDatabase();
    // Every superseded lookup was ended and its connection closed.
    EXPECT_TRUE(testsupport::waitUntil([] { return peer_->openConnections() == 0; }, kClosed))
        << peer_->openConnections() << " connections open " << clock.elapsed() << " ms after the Refresh";
    EXPECT_TRUE(waitForStatus(*manager, "Nearest server: Germany - Berlin", kDeadline + kSlack))
        << manager->statusText();
    EXPECT_EQ(manager->selectedServer().name, "Germany - Berlin");
    // None of them failed into the status.
    EXPECT_FALSE(writes.lines().contains("statusText: " + stuck.failure)) << writes.lines().join('\n').toStdString();
  }
}

TEST_F(HostileWebPeersTest, ARequestHeldInItsHandshakeClosesWhenSupersededAndRefreshLoadsOnceThePeerHeals) {
  // A peer that takes the connection and never answers the ClientHello, in
  // turn for the directory's request at start, the address echo and the
  // geolocation: the handshakes stall once the peer has read `requests` more
  // requests on `after`.
  struct StalledRequest {
    const char* name;
    Route after;
    int requests;
  };
  const std::vector<StalledRequest> cases{
      {"metadata", Route::metadata, 1},  // the news request at start is answered
      {"echo", Route::metadata, 2},      // the news and the directory's request are answered
      {"geolocation", Route::echo, 1},
  };
  // Far longer than the healthy Refresh is given: only a held connection that
  // was closed frees the way to the host.
  constexpr auto kStuck = 30s;
  constexpr auto kClosed = 1s;
  platform::Timeouts::overrideForTests("metadata.request", kStuck);
  platform::Timeouts::overrideForTests("metadata.deadline", kStuck);
  platform::Timeouts::overrideForTests("lookup.request", kStuck);
  platform::Timeouts::overrideForTests("lookup.deadline", kStuck);
  for (const StalledRequest& stalled : cases) {
    SCOPED_TRACE(stalled.name);
    healthy();
    peer_->answerHandshakes();
    ASSERT_TRUE(transfersEnded());
    ASSERT_EQ(peer_->stalledHandshakes(), 0);
    peer_->stallHandshakesAfter(stalled.after, stalled.requests);
    auto manager = RDPManager::create();
    manager->username = QStringLiteral("alice");
    manager->password = QStringLiteral("secret");
    ASSERT_TRUE(testsupport::waitUntil([&] { return peer_->stalledHandshakes() == 1; }, 10s))
        << peer_->stalledHandshakes() << " handshakes held";

    peer_->answerHandshakes();
    const testsupport::StallRecorder stalls;
    const qint64 refreshed = stalls.now();
    manager->fetchServersFromDatabase();
    // The superseded request's connection is closed at once, not when it
    // would have timed out or the connection cache let go of it.
    EXPECT_TRUE(testsupport::runUntil([] { return peer_->stalledHandshakes() == 0; }, kClosed))
        << "still held " << stalls.now() - refreshed << " ms after the Refresh";
    EXPECT_TRUE(testsupport::runUntil([&] { return manager->statusText() == "Nearest server: Germany - Berlin"; },
                                      kSlack))
        << manager->statusText();
    std::printf("%s: Refresh to nearest server %lld ms, GUI thread held at most %lld ms\n", stalled.name,
                static_cast<long long>(stalls.now() - refreshed),
                static_cast<long long>(stalls.longestStallBetween(refreshed, stalls.now())));
    EXPECT_EQ(manager->selectedServer().name, "Germany - Berlin");
    EXPECT_EQ(manager->serverListMessage(), "1 servers loaded");
  }
  peer_->answerHandshakes();
}

TEST_F(HostileWebPeersTest, LongNewsTextsAreCutAndTheirCountBounded) {
  QByteArray news = "[";
  news += R"({"title":")" + QByteArray(1 << 20, 'T') + R"(","data":")" + QByteArray(1 << 20, 'D') + R"("})";
  for (int i = 0; i < 999; ++i) news += R"(,{"title":"t","data":"d"})";
  news += "]";
  peer_->setReply(Route::metadata,
                  HostileHttpsPeer::body(metadataJson({serverJson("Germany", "Berlin", "10.0.0.1", 52.5, 13.4)}, news)));
  auto manager = RDPManager::create();
  manager->username = QStringLiteral("alice");
  manager->password = QStringLiteral("secret");
  ASSERT_TRUE(waitForStatus(*manager, "Nearest server: Germany - Berlin", kDeadline + kSlack)) << manager->statusText();
  ASSERT_EQ(manager->news().size(), 100u);
  EXPECT_EQ(manager->news().front().title, QString(200, u'T'));
  EXPECT_EQ(manager->news().front().detail, QString(2000, u'D'));
  EXPECT_EQ(manager->news().back().title, "t");
}

}  // namespace
}  // namespace serverlist

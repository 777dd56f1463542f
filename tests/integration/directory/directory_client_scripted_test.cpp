// The directory client's own rules (trimming, the SQL it sends, the schema
// choice, the server-list time-out) against a scripted peer on port 6446.
#include "DirectoryFetch.h"
#include "platform/settings/Deployment.h"
#include "platform/time/Timeouts.h"
#include "support/MariaDBServer.h"
#include "support/MySQLPackets.h"
#include "support/PeerLock.h"
#include "support/ScriptedMySQLPeer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

namespace pk = testsupport::mysqlpackets;
using directorytest::addresses;
using directorytest::failureText;
using directorytest::fetch;
using testsupport::PeerConnection;
using namespace std::chrono_literals;

// Twenty bytes, the length of the scramble that mysql_native_password works with.
const QByteArray kSeed = QByteArray::fromHex("0102030405060708090a0b0c0d0e0f1011121314");
// Only the start of the customer check, as the rest holds the user name; the peer's responders use
// it to tell the check from a list query.
const QString kCustomerCheckStart = QStringLiteral("SELECT 1 FROM qv_masterschema2024_k.mastercustomerall2024 ");
// Compared as a whole with what the peer received, so a change to the columns, filter or order of
// the query must be made here too.
const QString kFirstSchemaSql = QStringLiteral(
    "SELECT IPAddress, Country, ServerName, ActiveUsers, CPUStatus, Production FROM "
    "qv_masterschema2024.qv_masterserverlist2024 WHERE Production = 1 AND Production IS NOT NULL ORDER BY CPUStatus ASC");
const QString kSecondSchemaSql = QStringLiteral(
    "SELECT IPAddress, Country, ServerName, ActiveUsers, CPUStatus, Production FROM "
    "qv_masterschema2024_k.qv_masterserverlist2024 WHERE Production = 1 AND Production IS NOT NULL ORDER BY CPUStatus ASC");

QByteArray serverList(const QByteArray& prefix) {
  return pk::resultSet({"IPAddress", "Country", "ServerName", "ActiveUsers", "CPUStatus", "Production"},
                       {{prefix + ".1", QByteArray("DE"), QByteArray("one"), QByteArray("0"), QByteArray("1"), QByteArray("1")},
                        {QByteArray(" \t"), QByteArray("DE"), QByteArray("blank"), QByteArray("0"), QByteArray("2"), QByteArray("1")},
                        {std::nullopt, QByteArray("DE"), QByteArray("null"), QByteArray("0"), QByteArray("3"), QByteArray("1")},
                        {prefix + ".2", std::nullopt, QByteArray("two"), QByteArray("0"), QByteArray("4"), QByteArray("1")}});
}

// The check asks whether a row exists, so "not found" is a valid result set with no rows, not an
// error.
QByteArray customerAnswer(bool found) {
  return found ? pk::resultSet({"1"}, {{QByteArray("1")}}) : pk::resultSet({"1"}, {});
}

// How the peer answers one query: what to send and after how long.
struct Answer {
  QByteArray bytes;
  // Runs from the moment the query is recorded, so a test can see the query before its answer is
  // sent.
  std::chrono::milliseconds delay{0};
  bool hangUp = false;
};

// One fetch whose completions are counted and whose first result is kept.
// Tests keep it alive past any late completion they wait for.
struct CountedFetch {
  // The callback holds this object's address, so it must not be moved or destroyed while a
  // completion can still come. The members below are ready before the constructor's body runs, so
  // an immediate answer is fine too.
  explicit CountedFetch(const char* username) {
    OskuDBClient::shared().fetchServers(QString::fromLatin1(username), QStringLiteral("pw"),
                                        [this](const OskuDBResult& r) {
                                          // fetch_add returns the old count, so only the first
                                          // completion sets the promise; setting it twice would
                                          // throw.
                                          if (calls.fetch_add(1) == 0) first.set_value(r);
                                        });
  }
  std::atomic<int> calls{0};
  std::promise<OskuDBResult> first;
  // Must stay declared after the promise it is initialised from, since members are initialised in
  // order of declaration.
  std::future<OskuDBResult> result = first.get_future();
};

// One scripted peer serves the whole suite. Its handler and the tests share the responder and the
// two recordings, all guarded by the mutex; SetUp puts them back to a known state before each
// test.
class DirectoryClientScripted : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Taken before the peer binds the fixed port and released after the peer is gone, so that
    // holders of this lock never compete for the port.
    lock = std::make_unique<testsupport::PeerLock>(QStringLiteral("port-6446"));
    saved = platform::Deployment::current();
    testsupport::useDirectoryDeployment(QStringLiteral("dir_user"), QStringLiteral("dir_pass"));
    peer = std::make_unique<testsupport::ScriptedMySQLPeer>(
        [](PeerConnection& c) {
          // The login's packets are numbered across both sides: greeting 0, the client's handshake
          // 1, OK 2. The handler then reads a single query and returns, so the customer check and
          // the list query of one fetch arrive on two connections.
          if (!c.sendPacket(pk::greeting(pk::kServerCaps, kSeed, "mysql_native_password"), 0)) return;
          PeerConnection::Packet packet;
          if (!c.readPacket(packet)) return;
          {
            std::lock_guard guard(mutex);
            handshakes.push_back(packet.payload);
          }
          if (!c.sendPacket(pk::ok(), 2) || !c.readPacket(packet)) return;
          // The first byte of the payload is the command code; the SQL text follows it.
          const QString sql = QString::fromUtf8(packet.payload.mid(1));
          Answer answer;
          {
            std::lock_guard guard(mutex);
            queries.push_back(sql);
            // The responder runs with the mutex held, so it must not call answer() or
            // recordedQueries(), which would lock it again.
            answer = respond(sql);
          }
          // Waits outside the lock, so other connections can record their queries and tests can
          // read them during a long delay.
          std::this_thread::sleep_for(answer.delay);
          if (!answer.hangUp) c.send(answer.bytes);
        },
        testsupport::MariaDBServer::kPort);
  }
  static void TearDownTestSuite() {
    peer.reset();
    platform::Deployment::setCurrentForTests(saved);
    lock.reset();
  }
  void SetUp() override {
    ASSERT_EQ(peer->port(), testsupport::MariaDBServer::kPort);
    // The default is a user who is not in the customer table and so gets the first list; tests
    // that need something else call answer() again.
    answer([](const QString& sql) {
      return sql.startsWith(kCustomerCheckStart) ? Answer{customerAnswer(false)} : Answer{serverList("10.1.0")};
    });
    // Locked only after answer() has returned, because answer() takes the same non-recursive
    // mutex.
    std::lock_guard guard(mutex);
    queries.clear();
    handshakes.clear();
  }
  // Overrides apply to the whole process, so a short time-out left behind would reach the tests
  // that follow.
  void TearDown() override { platform::Timeouts::clearOverridesForTests(); }

  static void answer(std::function<Answer(const QString&)> responder) {
    std::lock_guard guard(mutex);
    respond = std::move(responder);
  }
  static std::vector<QString> recordedQueries() {
    std::lock_guard guard(mutex);
    return queries;
  }

  static inline std::unique_ptr<testsupport::PeerLock> lock;
  static inline std::unique_ptr<testsupport::ScriptedMySQLPeer> peer;
  static inline platform::Deployment saved;
  static inline std::mutex mutex;
  static inline std::function<Answer(const QString&)> respond;
  static inline std::vector<QString> queries;
  static inline std::vector<QByteArray> handshakes;
};

TEST_F(DirectoryClientScripted, MissingCredentialsAnswerAtOnceOnTheCallersThread) {
  // A blank name, a blank password, and both empty: one missing half is enough to be refused, and
  // white space counts as missing.
  for (const auto& [user, password] : std::vector<std::pair<QString, QString>>{
           {"  \n", "pw"}, {"someone", " \t\r\n"}, {"", ""}}) {
    int calls = 0;
    std::thread::id thread;
    OskuDBClient::shared().fetchServers(user, password, [&](const OskuDBResult& result) {
      ++calls;
      thread = std::this_thread::get_id();
      EXPECT_EQ(failureText(result), "Enter Username and password to get available servers");
    });
    // Checked with no wait in between, so this passes only if the callback ran before fetchServers
    // returned.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(thread, std::this_thread::get_id());
  }
  EXPECT_TRUE(recordedQueries().empty());
}

TEST_F(DirectoryClientScripted, SendsTheCustomerCheckWithTheTrimmedEscapedNameThenTheFirstList) {
  const auto result = fetch(QStringLiteral("  O'b\\r\\'x \n"), QStringLiteral(" pw "));
  ASSERT_TRUE(result);
  EXPECT_EQ(addresses(*result), (std::vector<QString>{"10.1.0.1", "10.1.0.2"}));
  const auto& rows = std::get<std::vector<OskuDBServerRow>>(*result);
  EXPECT_EQ(rows[0].country, "DE");
  EXPECT_EQ(rows[1].country, "");
  EXPECT_EQ(rows[1].displayName(), "two");

  const auto sent = recordedQueries();
  ASSERT_EQ(sent.size(), 2u);
  // Trimmed, the name is O'b\r\'x with real backslashes. Each quote and each backslash then gets a
  // backslash in front, which gives O\'b\\r\\\'x; the C++ literal doubles every backslash once
  // more.
  EXPECT_EQ(sent[0], QStringLiteral("SELECT 1 FROM qv_masterschema2024_k.mastercustomerall2024 WHERE "
                                    "LOWER(TRIM(UserName)) = LOWER(TRIM('O\\'b\\\\r\\\\\\'x')) LIMIT 1"));
  EXPECT_EQ(sent[1], kFirstSchemaSql);
  // The deployment's account opens the connection; the user's password goes nowhere.
  std::lock_guard guard(mutex);
  for (const QByteArray& handshake : handshakes) {
    // The handshake's fixed part takes 32 bytes: 4 of capabilities, 4 of maximum packet size, 1 of
    // character set and 23 of filler. The user name follows, ended by a zero byte, hence 8 + 1
    // bytes.
    EXPECT_EQ(handshake.mid(32, 9), QByteArray("dir_user\0", 9));
    // The closing zero byte matters: without it the longer schema name ending in _k would still
    // not match, but a cut-off or extended name could not be told apart from this one.
    EXPECT_TRUE(handshake.contains(QByteArray("qv_masterschema2024\0", 20)));
    EXPECT_FALSE(handshake.contains(" pw "));
  }
}

TEST_F(DirectoryClientScripted, CustomerFoundSelectsTheSecondList) {
  answer([](const QString& sql) {
    return sql.startsWith(kCustomerCheckStart) ? Answer{customerAnswer(true)} : Answer{serverList("10.2.0")};
  });
  const auto result = fetch(QStringLiteral("kid"));
  ASSERT_TRUE(result);
  EXPECT_EQ(addresses(*result), (std::vector<QString>{"10.2.0.1", "10.2.0.2"}));
  // The list query comes last, after the check, so the last recorded query shows which schema was
  // chosen.
  EXPECT_EQ(recordedQueries().back(), kSecondSchemaSql);
}

TEST_F(DirectoryClientScripted, FailedCustomerCheckCountsAsTheFirstSchema) {
  answer([](const QString& sql) {
    // The error packet is numbered 1 because it is the first reply to the query, which starts a
    // new sequence at 0.
    return sql.startsWith(kCustomerCheckStart) ? Answer{pk::frame(pk::err(), 1)} : Answer{serverList("10.1.0")};
  });
  const auto result = fetch(QStringLiteral("kid"));
  ASSERT_TRUE(result);
  EXPECT_EQ(addresses(*result), (std::vector<QString>{"10.1.0.1", "10.1.0.2"}));
  EXPECT_EQ(recordedQueries().back(), kFirstSchemaSql);
}

TEST_F(DirectoryClientScripted, OnlyBlankAddressesIsNoResults) {
  answer([](const QString& sql) {
    if (sql.startsWith(kCustomerCheckStart)) return Answer{customerAnswer(false)};
    // The query succeeds and returns two rows, yet neither has a usable address, so the client
    // must report the same failure as for an empty list.
    return Answer{pk::resultSet({"IPAddress", "ServerName"}, {{QByteArray("  "), QByteArray("a")}, {std::nullopt, QByteArray("b")}})};
  });
  const auto result = fetch(QStringLiteral("someone"));
  ASSERT_TRUE(result);
  EXPECT_EQ(failureText(*result), "No servers returned from database");
}

TEST_F(DirectoryClientScripted, SlowServerListTimesOutOnceAndLateRowsAreDropped) {
  platform::Timeouts::overrideForTests("dbclient.serverQuery", 300ms);
  answer([](const QString& sql) {
    // The rows come 900 ms after the time-out, on a connection that was answered normally, so they
    // do reach a fetch that has already reported.
    return sql.startsWith(kCustomerCheckStart) ? Answer{customerAnswer(false)} : Answer{serverList("10.1.0"), 1200ms};
  });
  // Captured by reference, so both must outlive a late second completion; the sleep below keeps
  // them alive past it.
  std::atomic<int> calls{0};
  std::promise<OskuDBResult> first;
  OskuDBClient::shared().fetchServers("someone", "pw", [&](const OskuDBResult& result) {
    if (calls.fetch_add(1) == 0) first.set_value(result);
  });
  auto future = first.get_future();
  ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
  const OskuDBResult result = future.get();
  EXPECT_EQ(failureText(result), "DB connection failed: Connection timed out");
  std::this_thread::sleep_for(1500ms);  // the rows have come and gone by now
  EXPECT_EQ(calls.load(), 1);
  // One check and one list query: the time-out did not start another attempt.
  EXPECT_EQ(recordedQueries().size(), 2u);
}

TEST_F(DirectoryClientScripted, TimeOutCountsFromTheEndOfTheCustomerCheck) {
  platform::Timeouts::overrideForTests("dbclient.serverQuery", 400ms);
  answer([](const QString& sql) {
    // The check alone takes twice the limit. A timer started with the fetch would fire at 400 ms,
    // so success shows that it starts with the list query.
    return sql.startsWith(kCustomerCheckStart) ? Answer{customerAnswer(false), 800ms} : Answer{serverList("10.1.0")};
  });
  const auto result = fetch(QStringLiteral("someone"));
  ASSERT_TRUE(result);
  EXPECT_EQ(addresses(*result), (std::vector<QString>{"10.1.0.1", "10.1.0.2"}));
}

TEST_F(DirectoryClientScripted, OverlappingFetchesShareOneTimeOutSlotAndEachReportsOnce) {
  platform::Timeouts::overrideForTests("dbclient.serverQuery", 1000ms);
  answer([](const QString& sql) {
    // The quotes in the pattern match the SQL literal, so "kid" gets the second list and "adult"
    // the first.
    if (sql.startsWith(kCustomerCheckStart)) return Answer{customerAnswer(sql.contains("'kid'"))};
    // Both lists come later than 1 s after their query started.
    if (sql == kSecondSchemaSql) return Answer{serverList("10.2.0"), 1200ms};
    return Answer{serverList("10.1.0"), 2500ms};
  });
  CountedFetch a("kid");
  std::this_thread::sleep_for(400ms);
  CountedFetch b("adult");
  ASSERT_EQ(a.result.wait_for(10s), std::future_status::ready);
  ASSERT_EQ(b.result.wait_for(10s), std::future_status::ready);
  // The second query (at 0.4 s) replaced the first one's time-out (due at
  // 1 s); the first one's rows (at 1.2 s) then cancelled the second one's
  // (due at 1.4 s). So neither timed out.
  EXPECT_EQ(addresses(a.result.get()), (std::vector<QString>{"10.2.0.1", "10.2.0.2"}));
  EXPECT_EQ(addresses(b.result.get()), (std::vector<QString>{"10.1.0.1", "10.1.0.2"}));
  // Leaves time for a stray second completion to show up before the counts are read.
  std::this_thread::sleep_for(800ms);
  EXPECT_EQ(a.calls.load(), 1);
  EXPECT_EQ(b.calls.load(), 1);
}

// Times from the first list query: it would time out at 0.5 s, but the second query at 0.2 s
// replaces that time-out with its own, due at 0.7 s. No rows arrive before then, so the second
// fetch fails at 0.7 s, while the first has no time-out left and succeeds with its rows at 1.5 s.
TEST_F(DirectoryClientScripted, OverlappingFetchWhoseRowsAreLateTimesOutWhileTheOtherSucceeds) {
  platform::Timeouts::overrideForTests("dbclient.serverQuery", 500ms);
  answer([](const QString& sql) {
    if (sql.startsWith(kCustomerCheckStart)) return Answer{customerAnswer(sql.contains("'kid'"))};
    if (sql == kSecondSchemaSql) return Answer{serverList("10.2.0"), 1500ms};
    return Answer{serverList("10.1.0"), 2000ms};
  });
  CountedFetch a("kid");
  std::this_thread::sleep_for(200ms);
  CountedFetch b("adult");
  ASSERT_EQ(b.result.wait_for(10s), std::future_status::ready);
  ASSERT_EQ(a.result.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(failureText(b.result.get()), "DB connection failed: Connection timed out");
  EXPECT_EQ(addresses(a.result.get()), (std::vector<QString>{"10.2.0.1", "10.2.0.2"}));
  // The first fetch ended at about 1.5 s, so this waits until about 2.7 s, past the second one's
  // dropped rows at 2.2 s.
  std::this_thread::sleep_for(1200ms);
  EXPECT_EQ(a.calls.load(), 1);
  EXPECT_EQ(b.calls.load(), 1);
}

}  // namespace

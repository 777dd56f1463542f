// The MySQL client against a scripted peer on loopback: what it sends, byte
// for byte, and what it makes of what the peer sends.
#include "directory/mysql/MySQLConnection.h"
#include "platform/threading/SerialQueue.h"
#include "platform/time/Timeouts.h"
#include "support/MySQLPackets.h"
#include "support/ScriptedMySQLPeer.h"
#include "support/TestCertificateAuthority.h"

#include <gtest/gtest.h>

#include <future>

namespace {

namespace pk = testsupport::mysqlpackets;
using testsupport::PeerConnection;
using testsupport::ScriptedMySQLPeer;
using Packet = PeerConnection::Packet;
using namespace std::chrono_literals;

// Twenty bytes, the length of a MySQL challenge. Every expected scramble below is computed from
// it, so the greeting and the expectation must use the same constant.
const QByteArray kSeed = QByteArray::fromHex("0102030405060708090a0b0c0d0e0f1011121314");
const QString kPassword = QStringLiteral("secret");

// What the peer saw: every packet it read, and whether the client hung up
// without sending anything when the script waited for that.
struct PeerLog {
  // The peer's script appends on its own thread while the test reads. A log has to be declared
  // before its peer, so that it is still alive when the peer's destructor joins the script.
  std::mutex mutex;
  std::vector<Packet> packets;
  // Written by the script under the mutex; the test reads it without locking, which is sound only
  // after the peer has been destroyed.
  bool silentClose = false;

  void add(const Packet& packet) {
    std::lock_guard lock(mutex);
    packets.push_back(packet);
  }
  // Returns a copy, so the checks neither hold the lock nor see the vector grow under them while
  // the script is still running.
  std::vector<Packet> snapshot() {
    std::lock_guard lock(mutex);
    return packets;
  }
};

// The second server name is NULL, which lets every test that compares with kTwoRows also check how
// NULL is read.
QByteArray twoColumnResult() {
  return pk::resultSet({"IPAddress", "ServerName"},
                       {{QByteArray("10.0.0.1"), QByteArray("alpha")}, {QByteArray("10.0.0.2"), std::nullopt}});
}

// A NULL column is left out of its row altogether; it does not appear as an empty value.
const MySQLRows kTwoRows = {{{"IPAddress", "10.0.0.1"}, {"ServerName", "alpha"}}, {{"IPAddress", "10.0.0.2"}}};

// Reads one packet into the log; false ends the script.
bool readInto(PeerConnection& c, PeerLog& log) {
  Packet packet;
  if (!c.readPacket(packet)) return false;
  log.add(packet);
  return true;
}

// Greeting, optional TLS, handshake response; then the given replies, one per
// client packet the script expects; then the query and result.
ScriptedMySQLPeer::Script serverScript(PeerLog& log, std::uint32_t caps, std::vector<QByteArray> replies,
                                       QByteArray result = twoColumnResult(), QByteArray plugin = "mysql_native_password") {
  // The log is captured by reference and the rest by value, because the script runs after this
  // function has returned.
  return [&log, caps, replies, result, plugin](PeerConnection& c) {
    if (!c.sendPacket(pk::greeting(caps, kSeed, plugin), 0)) return;
    std::uint8_t seq = 1;
    // With this capability bit the client sends a TLS request as id 1 and its handshake response
    // follows as id 2. Without it the response itself is id 1.
    if (caps & 0x800) {
      if (!readInto(c, log) || !c.acceptTls()) return;
      seq = 2;
    }
    if (!readInto(c, log)) return;
    for (const QByteArray& reply : replies) {
      // The id is raised before sending: after a plain response with id 1 the first reply goes out
      // as 2, after a TLS one as 3.
      if (!c.sendPacket(reply, ++seq)) return;
      // Only an auth switch (0xFE) and the request for full authentication (01 04) make the client
      // send something. Waiting for a packet after 01 03 or OK would take the query for an answer
      // and upset the order of the script.
      const bool clientAnswers = reply.startsWith('\xFE') || reply == QByteArray("\x01\x04", 2);
      if (clientAnswers) {
        if (!readInto(c, log)) return;
        // Counts the client's answer, so the next reply continues from it: switch 2, answer 3,
        // next reply 4.
        ++seq;
      }
    }
    if (!readInto(c, log)) return;
    // The result already consists of framed packets, so it is sent raw; sendPacket would wrap it
    // in a second header.
    c.send(result);
  };
}

// Blocks until the exchange is over. Failure of any kind shows as an empty list, so tests that
// expect one also look at the log where the cause matters.
MySQLRows runAgainst(const ScriptedMySQLPeer& peer, const QString& password = kPassword) {
  return MySQLConnection("127.0.0.1", peer.port(), "dbuser", password, "qv_masterschema2024").run("SELECT 1");
}

// A query packet is the command byte 03 followed by the bare text, with no terminating NUL.
QByteArray queryPacket() { return QByteArray("\x03SELECT 1"); }

TEST(MySQLConnectionPlain, HandshakeWithoutTlsUsesSequenceOneAndPlainFlags) {
  PeerLog log;
  ScriptedMySQLPeer peer(serverScript(log, pk::kServerCaps, {pk::ok()}));
  EXPECT_EQ(runAgainst(peer), kTwoRows);

  const auto packets = log.snapshot();
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(packets[0].seq, 1);
  // This object never connects, so port 0 will do; it only builds the bytes that the real client
  // should have sent.
  const MySQLConnection expected("127.0.0.1", 0, "dbuser", kPassword, "qv_masterschema2024");
  EXPECT_EQ(packets[0].payload.toHex(),
            expected.buildHandshake(0x0008A209, kSeed, "mysql_native_password").toHex());
  // Ids start again at 0 with each new command, whatever the handshake had reached.
  EXPECT_EQ(packets[1].seq, 0);
  EXPECT_EQ(packets[1].payload, queryPacket());
}

TEST(MySQLConnectionPlain, ReadsAnsweredAFewBytesAtATimeAreCompleted) {
  PeerLog log;
  ScriptedMySQLPeer peer([&log](PeerConnection& c) {
    // Pieces of three bytes split even the four-byte packet header, so a client that takes one
    // read for a whole header or payload fails here.
    c.sendInPieces(pk::frame(pk::greeting(pk::kServerCaps, kSeed, "mysql_native_password"), 0), 3, 2ms);
    if (!readInto(c, log)) return;
    c.sendInPieces(pk::frame(pk::ok(), 2), 1, 2ms);
    if (!readInto(c, log)) return;
    c.sendInPieces(twoColumnResult(), 5, 1ms);
  });
  EXPECT_EQ(runAgainst(peer), kTwoRows);
}

TEST(MySQLConnectionPlain, ShortGreetingsEndTheConnectionBeforeAnythingIsSent) {
  const QByteArray full = pk::greeting(pk::kServerCaps, kSeed, "mysql_native_password");
  // P is the offset just past the NUL that ends the server version. The search starts at 1 to skip
  // the protocol version byte in front of that text.
  const qsizetype p = full.indexOf('\0', 1) + 1;
  // All three lengths fall short of P+43, the length the next test shows to be enough; P+42 misses
  // it by a single byte.
  for (const qsizetype length : {p + 11, p + 30, p + 42}) {
    PeerLog log;
    {
      ScriptedMySQLPeer peer([&log, greeting = full.left(length)](PeerConnection& c) {
        c.sendPacket(greeting, 0);
        // Waits before taking the lock, so the mutex is not held while the client makes up its
        // mind.
        const bool silent = c.closedWithoutSending();
        std::lock_guard lock(log.mutex);
        log.silentClose = silent;
      });
      EXPECT_TRUE(runAgainst(peer).empty()) << "greeting of P+" << length - p;
    }  // joins the peer's script
    EXPECT_TRUE(log.silentClose) << "greeting of P+" << length - p;
  }
}

TEST(MySQLConnectionPlain, GreetingEndingAtP43SendsALoneNulAsPluginAndTheNativeScramble) {
  const QByteArray full = pk::greeting(pk::kServerCaps, kSeed, "caching_sha2_password");
  const qsizetype p = full.indexOf('\0', 1) + 1;
  PeerLog log;
  ScriptedMySQLPeer peer([&](PeerConnection& c) {
    // The cut removes the plugin name, so the client never learns that the server meant
    // caching_sha2_password and falls back to the native scramble.
    c.sendPacket(full.left(p + 43), 0);
    if (!readInto(c, log)) return;
    c.sendPacket(pk::ok(), 2);
    if (!readInto(c, log)) return;
    c.send(twoColumnResult());
  });
  EXPECT_EQ(runAgainst(peer), kTwoRows);
  const auto packets = log.snapshot();
  ASSERT_FALSE(packets.empty());
  const QByteArray& response = packets[0].payload;
  // The response opens with 32 fixed bytes: flags 4, packet size 4, character set 1, filler 23.
  // The user name and its NUL fill 32 to 38, the scramble's length is at 39 and its 20 bytes are
  // at 40 to 59.
  EXPECT_EQ(response.mid(32, 7), QByteArray("dbuser\0", 7));
  EXPECT_EQ(static_cast<int>(response[39]), 20);
  EXPECT_EQ(response.mid(40, 20), MySQLConnection::nativePassword(kPassword, kSeed));
  // 19 characters of database name, their NUL, and one more NUL as the empty plugin name make 21
  // bytes.
  EXPECT_TRUE(response.endsWith(QByteArray("qv_masterschema2024\0\0", 21)));
}

TEST(MySQLConnectionPlain, EmptyPasswordSendsNoAuthData) {
  PeerLog log;
  ScriptedMySQLPeer peer(serverScript(log, pk::kServerCaps, {pk::ok()}));
  EXPECT_EQ(runAgainst(peer, ""), kTwoRows);
  const auto packets = log.snapshot();
  ASSERT_FALSE(packets.empty());
  // The second NUL is the length byte of the auth data, here zero, and the database name follows
  // at once. The size adds up as 7 + 1 + 20 + 22 = 50 and must be given, because the literal
  // contains NULs.
  EXPECT_EQ(packets[0].payload.mid(32), QByteArray("dbuser\0\0qv_masterschema2024\0mysql_native_password\0", 50));
}

struct AuthCase {
  const char* name;
  // Sent in this order after the client's handshake response.
  std::vector<QByteArray> replies;
  bool succeeds;
};

class MySQLAuthReplies : public ::testing::TestWithParam<AuthCase> {};

TEST_P(MySQLAuthReplies, WithoutTls) {
  PeerLog log;
  // After the replies the script still tries to read a query, so a client that carried on after a
  // refused reply would leave a second packet in the log.
  ScriptedMySQLPeer peer(serverScript(log, pk::kServerCaps, GetParam().replies));
  const MySQLRows rows = runAgainst(peer);
  if (GetParam().succeeds) {
    EXPECT_EQ(rows, kTwoRows);
    EXPECT_EQ(log.snapshot().back().payload, queryPacket());
  } else {
    EXPECT_TRUE(rows.empty());
    // Nothing beyond the handshake response reached the peer.
    EXPECT_EQ(log.snapshot().size(), 1u);
  }
}

// 01 03 reports that fast authentication succeeded and needs no answer, only the OK after it. 01
// 04 asks for the password itself, which the client must not send without TLS, so it hangs up
// instead.
INSTANTIATE_TEST_SUITE_P(
    Replies, MySQLAuthReplies,
    ::testing::Values(AuthCase{"FastAuthThenOk", {QByteArray("\x01\x03", 2), pk::ok()}, true},
                      AuthCase{"FullAuthWithoutTls", {QByteArray("\x01\x04", 2)}, false},
                      AuthCase{"ZeroLengthReply", {QByteArray()}, false},
                      AuthCase{"MoreDataOfOneByte", {QByteArray("\x01", 1)}, false},
                      AuthCase{"MoreDataOtherByte", {QByteArray("\x01\x05", 2)}, false},
                      AuthCase{"ErrorPacket", {pk::err()}, false},
                      AuthCase{"UnknownFirstByte", {QByteArray("\x07\x00", 2)}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MySQLConnectionAuthSwitch, SwitchIsAnsweredWithTheScrambleOfItsSeedAsIdThree) {
  for (const QByteArray& plugin : {QByteArray("mysql_native_password"), QByteArray("caching_sha2_password")}) {
    PeerLog log;
    // The switch carries the seed with a trailing NUL, while the expected scramble uses the 20
    // bytes without it. A client that hashed the NUL as well would send a different answer.
    ScriptedMySQLPeer peer(serverScript(log, pk::kServerCaps, {pk::authSwitch(plugin, kSeed + '\0'), pk::ok()}));
    EXPECT_EQ(runAgainst(peer), kTwoRows) << plugin.constData();
    const auto packets = log.snapshot();
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[1].seq, 3);
    EXPECT_EQ(packets[1].payload, MySQLConnection::scramble(kPassword, kSeed, QString::fromLatin1(plugin)));
  }
}

TEST(MySQLConnectionAuthSwitch, IdsAreCountedAcrossRounds) {
  PeerLog log;
  // Differs from kSeed, and the plugin changes too, so an answer that reuses the first round's
  // seed or method cannot match.
  const QByteArray otherSeed = QByteArray::fromHex("1413121110090807060504030201000a0b0c0d0e");
  ScriptedMySQLPeer peer(serverScript(log, pk::kServerCaps,
                                      {pk::authSwitch("caching_sha2_password", kSeed), QByteArray("\x01\x03", 2),
                                       pk::authSwitch("mysql_native_password", otherSeed), pk::ok()}));
  EXPECT_EQ(runAgainst(peer), kTwoRows);
  const auto packets = log.snapshot();
  ASSERT_EQ(packets.size(), 4u);
  // Server ids: switch 2, fast-auth 4, switch 5, OK 7; each answer is the last id + 1.
  EXPECT_EQ(packets[1].seq, 3);
  EXPECT_EQ(packets[1].payload, MySQLConnection::scramble(kPassword, kSeed, "caching_sha2_password"));
  EXPECT_EQ(packets[2].seq, 6);
  EXPECT_EQ(packets[2].payload, MySQLConnection::nativePassword(kPassword, otherSeed));
}

TEST(MySQLConnectionAuthSwitch, SwitchWithoutDataGetsAZeroLengthReply) {
  PeerLog log;
  ScriptedMySQLPeer peer(serverScript(log, pk::kServerCaps, {pk::authSwitch("mysql_native_password", {}), pk::ok()}));
  EXPECT_EQ(runAgainst(peer), kTwoRows);
  const auto packets = log.snapshot();
  ASSERT_EQ(packets.size(), 3u);
  EXPECT_EQ(packets[1].seq, 3);
  // The empty answer is still a packet with a header and an id of its own; skipping it would leave
  // the server waiting.
  EXPECT_TRUE(packets[1].payload.isEmpty());
}

TEST(MySQLConnectionAuthSwitch, EndlessSwitchingIsCutOff) {
  PeerLog log;
  // Raised on the script's thread and read on the test's, hence atomic.
  std::atomic<int> switches{0};
  ScriptedMySQLPeer peer([&](PeerConnection& c) {
    c.sendPacket(pk::greeting(pk::kServerCaps, kSeed, "mysql_native_password"), 0);
    Packet packet;
    while (c.readPacket(packet, 2s)) {
      ++switches;
      // The id follows the client's last one, so the client cannot reject the switch for a wrong
      // id and only the limit on rounds can end the loop.
      c.sendPacket(pk::authSwitch("mysql_native_password", kSeed), static_cast<std::uint8_t>(packet.seq + 1));
    }
  });
  EXPECT_TRUE(runAgainst(peer).empty());
  // The first packet counted is the handshake response, which is not an answer to a switch; that
  // accounts for the extra one.
  EXPECT_LE(switches.load(), MySQLConnection::kMaxAuthPackets + 1);
}

TEST(MySQLConnectionFraming, FullSizeFrameIsRefused) {
  // The header is a three-byte little-endian length and an id: ff ff ff 00 announces 16777215
  // bytes as id 0. In the protocol that length means that the payload continues in another packet.
  ScriptedMySQLPeer peer([](PeerConnection& c) { c.send(QByteArray::fromHex("ffffff00") + QByteArray(64, 'x')); });
  EXPECT_TRUE(runAgainst(peer).empty());
}

TEST(MySQLConnectionFraming, SilentPeerFailsTheReadAfterTheShortenedLimit) {
  platform::Timeouts::overrideForTests("mysql.io", 300ms);
  std::promise<void> release;
  auto released = release.get_future().share();
  // Keeps the connection open without sending, so the client meets a timeout and not a hang-up.
  // The ten seconds bound the wait in case the release never comes.
  ScriptedMySQLPeer peer([released](PeerConnection&) { released.wait_for(10s); });
  EXPECT_TRUE(runAgainst(peer).empty());
  // Must come before the peer goes out of scope, whose destructor joins the script; otherwise the
  // test would sit out the ten seconds.
  release.set_value();
  // The override outlives the test unless it is cleared, and would shorten the reads of later
  // tests.
  platform::Timeouts::clearOverridesForTests();
}

TEST(MySQLConnectionFraming, StallAmongRowsIsAFailureNotTheRowsReadSoFar) {
  platform::Timeouts::overrideForTests("mysql.io", 300ms);
  std::promise<void> release;
  auto released = release.get_future().share();
  PeerLog log;
  QByteArray partial = twoColumnResult();
  // Takes off only the closing EOF packet, so both rows arrive complete and nothing but the
  // missing end tells the client that the result is unfinished. The id does not affect the size of
  // the frame.
  partial.chop(pk::frame(pk::eof(), 0).size());
  ScriptedMySQLPeer peer([&, released](PeerConnection& c) {
    // Runs the usual script in place and then holds the connection open; returning at once would
    // turn the stall into a hang-up.
    serverScript(log, pk::kServerCaps, {pk::ok()}, partial)(c);
    released.wait_for(10s);
  });
  EXPECT_TRUE(runAgainst(peer).empty());
  release.set_value();
  platform::Timeouts::clearOverridesForTests();
}

struct ResultCase {
  const char* name;
  QByteArray result;
  MySQLRows rows;
};

QByteArray framed(const std::vector<QByteArray>& payloads) {
  QByteArray out;
  // The query was id 0, so the packets of its result count from 1.
  std::uint8_t seq = 1;
  for (const QByteArray& payload : payloads) out += pk::frame(payload, seq++);
  return out;
}

class MySQLResultSets : public ::testing::TestWithParam<ResultCase> {};

TEST_P(MySQLResultSets, AreReadIntoRows) {
  PeerLog log;
  ScriptedMySQLPeer peer(serverScript(log, pk::kServerCaps, {pk::ok()}, GetParam().result));
  EXPECT_EQ(runAgainst(peer), GetParam().rows);
}

// An EOF packet also begins with FE but is shorter than nine bytes. At nine bytes FE introduces an
// eight-byte length, here 0, so this is a row with one empty value.
const QByteArray kNineByteFE = QByteArray::fromHex("fe0000000000000000");

// With a repeated column name the later value wins, but a NULL does not erase the earlier one:
// "first", "second" gives "second", while "kept", NULL gives "kept". An empty row packet counts as
// a row without columns. The long values need two-byte and three-byte length prefixes, since 300
// is above 250 and 70000 above 65535.
INSTANTIATE_TEST_SUITE_P(
    Results, MySQLResultSets,
    ::testing::Values(
        ResultCase{"OkFirst", framed({pk::ok()}), {}},
        ResultCase{"ErrFirst", framed({pk::err()}), {}},
        ResultCase{"EmptyFirst", framed({QByteArray()}), {}},
        ResultCase{"NoRows", framed({pk::lengthEncoded(1), pk::columnDefinition("a"), pk::eof(), pk::eof()}), {}},
        // A result that does not end with its closing EOF packet may lack any
        // number of rows: it is no result at all.
        ResultCase{"ErrAfterTwoRows",
                   framed({pk::lengthEncoded(1), pk::columnDefinition("a"), pk::eof(), pk::textRow({QByteArray("1")}),
                           pk::textRow({QByteArray("2")}), pk::err(), pk::textRow({QByteArray("3")})}),
                   {}},
        ResultCase{"RowCutMidPacketThenHangUp",
                   framed({pk::lengthEncoded(1), pk::columnDefinition("a"), pk::eof(), pk::textRow({QByteArray("1")}),
                           pk::textRow({QByteArray("2")})})
                       .chopped(1),
                   {}},
        ResultCase{"HangUpBeforeTheClosingEof",
                   framed({pk::lengthEncoded(1), pk::columnDefinition("a"), pk::eof(), pk::textRow({QByteArray("1")})}),
                   {}},
        ResultCase{"DuplicateNames",
                   framed({pk::lengthEncoded(2), pk::columnDefinition("a"), pk::columnDefinition("a"), pk::eof(),
                           pk::textRow({QByteArray("first"), QByteArray("second")}),
                           pk::textRow({QByteArray("kept"), std::nullopt}), pk::eof()}),
                   {{{"a", "second"}}, {{"a", "kept"}}}},
        ResultCase{"ZeroLengthPackets",
                   framed({pk::lengthEncoded(2), pk::columnDefinition("a"), QByteArray(), pk::eof(), QByteArray(),
                           pk::textRow({QByteArray("x"), QByteArray("y")}), pk::eof()}),
                   {{}, {{"a", "x"}, {"", "y"}}}},
        ResultCase{"NineByteFERowIsARow",
                   framed({pk::lengthEncoded(1), pk::columnDefinition("a"), pk::eof(), kNineByteFE, pk::eof()}),
                   {{{"a", ""}}}},
        ResultCase{"LongValues",
                   framed({pk::lengthEncoded(2), pk::columnDefinition("m"), pk::columnDefinition("l"), pk::eof(),
                           pk::textRow({QByteArray(300, 'm'), QByteArray(70000, 'l')}), pk::eof()}),
                   {{{"m", QString(300, 'm')}, {"l", QString(70000, 'l')}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// TLS: one test CA for the program, trusted through SSL_CERT_FILE.
class MySQLConnectionTls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The tests trust this one; the stranger signs just as validly but is never put in a trust
    // scope, so trust is the only difference between them.
    authority = std::make_unique<testsupport::TestCertificateAuthority>();
    stranger = std::make_unique<testsupport::TestCertificateAuthority>();
  }
  static void TearDownTestSuite() {
    authority.reset();
    stranger.reset();
  }
  static std::unique_ptr<testsupport::TestCertificateAuthority> authority;
  static std::unique_ptr<testsupport::TestCertificateAuthority> stranger;
};
std::unique_ptr<testsupport::TestCertificateAuthority> MySQLConnectionTls::authority;
std::unique_ptr<testsupport::TestCertificateAuthority> MySQLConnectionTls::stranger;

TEST_F(MySQLConnectionTls, TlsRequestComesFirstThenTheResponseAsIdTwo) {
  ASSERT_TRUE(authority->isValid());
  // Trust holds for the life of this object, so it has to exist before the client connects.
  testsupport::TrustedCaScope trust(authority->caCertificate());
  PeerLog log;
  ScriptedMySQLPeer peer(serverScript(log, pk::kServerCapsTls, {pk::ok()}));
  ASSERT_TRUE(peer.useCertificate(authority->serverCertificate(), authority->serverKey()));
  EXPECT_EQ(runAgainst(peer), kTwoRows);
  const auto packets = log.snapshot();
  // TLS request, handshake response and query: the upgrade adds one packet to the plain exchange
  // and moves the response from id 1 to id 2.
  ASSERT_EQ(packets.size(), 3u);
  EXPECT_EQ(packets[0].seq, 1);
  EXPECT_EQ(packets[0].payload, MySQLConnection::tlsRequest());
  EXPECT_EQ(packets[1].seq, 2);
  // Flags are little-endian, so these bytes read 0x0008AA09: the plain client's 0x0008A209 plus
  // 0x800, the bit serverScript tests for TLS.
  EXPECT_EQ(packets[1].payload.left(4).toHex(), "09aa0800");
}

TEST_F(MySQLConnectionTls, FullAuthenticationSendsThePasswordAsIdFour) {
  ASSERT_TRUE(authority->isValid());
  testsupport::TrustedCaScope trust(authority->caCertificate());
  PeerLog log;
  ScriptedMySQLPeer peer(serverScript(log, pk::kServerCapsTls, {QByteArray("\x01\x04", 2), pk::ok()}));
  ASSERT_TRUE(peer.useCertificate(authority->serverCertificate(), authority->serverKey()));
  EXPECT_EQ(runAgainst(peer), kTwoRows);
  const auto packets = log.snapshot();
  ASSERT_EQ(packets.size(), 4u);
  // Request 1, response 2, the server's 01 04 as 3, so the password is 4 and the closing OK 5.
  EXPECT_EQ(packets[2].seq, 4);
  // The password goes as plain text with a NUL. That is acceptable only inside TLS; the
  // FullAuthWithoutTls case checks that it is refused otherwise.
  EXPECT_EQ(packets[2].payload, QByteArray("secret\0", 7));
}

TEST_F(MySQLConnectionTls, UntrustedCertificateEndsTheConnectionWithoutAHandshake) {
  ASSERT_TRUE(stranger->isValid());
  testsupport::TrustedCaScope trust(authority->caCertificate());
  PeerLog log;
  ScriptedMySQLPeer peer(serverScript(log, pk::kServerCapsTls, {pk::ok()}));
  // The peer presents the stranger's certificate while only the authority is trusted, so
  // verification has to fail before any user name or scramble is sent.
  ASSERT_TRUE(peer.useCertificate(stranger->serverCertificate(), stranger->serverKey()));
  EXPECT_TRUE(runAgainst(peer).empty());
  EXPECT_EQ(log.snapshot().size(), 1u);  // the TLS request only
}

TEST_F(MySQLConnectionTls, CertificateMustNameTheHost) {
  testsupport::TrustedCaScope trust(authority->caCertificate());
  PeerLog log;
  ScriptedMySQLPeer peer(serverScript(log, pk::kServerCapsTls, {pk::ok()}));
  ASSERT_TRUE(peer.useCertificate(authority->serverCertificate(), authority->serverKey()));
  EXPECT_EQ(MySQLConnection("localhost", peer.port(), "dbuser", kPassword, "db").run("SELECT 1"), kTwoRows);

  // Signed by the trusted authority, but for another name only.
  const testsupport::TestCertificateAuthority otherName(QStringLiteral("DNS:elsewhere.invalid"));
  ASSERT_TRUE(otherName.isValid());
  // With this authority trusted the chain is in order, which leaves the wrong name as the only
  // reason for the two failures below.
  testsupport::TrustedCaScope trustOther(otherName.caCertificate());
  PeerLog otherLog;
  ScriptedMySQLPeer misnamed(serverScript(otherLog, pk::kServerCapsTls, {pk::ok()}));
  ASSERT_TRUE(misnamed.useCertificate(otherName.serverCertificate(), otherName.serverKey()));
  EXPECT_TRUE(MySQLConnection("127.0.0.1", misnamed.port(), "dbuser", kPassword, "db").run("SELECT 1").empty());
  EXPECT_TRUE(MySQLConnection("localhost", misnamed.port(), "dbuser", kPassword, "db").run("SELECT 1").empty());
}

TEST_F(MySQLConnectionTls, PlainBytesSentBeforeTheUpgradeAreRefused) {
  testsupport::TrustedCaScope trust(authority->caCertificate());
  PeerLog log;
  {
    ScriptedMySQLPeer peer([&log](PeerConnection& c) {
      // An OK packet slipped in behind the greeting must not pass for a reply
      // that came over TLS.
      c.send(pk::frame(pk::greeting(pk::kServerCapsTls, kSeed, "mysql_native_password"), 0) + pk::frame(pk::ok(), 2));
      if (!readInto(c, log) || !c.acceptTls()) return;
      if (!readInto(c, log)) return;
      c.sendPacket(pk::ok(), 3);
      if (!readInto(c, log)) return;
      c.send(twoColumnResult());
    });
    ASSERT_TRUE(peer.useCertificate(authority->serverCertificate(), authority->serverKey()));
    EXPECT_TRUE(runAgainst(peer).empty());
  }  // joins the peer's script
  EXPECT_EQ(log.snapshot().size(), 1u);  // the TLS request only
}

TEST_F(MySQLConnectionTls, PeerHangingUpDuringAWriteIsAFailureNotASignal) {
  testsupport::TrustedCaScope trust(authority->caCertificate());
  PeerLog log;
  ScriptedMySQLPeer peer([&log](PeerConnection& c) {
    c.sendPacket(pk::greeting(pk::kServerCapsTls, kSeed, "mysql_native_password"), 0);
    if (!readInto(c, log) || !c.acceptTls() || !readInto(c, log)) return;
    c.sendPacket(pk::ok(), 3);
  });  // the connection closes here, while the client writes its query
  ASSERT_TRUE(peer.useCertificate(authority->serverCertificate(), authority->serverKey()));
  // 8 MiB is more than socket buffers usually take at once, so the write is still under way when
  // the peer closes, yet it stays below the packet limit of 16777215 bytes.
  const QString large = QStringLiteral("SELECT '") + QString(8 << 20, QLatin1Char('x')) + QStringLiteral("'");
  // Writing to a closed socket raises SIGPIPE by default, which would end the whole test program;
  // reaching this check at all is half of the test.
  EXPECT_TRUE(MySQLConnection("127.0.0.1", peer.port(), "dbuser", kPassword, "db").run(large).empty());
}

TEST(MySQLConnectionFraming, PeerHangingUpDuringAPlainWriteIsAFailure) {
  PeerLog log;
  ScriptedMySQLPeer peer([&log](PeerConnection& c) {
    c.sendPacket(pk::greeting(pk::kServerCaps, kSeed, "mysql_native_password"), 0);
    if (!readInto(c, log)) return;
    c.sendPacket(pk::ok(), 2);
  });
  // The same size as in the TLS case, since here the data goes through a different write path,
  // without encryption.
  const QString large = QStringLiteral("SELECT '") + QString(8 << 20, QLatin1Char('x')) + QStringLiteral("'");
  EXPECT_TRUE(MySQLConnection("127.0.0.1", peer.port(), "dbuser", kPassword, "db").run(large).empty());
}

TEST(MySQLConnectionFraming, OversizedQueryIsNotSent) {
  PeerLog log;
  ScriptedMySQLPeer peer(serverScript(log, pk::kServerCaps, {pk::ok()}));
  // The payload would be 1 + 8 + 16777215 + 1 = 16777225 bytes, ten more than a three-byte length
  // can express.
  const QString huge = QStringLiteral("SELECT '") + QString(0xFFFFFF, QLatin1Char('x')) + QStringLiteral("'");
  EXPECT_TRUE(MySQLConnection("127.0.0.1", peer.port(), "dbuser", kPassword, "db").run(huge).empty());
  EXPECT_EQ(log.snapshot().size(), 1u);  // the handshake response only
}

TEST(MySQLConnectionExecute, CompletesOnceOnTheGivenQueue) {
  PeerLog log;
  ScriptedMySQLPeer peer(serverScript(log, pk::kServerCaps, {pk::ok()}));
  platform::SerialQueue queue;
  std::promise<std::pair<MySQLRows, bool>> delivered;
  MySQLConnection("127.0.0.1", peer.port(), "dbuser", kPassword, "db")
      .execute("SELECT 1", queue, [&](MySQLRows rows) { delivered.set_value({std::move(rows), queue.isCurrent()}); });
  auto future = delivered.get_future();
  // Bounded, so a completion that never arrives fails the test without hanging it.
  ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
  const auto [rows, onQueue] = future.get();
  EXPECT_EQ(rows, kTwoRows);
  EXPECT_TRUE(onQueue);
}

TEST(MySQLConnectionExecute, UnreachableHostGivesTheEmptyList) {
  std::uint16_t closedPort = 0;
  {
    ScriptedMySQLPeer probe([](PeerConnection&) {});
    // The system hands out a port that was free, and leaving the block closes it again, so the
    // connections below should find nobody listening.
    closedPort = probe.port();
  }
  EXPECT_TRUE(MySQLConnection("127.0.0.1", closedPort, "u", "p", "d").run("SELECT 1").empty());
  EXPECT_TRUE(MySQLConnection("", closedPort, "u", "p", "d").run("SELECT 1").empty());
}

}  // namespace

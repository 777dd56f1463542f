// A connection ends by its deadline however its peer paces the bytes: one
// byte just inside each read's own limit would otherwise hold the worker and
// its socket for as long as the peer likes.
#include "directory/mysql/MySQLConnection.h"
#include "platform/threading/Cancellation.h"
#include "platform/time/Timeouts.h"
#include "support/MySQLPackets.h"
#include "support/ScriptedMySQLPeer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

namespace pk = testsupport::mysqlpackets;
using testsupport::PeerConnection;
using testsupport::ScriptedMySQLPeer;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const QByteArray kSeed = QByteArray::fromHex("0102030405060708090a0b0c0d0e0f1011121314");

// Sends bytes one at a time, each well inside the read limit, until the
// client goes (or a bound that only a client without a deadline meets).
bool trickle(PeerConnection& c, const QByteArray& bytes) {
  const auto end = Clock::now() + 20s;
  for (qsizetype at = 0; Clock::now() < end; at = (at + 1) % bytes.size()) {
    if (!c.send(bytes.mid(at, 1))) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

TEST(MySQLConnectionDeadline, TricklingPeerIsLeftAtTheDeadlineInEveryPhase) {
  platform::Timeouts::overrideForTests("mysql.io", 1000ms);
  struct Case {
    const char* name;
    bool trickleGreeting;
  };
  for (const Case& item : {Case{"greeting", true}, Case{"result set", false}}) {
    SCOPED_TRACE(item.name);
    std::atomic<bool> clientWentAway{false};
    {
      ScriptedMySQLPeer peer([&](PeerConnection& c) {
        const QByteArray greeting = pk::frame(pk::greeting(pk::kServerCaps, kSeed, "mysql_native_password"), 0);
        if (item.trickleGreeting) {
          clientWentAway = trickle(c, greeting);
          return;
        }
        PeerConnection::Packet packet;
        if (!c.send(greeting) || !c.readPacket(packet) || !c.sendPacket(pk::ok(), 2) || !c.readPacket(packet)) return;
        // Definitions without end, each byte on its own.
        clientWentAway = trickle(c, pk::frame(pk::columnDefinition("name"), 2));
      });
      const MySQLConnection connection("127.0.0.1", peer.port(), "user", "secret", "db");
      const auto start = Clock::now();
      EXPECT_TRUE(connection.run("SELECT 1", start + 700ms).empty());
      EXPECT_LT(Clock::now() - start, 1500ms);
    }
    EXPECT_TRUE(clientWentAway.load());
  }
  platform::Timeouts::clearOverridesForTests();
}

TEST(MySQLConnectionDeadline, CancellationEndsTheConnectionAtOnceInEveryPhase) {
  platform::Timeouts::overrideForTests("mysql.io", 1000ms);
  for (const bool trickleGreeting : {true, false}) {
    SCOPED_TRACE(trickleGreeting ? "greeting" : "result set");
    auto cancellation = std::make_shared<platform::Cancellation>();
    std::atomic<bool> clientWentAway{false};
    std::atomic<bool> trickling{false};
    {
      ScriptedMySQLPeer peer([&](PeerConnection& c) {
        const QByteArray greeting = pk::frame(pk::greeting(pk::kServerCaps, kSeed, "mysql_native_password"), 0);
        PeerConnection::Packet packet;
        if (!trickleGreeting &&
            (!c.send(greeting) || !c.readPacket(packet) || !c.sendPacket(pk::ok(), 2) || !c.readPacket(packet))) {
          return;
        }
        trickling = true;
        clientWentAway = trickle(c, trickleGreeting ? greeting : pk::frame(pk::columnDefinition("name"), 2));
      });
      std::thread caller([&] {
        while (!trickling) std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(200ms);
        cancellation->cancel();
      });
      const MySQLConnection connection("127.0.0.1", peer.port(), "user", "secret", "db");
      const auto start = Clock::now();
      // Without the cancellation the peer would hold the connection for 20 s.
      EXPECT_TRUE(connection.run("SELECT 1", MySQLConnection::kNoDeadline, cancellation).empty());
      EXPECT_LT(Clock::now() - start, 10s);
      caller.join();
    }
    EXPECT_TRUE(clientWentAway.load());
  }
  platform::Timeouts::clearOverridesForTests();
}

}  // namespace

// The X access grants of a session on the runtime's own display server, with
// an xhost that waits at each run until the GUI thread has seen it run, and
// then takes 150 ms. A GUI thread that ran xhost itself, or waited for a
// take-back on the pool, could never see the run: xhost would be killed at the
// end of its time limit instead of ending. So every run ending shows that the
// GUI thread went on turning through all of them; every client finding both
// grants in the access list at its start shows their order.
//
// Printed, not asserted: the GUI thread's longest gap between two ticks of a
// 1 ms timer, in wall time and in its own CPU time.
#include "platform/system/UserAccount.h"
#include "platform/threading/MainThread.h"
#include "support/GuiThreadWatch.h"
#include "support/TestEnvironment.h"
#include "support/launch/SessionHarness.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

using namespace std::chrono_literals;
using testsupport::FakeClientAttempt;
using testsupport::SessionHarness;

// Lets every held xhost run go on from a timer of the GUI thread, except a
// grant's "+localhost" while grants are held: then a grant is under way, past
// its first listing, and waits. Nothing else runs "+localhost".
class GuiThreadSeesXhost {
 public:
  explicit GuiThreadSeesXhost(testsupport::FakeFreeRDPRuntime& runtime) : runtime_(runtime) {
    runtime_.holdEachXhostRun();
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (const auto& held : runtime_.heldXhostRuns()) {
        if (!holdingGrants_ || !isGrant(held)) runtime_.letXhostRunOn(held.run);
      }
    });
    timer_.start();
  }
  ~GuiThreadSeesXhost() { runtime_.stopHoldingXhostRuns(); }
  GuiThreadSeesXhost(const GuiThreadSeesXhost&) = delete;
  GuiThreadSeesXhost& operator=(const GuiThreadSeesXhost&) = delete;

  void holdGrants() { holdingGrants_ = true; }
  void letGrantsGoOn() { holdingGrants_ = false; }
  bool grantIsHeld() const {
    const auto held = runtime_.heldXhostRuns();
    return std::any_of(held.begin(), held.end(), isGrant);
  }

 private:
  static bool isGrant(const testsupport::FakeFreeRDPRuntime::HeldXhostRun& held) {
    return held.arguments == QLatin1String("+localhost");
  }

  testsupport::FakeFreeRDPRuntime& runtime_;
  QTimer timer_;
  bool holdingGrants_ = false;
};

class DisplayGrantsTest : public ::testing::Test {
 protected:
  ~DisplayGrantsTest() override {
    std::printf("GUI thread's longest gap: %.1f ms wall, %.1f ms of its own CPU time\n", watch.longestWallGapMs(),
                watch.longestBusyGapMs());
  }

  // Both grants are in the list the client of attempt found at its start.
  void expectGrantsAtStartOf(int attempt) const {
    const QStringList listed = harness.runtime.accessListAtStartOf(attempt);
    EXPECT_TRUE(listed.contains(QStringLiteral("INET:localhost")) && listed.contains(localUser))
        << "attempt " << attempt << " found: " << listed.join(u',').toStdString();
  }

  // Every held run went on to its end: none was killed for want of being seen.
  void expectEveryXhostRunEnded() const {
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return harness.runtime.xhostRunsEnded() == harness.runtime.xhostRunsStarted(); }, 30s))
        << harness.runtime.xhostRunsEnded() << " of " << harness.runtime.xhostRunsStarted()
        << " xhost runs ended; grants and take-backs: " << harness.runtime.xhostCalls().join(u',').toStdString()
        << "; held: " << harness.runtime.heldXhostRuns().size();
    EXPECT_GT(harness.runtime.xhostRunsStarted(), 0);
  }

  const QString localUser = QStringLiteral("SI:localuser:") + platform::loginName();
  SessionHarness harness;
  GuiThreadSeesXhost sees{harness.runtime};
  testsupport::GuiThreadWatch watch;
};

TEST_F(DisplayGrantsTest, LaunchAndCertificateRetryGrantOffTheGuiThreadBeforeEachClient) {
  harness.runtime.setAttempt(1, FakeClientAttempt::exiting(2, "CERTIFICATE VERIFY FAILED"));
  harness.runtime.setAttempt(2, FakeClientAttempt::running());
  harness.fillValidInputs();
  RDPManager& manager = harness.manager();
  manager.launch();
  ASSERT_TRUE(testsupport::waitUntil([&] { return harness.runtime.processIdOf(2).has_value(); }, 60s));
  EXPECT_TRUE(harness.statusSequenceContains({QStringLiteral("Retrying secure connection..."),
                                              QStringLiteral("Launching remote session...")}));
  expectGrantsAtStartOf(1);
  expectGrantsAtStartOf(2);

  manager.disconnect();
  ASSERT_TRUE(harness.waitForStatus(QStringLiteral("Disconnected")));
  expectEveryXhostRunEnded();
  EXPECT_TRUE(testsupport::waitUntil([&] { return harness.runtime.accessList().isEmpty(); }))
      << harness.runtime.accessList().join(u',').toStdString();
  EXPECT_EQ(harness.runtime.attempts(), 2);
}

// End Session and Launch right after it, twenty times: every other time while the
// client runs, and in between while its grants are still being made, which
// withdraws that client before it starts.
TEST_F(DisplayGrantsTest, EndSessionThenLaunchAtOnceKeepsEachClientsGrantsInPlace) {
  for (int attempt = 1; attempt <= 40; ++attempt) harness.runtime.setAttempt(attempt, FakeClientAttempt::running());
  harness.fillValidInputs();
  RDPManager& manager = harness.manager();
  manager.launch();
  int clients = 0;
  for (int cycle = 0; cycle < 20; ++cycle) {
    SCOPED_TRACE(cycle);
    if (cycle % 2 == 0) {
      ++clients;
      ASSERT_TRUE(testsupport::waitUntil([&] { return harness.runtime.processIdOf(clients).has_value(); }, 60s));
      expectGrantsAtStartOf(clients);
    } else {
      sees.holdGrants();
      ASSERT_TRUE(testsupport::waitUntil([&] { return sees.grantIsHeld(); }, 60s));
    }
    // The press of End Session, and Launch as the next event.
    manager.disconnect();
    platform::runOnMainThread([&manager] { manager.launch(); });
    sees.letGrantsGoOn();
  }
  ++clients;
  ASSERT_TRUE(testsupport::waitUntil([&] { return harness.runtime.processIdOf(clients).has_value(); }, 60s));
  expectGrantsAtStartOf(clients);
  manager.disconnect();

  expectEveryXhostRunEnded();
  // Only the clients whose grants were in before the End Session ever started.
  testsupport::pumpEvents(500ms);
  EXPECT_EQ(harness.runtime.attempts(), clients);
  EXPECT_TRUE(testsupport::waitUntil([&] { return harness.runtime.accessList().isEmpty(); }))
      << harness.runtime.accessList().join(u',').toStdString();
}

}  // namespace

// Launch pressed after End Session, while the ended session's client is still
// closing: the press either finds Launch disabled or starts a new session
// once the old client has gone. It is never dropped, and no two clients run
// at once.
#include "platform/time/Timeouts.h"
#include "support/launch/FakeFreeRDPRuntime.h"
#include "support/launch/SessionHarness.h"
#include "support/launch/SessionLogCapture.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using testsupport::FakeClientAttempt;
using testsupport::SessionHarness;

// What the launcher shows: Launch is enabled while nothing connects or is connected.
bool launchLooksEnabled(const RDPManager& manager) { return !manager.isConnecting() && !manager.isConnected(); }

// Launches with `first` as the client and waits until the session is
// connected: the client's process id, nothing when it never connected.
std::optional<qint64> launchAndConnect(SessionHarness& harness, const FakeClientAttempt& first) {
  harness.runtime.setAttempt(1, first);
  harness.fillValidInputs();
  RDPManager& manager = harness.manager();
  manager.launch();
  if (!testsupport::waitUntil([&] { return manager.isConnected(); }, 20s)) return std::nullopt;
  return harness.runtime.processIdOf(1);
}

TEST(LaunchAfterEndSession, APressEitherFindsLaunchDisabledOrStartsTheNextSessionOnceTheOldClientHasGone) {
  for (const int delayMs : {0, 5, 50, 500}) {
    SCOPED_TRACE(delayMs);
    SessionHarness harness;
    harness.runtime.setAttempt(2, FakeClientAttempt::running());
    const std::optional<qint64> first = launchAndConnect(harness, FakeClientAttempt::closingSlowly(800));
    ASSERT_TRUE(first.has_value());
    RDPManager& manager = harness.manager();

    manager.disconnect();
    if (delayMs > 0) testsupport::pumpEvents(std::chrono::milliseconds(delayMs));
    if (!launchLooksEnabled(manager)) {
      // A disabled Launch takes no press; it is enabled again once the old session is over.
      EXPECT_TRUE(testsupport::waitUntil([&] { return launchLooksEnabled(manager); }, 10s));
      continue;
    }
    manager.launch();
    EXPECT_FALSE(launchLooksEnabled(manager)) << "the press is taken";
    ASSERT_TRUE(testsupport::waitUntil([&] { return harness.runtime.processIdOf(2).has_value(); }, 10s))
        << "the press was dropped: " << manager.statusText().toStdString();
    EXPECT_FALSE(testsupport::processIsAlive(*first)) << "two clients at once";
    EXPECT_TRUE(testsupport::waitUntil([&] { return manager.isConnected(); }, 20s));
    EXPECT_FALSE(manager.showAlert());
    manager.disconnect();
    testsupport::pumpEvents(100ms);
  }
}

// End Session asks the client to close and, when it has not closed after the
// grace period, kills it: a press taken meanwhile starts its session within
// that bound whatever the old client does with the request.
struct ClosingClientCase {
  const char* name;
  FakeClientAttempt first;
  bool killed;
};

class ClosingClientTest : public ::testing::TestWithParam<ClosingClientCase> {};

TEST_P(ClosingClientTest, APressTakenAfterEndSessionStartsWithinTheGracePeriod) {
  testsupport::SessionLogCapture log;
  SessionHarness harness;
  platform::Timeouts::overrideForTests("session.clientKillDelay", 1s);
  harness.runtime.setAttempt(2, FakeClientAttempt::running());
  const std::optional<qint64> first = launchAndConnect(harness, GetParam().first);
  ASSERT_TRUE(first.has_value());
  RDPManager& manager = harness.manager();

  manager.disconnect();
  ASSERT_TRUE(testsupport::waitUntil([&] { return launchLooksEnabled(manager); }, 1s));
  manager.launch();
  ASSERT_FALSE(launchLooksEnabled(manager)) << "the press is taken";
  // The grace period, the client's start delay and room for a loaded machine;
  // far short of the time the stubborn client would take on its own.
  ASSERT_TRUE(testsupport::waitUntil([&] { return harness.runtime.processIdOf(2).has_value(); }, 10s))
      << "the press still waits: " << manager.statusText().toStdString();
  EXPECT_FALSE(testsupport::processIsAlive(*first)) << "two clients at once";
  EXPECT_TRUE(testsupport::waitUntil([&] { return manager.isConnected(); }, 20s));
  EXPECT_FALSE(manager.showAlert()) << manager.alertTitle().toStdString();

  const QString terminated = QStringLiteral("Asked the session client to end (SIGTERM)");
  const QString killed = QStringLiteral("The session client did not end within 1000 ms of SIGTERM; sent SIGKILL");
  EXPECT_TRUE(log.lines().contains(terminated)) << log.lines().join(u'\n').toStdString();
  EXPECT_EQ(log.lines().contains(killed), GetParam().killed) << log.lines().join(u'\n').toStdString();
  const std::optional<qint64> second = harness.runtime.processIdOf(2);
  manager.disconnect();
  EXPECT_TRUE(testsupport::waitUntil([&] { return !testsupport::processIsAlive(*second); }, 20s));
  EXPECT_TRUE(testsupport::waitUntil([&] { return !manager.hasSessionInFlight(); }, 5s));
}

INSTANTIATE_TEST_SUITE_P(
    Clients, ClosingClientTest,
    ::testing::Values(ClosingClientCase{"closes_in_time", FakeClientAttempt::closingSlowly(200), false},
                      // Takes half a minute to act on SIGTERM.
                      ClosingClientCase{"takes_30_s_to_close", FakeClientAttempt::closingSlowly(30000), true}),
    [](const ::testing::TestParamInfo<ClosingClientCase>& info) { return std::string(info.param.name); });

TEST(LaunchAfterEndSession, EndSessionWhileTheNextLaunchWaitsWithdrawsIt) {
  SessionHarness harness;
  ASSERT_TRUE(launchAndConnect(harness, FakeClientAttempt::closingSlowly(800)).has_value());
  RDPManager& manager = harness.manager();
  manager.disconnect();
  ASSERT_TRUE(testsupport::waitUntil([&] { return launchLooksEnabled(manager); }, 1s));
  manager.launch();
  manager.disconnect();
  testsupport::pumpEvents(2000ms);
  EXPECT_EQ(harness.runtime.attempts(), 1);
  EXPECT_TRUE(launchLooksEnabled(manager));
  EXPECT_EQ(manager.statusText(), QStringLiteral("Disconnected"));
}

}  // namespace

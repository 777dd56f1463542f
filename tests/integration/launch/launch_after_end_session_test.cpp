// Launch pressed after End Session, while the ended session's client is still
// closing: the press either finds Launch disabled or starts a new session
// once the old client has gone. It is never dropped, and no two clients run
// at once.
#include "support/launch/FakeFreeRDPRuntime.h"
#include "support/launch/SessionHarness.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using testsupport::FakeClientAttempt;
using testsupport::SessionHarness;

// What the launcher shows: Launch is enabled while nothing connects or is connected.
bool launchLooksEnabled(const RDPManager& manager) { return !manager.isConnecting() && !manager.isConnected(); }

TEST(LaunchAfterEndSession, APressEitherFindsLaunchDisabledOrStartsTheNextSessionOnceTheOldClientHasGone) {
  for (const int delayMs : {0, 5, 50, 500}) {
    SCOPED_TRACE(delayMs);
    SessionHarness harness;
    harness.runtime.setAttempt(1, FakeClientAttempt::closingSlowly(800));
    harness.runtime.setAttempt(2, FakeClientAttempt::running());
    harness.fillValidInputs();
    RDPManager& manager = harness.manager();
    manager.launch();
    ASSERT_TRUE(testsupport::waitUntil([&] { return manager.isConnected(); }, 20s));
    const std::optional<qint64> first = harness.runtime.processIdOf(1);
    ASSERT_TRUE(first.has_value());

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

TEST(LaunchAfterEndSession, EndSessionWhileTheNextLaunchWaitsWithdrawsIt) {
  SessionHarness harness;
  harness.runtime.setAttempt(1, FakeClientAttempt::closingSlowly(800));
  harness.fillValidInputs();
  RDPManager& manager = harness.manager();
  manager.launch();
  ASSERT_TRUE(testsupport::waitUntil([&] { return manager.isConnected(); }, 20s));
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

/*
 * Checks that work handed over from any thread runs on the GUI thread, at once or after a delay,
 * and that the desktop's DISPLAY is copied into OSKU_HOST_DISPLAY. The thread tests have to pump
 * events themselves, because queued work runs only while the GUI thread processes its events.
 */
#include "platform/HostDisplay.h"
#include "platform/MainThread.h"
#include "support/TestEnvironment.h"

#include <QObject>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace {

TEST(MainThreadTest, WorkFromAnotherThreadRunsOnTheGuiThread) {
  std::atomic<bool> ranOnMain{false};
  std::atomic<bool> ran{false};
  std::thread worker([&] {
    platform::runOnMainThread([&] {
      ranOnMain = platform::isMainThread();
      ran = true;
    });
  });
  // Joining before any events are pumped also requires that the call does not wait for its work:
  // the GUI thread is blocked here, so a waiting worker would deadlock.
  worker.join();
  ASSERT_TRUE(testsupport::waitUntil([&] { return ran.load(); }));
  EXPECT_TRUE(ranOnMain);
}

TEST(MainThreadTest, DelayedWorkWaitsItsDelayAndIsDroppedWithItsContext) {
  bool kept = false;
  bool dropped = false;
  auto context = std::make_unique<QObject>();
  platform::runOnMainThreadAfter(100, [&] { kept = true; });
  platform::runOnMainThreadAfter(100, [&] { dropped = true; }, context.get());
  testsupport::pumpEvents(40ms);
  EXPECT_FALSE(kept) << "too early";
  // The context goes after about 40 ms, well before the 100 ms are up, so its work is still
  // pending and must be cancelled.
  context.reset();
  ASSERT_TRUE(testsupport::waitUntil([&] { return kept; }, 2s));
  // Both delays were equal, so this extra time lets work that was wrongly kept show itself.
  testsupport::pumpEvents(50ms);
  EXPECT_FALSE(dropped);
}

TEST(MainThreadTest, DelayedWorkAskedFromAWorkerIsTimedOnTheGuiThread) {
  std::atomic<bool> onMain{false};
  std::atomic<bool> ran{false};
  std::thread worker([&] {
    platform::runOnMainThreadAfter(30, [&] {
      onMain = platform::isMainThread();
      ran = true;
    });
  });
  worker.join();
  ASSERT_TRUE(testsupport::waitUntil([&] { return ran.load(); }));
  EXPECT_TRUE(onMain);
}

TEST(HostDisplayTest, RemembersTheDesktopDisplayBeforeAnythingRewritesIt) {
  const QByteArray saved = qgetenv("DISPLAY");
  qputenv("DISPLAY", ":7");
  platform::rememberHostDisplay();
  EXPECT_EQ(qgetenv("OSKU_HOST_DISPLAY"), QByteArray(":7"));

  qunsetenv("DISPLAY");
  platform::rememberHostDisplay();
  EXPECT_FALSE(qEnvironmentVariableIsSet("OSKU_HOST_DISPLAY")) << "no desktop display, none remembered";

  // A null value means the variable was unset, which differs from set but empty, so it is removed
  // again.
  if (saved.isNull()) {
    qunsetenv("DISPLAY");
  } else {
    qputenv("DISPLAY", saved);
  }
}

}  // namespace

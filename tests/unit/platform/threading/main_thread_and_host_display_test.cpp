#include "platform/desktop/HostDisplay.h"
#include "platform/threading/MainThread.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QObject>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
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
  context.reset();
  ASSERT_TRUE(testsupport::waitUntil([&] { return kept; }, 2s));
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

// How long after `start` a delayed job ran, measured when it runs.
struct FiringTime {
  std::atomic<bool> ran{false};
  std::atomic<std::chrono::steady_clock::rep> at{0};
  std::function<void()> job() {
    return [this] {
      at = std::chrono::steady_clock::now().time_since_epoch().count();
      ran = true;
    };
  }
  std::chrono::milliseconds after(std::chrono::steady_clock::time_point start) const {
    const std::chrono::steady_clock::time_point fired{std::chrono::steady_clock::duration(at.load())};
    return std::chrono::duration_cast<std::chrono::milliseconds>(fired - start);
  }
};

// Late by less than this on a loaded machine; far tighter than the 5 % that
// a coarse timer allows on long delays.
constexpr auto kLateness = 50ms;

TEST(MainThreadTest, LongDelaysFireOnTimeNeverEarly) {
  // Armed at ten moments spread over a second, so that none of them can land
  // on time merely by where in the second its deadline happens to fall.
  constexpr auto kDelay = 2500ms;
  constexpr int kCount = 10;
  std::array<FiringTime, kCount> firings;
  std::array<std::chrono::steady_clock::time_point, kCount> starts;
  for (int i = 0; i < kCount; ++i) {
    starts[i] = std::chrono::steady_clock::now();
    platform::runOnMainThreadAfter(static_cast<int>(kDelay.count()), firings[i].job());
    testsupport::pumpEvents(97ms);
  }
  for (int i = 0; i < kCount; ++i) {
    ASSERT_TRUE(testsupport::waitUntil([&] { return firings[i].ran.load(); }, 10s));
    EXPECT_GE(firings[i].after(starts[i]), kDelay) << i;
    EXPECT_LT(firings[i].after(starts[i]), kDelay + kLateness) << i;
  }
}

TEST(MainThreadTest, DelayAskedFromAWorkerCountsFromTheAskNotFromWhenTheGuiThreadIsFree) {
  constexpr auto kDelay = 800ms;
  constexpr auto kBusy = 500ms;
  FiringTime firing;
  std::atomic<std::chrono::steady_clock::rep> askedAt{0};
  std::atomic<bool> asked{false};
  std::thread worker([&] {
    askedAt = std::chrono::steady_clock::now().time_since_epoch().count();
    platform::runOnMainThreadAfter(static_cast<int>(kDelay.count()), firing.job());
    asked = true;
  });
  // The GUI thread is busy while the worker asks, and for a while after.
  while (!asked) std::this_thread::yield();
  std::this_thread::sleep_for(kBusy);
  worker.join();
  ASSERT_TRUE(testsupport::waitUntil([&] { return firing.ran.load(); }, 10s));
  const std::chrono::steady_clock::time_point start{std::chrono::steady_clock::duration(askedAt.load())};
  EXPECT_GE(firing.after(start), kDelay);
  EXPECT_LT(firing.after(start), kDelay + kLateness);
}

TEST(MainThreadTest, DelayThatPassedWhileTheGuiThreadWasBusyRunsAtOnce) {
  FiringTime firing;
  std::thread worker([&] { platform::runOnMainThreadAfter(100, firing.job()); });
  worker.join();
  std::this_thread::sleep_for(300ms);
  const auto freed = std::chrono::steady_clock::now();
  ASSERT_TRUE(testsupport::waitUntil([&] { return firing.ran.load(); }, 10s));
  EXPECT_LT(firing.after(freed), kLateness);
}

TEST(HostDisplayTest, RemembersTheDesktopDisplayBeforeAnythingRewritesIt) {
  const QByteArray saved = qgetenv("DISPLAY");
  const QByteArray savedAuthority = qgetenv("XAUTHORITY");
  qputenv("DISPLAY", ":7");
  qputenv("XAUTHORITY", "/run/user/1000/desktop.auth");
  platform::rememberHostDisplay();
  EXPECT_EQ(qgetenv("OSKU_HOST_DISPLAY"), QByteArray(":7"));
  EXPECT_EQ(qgetenv("OSKU_HOST_XAUTHORITY"), QByteArray("/run/user/1000/desktop.auth"));

  // Without XAUTHORITY the desktop's clients read the home folder's file, as Xlib does.
  qunsetenv("XAUTHORITY");
  platform::rememberHostDisplay();
  EXPECT_EQ(qEnvironmentVariable("OSKU_HOST_XAUTHORITY"), QDir::homePath() + QStringLiteral("/.Xauthority"));

  qunsetenv("DISPLAY");
  platform::rememberHostDisplay();
  EXPECT_FALSE(qEnvironmentVariableIsSet("OSKU_HOST_DISPLAY")) << "no desktop display, none remembered";
  EXPECT_FALSE(qEnvironmentVariableIsSet("OSKU_HOST_XAUTHORITY"));

  for (const auto& [name, value] : {std::pair{"DISPLAY", saved}, std::pair{"XAUTHORITY", savedAuthority}}) {
    if (value.isNull()) {
      qunsetenv(name);
    } else {
      qputenv(name, value);
    }
  }
}

}  // namespace

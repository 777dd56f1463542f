#include "platform/desktop/HostDisplay.h"
#include "platform/threading/MainThread.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QObject>
#include <QTimer>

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

std::chrono::steady_clock::time_point timePoint(std::chrono::steady_clock::rep count) {
  return std::chrono::steady_clock::time_point{std::chrono::steady_clock::duration(count)};
}

// Whether a delayed job ran late is judged against a precise single-shot
// timer on the same GUI thread, due a little after the job: Qt keeps its
// timers in the order of their deadlines and fires all that have expired in
// that order, ahead of none of the events already posted. However late a busy
// machine lets the GUI thread run, a job that was due first has run when the
// reference fires; a job that has not was due later than it should have been.
class ReferenceTimer {
 public:
  // When the timer fires, it notes what `look` answers then.
  void arm(std::chrono::milliseconds delay, std::function<bool()> look) {
    QTimer::singleShot(delay, Qt::PreciseTimer, &context_, [this, look = std::move(look)] {
      answerWhenFired_ = look();
      fired_ = true;
    });
  }
  bool fired() const { return fired_; }
  bool answerWhenFired() const { return answerWhenFired_; }

 private:
  bool fired_ = false;
  bool answerWhenFired_ = false;
  QObject context_;  // last, so that it goes first and takes a pending timer with it
};

// Limit for waits on delayed work: far beyond any delay here, so that only
// work that never runs reaches it.
constexpr auto kNeverRan = 60s;

TEST(MainThreadTest, DelayedWorkWaitsItsDelayAndIsDroppedWithItsContext) {
  constexpr auto kDelay = 100ms;
  FiringTime kept;
  bool dropped = false;
  auto context = std::make_unique<QObject>();
  const auto start = std::chrono::steady_clock::now();
  platform::runOnMainThreadAfter(static_cast<int>(kDelay.count()), kept.job());
  platform::runOnMainThreadAfter(static_cast<int>(kDelay.count()), [&] { dropped = true; }, context.get());
  // Due after the dropped job: had that one been kept, it would have run by then.
  ReferenceTimer afterBoth;
  afterBoth.arm(kDelay + 20ms, [&] { return dropped; });
  context.reset();
  ASSERT_TRUE(testsupport::waitUntil([&] { return kept.ran.load(); }, kNeverRan));
  EXPECT_GE(kept.after(start), kDelay) << "too early";
  ASSERT_TRUE(testsupport::waitUntil([&] { return afterBoth.fired(); }, kNeverRan));
  EXPECT_FALSE(afterBoth.answerWhenFired()) << "ran although its context was gone";
  EXPECT_FALSE(dropped);
}

TEST(MainThreadTest, LongDelaysFireOnTimeNeverEarly) {
  // Armed at ten moments spread over a second, so that none of them can land
  // on time merely by where in the second its deadline happens to fall: a
  // coarse timer moves a 2500 ms deadline to a half second up to 125 ms away.
  constexpr auto kDelay = 2500ms;
  constexpr auto kLateness = 20ms;
  constexpr int kCount = 10;
  std::array<FiringTime, kCount> firings;
  std::array<std::chrono::steady_clock::time_point, kCount> starts;
  std::array<ReferenceTimer, kCount> references;
  for (int i = 0; i < kCount; ++i) {
    starts[i] = std::chrono::steady_clock::now();
    platform::runOnMainThreadAfter(static_cast<int>(kDelay.count()), firings[i].job());
    references[i].arm(kDelay + kLateness, [&firing = firings[i]] { return firing.ran.load(); });
    testsupport::pumpEvents(97ms);
  }
  for (int i = 0; i < kCount; ++i) {
    ASSERT_TRUE(testsupport::waitUntil([&] { return references[i].fired(); }, kNeverRan)) << i;
    EXPECT_TRUE(references[i].answerWhenFired()) << i << ": not run by a precise timer due " << kLateness.count()
                                                 << " ms after it";
    EXPECT_GE(firings[i].after(starts[i]), kDelay) << i;
  }
}

TEST(MainThreadTest, DelayAskedFromAWorkerCountsFromTheAskNotFromWhenTheGuiThreadIsFree) {
  constexpr auto kDelay = 800ms;
  constexpr auto kBusy = 500ms;
  // Less than kBusy, by which counting from when the GUI thread is free
  // would make the job late; the reference is armed before the job's own
  // timer, and this much covers the GUI thread's being held up between the two.
  constexpr auto kLateness = 200ms;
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
  ReferenceTimer reference;
  reference.arm(kDelay + kLateness, [&] { return firing.ran.load(); });
  std::this_thread::sleep_for(kBusy);
  worker.join();
  ASSERT_TRUE(testsupport::waitUntil([&] { return reference.fired(); }, kNeverRan));
  EXPECT_TRUE(reference.answerWhenFired()) << "not run by a precise timer due " << kLateness.count()
                                           << " ms after the delay counted from the ask";
  ASSERT_TRUE(testsupport::waitUntil([&] { return firing.ran.load(); }, kNeverRan));
  EXPECT_GE(firing.after(timePoint(askedAt.load())), kDelay);
}

TEST(MainThreadTest, DelayThatPassedWhileTheGuiThreadWasBusyRunsAtOnce) {
  constexpr auto kDelay = 100ms;
  FiringTime firing;
  std::thread worker([&] { platform::runOnMainThreadAfter(static_cast<int>(kDelay.count()), firing.job()); });
  worker.join();
  std::this_thread::sleep_for(3 * kDelay);
  // Armed from an event posted behind the worker's, so in the same pass of
  // the GUI thread that arms the job; a job due at once is posted, and runs
  // before any timer, however soon due.
  ReferenceTimer reference;
  QObject armingContext;  // after the reference, so that it goes first
  platform::runOnMainThread([&] { reference.arm(kDelay / 2, [&] { return firing.ran.load(); }); }, &armingContext);
  ASSERT_TRUE(testsupport::waitUntil([&] { return reference.fired(); }, kNeverRan));
  EXPECT_TRUE(reference.answerWhenFired()) << "not run before a timer due " << (kDelay / 2).count()
                                           << " ms after the GUI thread got to it";
  EXPECT_TRUE(testsupport::waitUntil([&] { return firing.ran.load(); }, kNeverRan));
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

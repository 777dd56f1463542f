/*
 * Checks how waitForSocket polls for a path, using a clock that records sleeps instead of
 * performing them. The expected sleep lists pin down the timing: polls of 250 ms, then a settle of
 * 400 ms once the path is seen before the time-out. A file can be made to appear in the middle of
 * a sleep through the clock's event. One last test uses the real clock.
 */
#include "runtime/SocketWait.h"

#include "support/TestEnvironment.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Virtual time: every sleep moves the clock on at once and is recorded; an
// optional event runs during the sleep that crosses a given moment.
class VirtualClock final : public OskuBundledRuntime::WaitClock {
 public:
  std::chrono::steady_clock::time_point now() override { return start_ + elapsed_; }
  void sleep(std::chrono::milliseconds duration) override {
    sleeps.push_back(duration);
    const auto before = elapsed_;
    elapsed_ += duration;
    // The window excludes its start and includes its end, so an event fires in a single sleep even
    // when it falls on a boundary. With eventAt at 0 it never fires.
    if (event && before < eventAt && eventAt <= elapsed_) event();
  }

  std::vector<std::chrono::milliseconds> sleeps;
  std::chrono::milliseconds eventAt{0};
  std::function<void()> event;

 private:
  std::chrono::steady_clock::time_point start_{};
  std::chrono::milliseconds elapsed_{0};
};

class WaitForSocket : public ::testing::Test {
 protected:
  QString socket() const { return folder.filePath(QStringLiteral("X10")); }
  // A plain empty file is enough, so the wait goes by the path's presence and not by connecting to
  // it.
  void createSocket() const { testsupport::writeFile(socket(), {}); }
  QTemporaryDir folder;
  VirtualClock clock;
};

TEST_F(WaitForSocket, PresentSocketAnswersTrueAfterTheSettle) {
  createSocket();
  EXPECT_TRUE(OskuBundledRuntime::waitForSocket(socket(), 12s, clock));
  EXPECT_EQ(clock.sleeps, (std::vector<std::chrono::milliseconds>{400ms}));
}

TEST_F(WaitForSocket, SocketCreatedWhilePollingIsSettled) {
  clock.eventAt = 600ms;
  clock.event = [this] { createSocket(); };
  EXPECT_TRUE(OskuBundledRuntime::waitForSocket(socket(), 12s, clock));
  // The file appears at 600 ms, inside the third sleep (500 to 750 ms); the next look finds it and
  // the settle follows.
  EXPECT_EQ(clock.sleeps, (std::vector<std::chrono::milliseconds>{250ms, 250ms, 250ms, 400ms}));
}

TEST_F(WaitForSocket, MissingSocketAnswersFalseWithinOnePollPastTheTimeOut) {
  EXPECT_FALSE(OskuBundledRuntime::waitForSocket(socket(), 1000ms, clock));
  EXPECT_EQ(clock.sleeps, (std::vector<std::chrono::milliseconds>(4, 250ms)));

  // A fresh clock, because the first one already holds four recorded sleeps. A time-out of 1100 ms
  // is not a multiple of 250, so the fifth sleep runs on to 1250 ms.
  VirtualClock uneven;
  EXPECT_FALSE(OskuBundledRuntime::waitForSocket(socket(), 1100ms, uneven));
  EXPECT_EQ(uneven.sleeps, (std::vector<std::chrono::milliseconds>(5, 250ms)));
}

TEST_F(WaitForSocket, SocketCreatedDuringTheLastSleepIsFoundWithoutTheSettle) {
  clock.eventAt = 1000ms;
  clock.event = [this] { createSocket(); };
  // At 750 ms the 900 ms limit is not yet reached, so a fourth sleep runs to 1000 ms, where the
  // file appears. A final look after the limit still finds it.
  EXPECT_TRUE(OskuBundledRuntime::waitForSocket(socket(), 900ms, clock));
  EXPECT_EQ(clock.sleeps, (std::vector<std::chrono::milliseconds>(4, 250ms)));
}

TEST_F(WaitForSocket, RealClockFindsAPresentSocket) {
  createSocket();
  EXPECT_TRUE(OskuBundledRuntime::waitForSocket(socket(), 1s));
  EXPECT_FALSE(OskuBundledRuntime::waitForSocket(folder.filePath(QStringLiteral("X11")), 0ms));
}

}  // namespace

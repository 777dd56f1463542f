// The lane that settings and secrets are written on: writes run one at a
// time in the order given, a write still waiting gives way to a later one of
// the same name, and a write that hangs holds up neither a limited wait nor
// the lane's end.
#include "platform/threading/WriteLane.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <future>
#include <mutex>
#include <vector>

using namespace std::chrono_literals;

namespace {

using platform::WriteLane;

// Holds the lane's thread in a write of its own until released.
class Hold {
 public:
  explicit Hold(WriteLane& lane) {
    std::shared_future<void> released = release_.get_future().share();
    lane.put(QStringLiteral("held"), [released, this] {
      started_.set_value();
      released.wait();
    });
    started_.get_future().wait();
  }
  ~Hold() { releaseOnce(); }
  void releaseOnce() {
    if (!released_) release_.set_value();
    released_ = true;
  }

 private:
  std::promise<void> release_;
  std::promise<void> started_;
  bool released_ = false;
};

TEST(WriteLaneTest, AWriteStillWaitingGivesWayToALaterOneOfTheSameName) {
  WriteLane lane;
  std::mutex mutex;
  std::vector<QString> written;
  const auto record = [&](const QString& what) {
    return [&, what] {
      std::lock_guard lock(mutex);
      written.push_back(what);
    };
  };
  Hold hold(lane);
  // A password typed one key at a time, with a setting between the keys.
  for (const QString& typed : {QStringLiteral("s"), QStringLiteral("se"), QStringLiteral("sec")}) {
    lane.put(QStringLiteral("password"), record(typed));
    lane.put(QStringLiteral("server"), record(QStringLiteral("server ") + typed));
  }
  lane.put(QStringLiteral("other"), record(QStringLiteral("other")));
  EXPECT_EQ(lane.unwritten(), (QStringList{QStringLiteral("held"), QStringLiteral("password"),
                                           QStringLiteral("server"), QStringLiteral("other")}));
  hold.releaseOnce();
  ASSERT_TRUE(lane.waitUntilWritten());
  EXPECT_EQ(written, (std::vector<QString>{QStringLiteral("sec"), QStringLiteral("server sec"), QStringLiteral("other")}));
  EXPECT_TRUE(lane.unwritten().isEmpty());

  // Once a write has started, a later one of its name is written after it.
  Hold again(lane);
  lane.put(QStringLiteral("held"), record(QStringLiteral("after the held one")));
  again.releaseOnce();
  ASSERT_TRUE(lane.waitUntilWritten());
  EXPECT_EQ(written.back(), QStringLiteral("after the held one"));
}

TEST(WriteLaneTest, AHangingWriteHoldsUpNeitherALimitedWaitNorTheLanesEnd) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> finished;
  {
    WriteLane lane;
    lane.put(QStringLiteral("rdp_password"), [released] { released.wait(); });
    lane.put(QStringLiteral("queued behind it"), [&finished] { finished.set_value(); });
    QElapsedTimer waited;
    waited.start();
    EXPECT_FALSE(lane.waitUntilWritten(200ms));
    EXPECT_GE(waited.elapsed(), 200);
    EXPECT_EQ(lane.unwritten(), (QStringList{QStringLiteral("rdp_password"), QStringLiteral("queued behind it")}));
  }  // gone with the write still hanging: this line is reached at all
  // The thread it left goes on and finishes what was given.
  release.set_value();
  EXPECT_EQ(finished.get_future().wait_for(10s), std::future_status::ready);
}

}  // namespace

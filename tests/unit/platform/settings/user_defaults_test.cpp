// Settings are written behind the caller's back, on the writer thread: a read
// sees a write at once, on any thread, writes of one key end as the last one
// given, and every write is on disk once the writer is flushed.
#include "platform/settings/UserDefaults.h"
#include "platform/threading/WriteBehind.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include <barrier>
#include <future>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace platform;

class UserDefaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    UserDefaults::useFolderForTests(folder.path());
  }
  void TearDown() override { UserDefaults::useFolderForTests(QString()); }

  // What the file itself holds, read by a settings object of its own.
  QVariant onDisk(const QString& key) const {
    return QSettings(folder.filePath(QStringLiteral("osku.ini")), QSettings::IniFormat).value(key);
  }

  QTemporaryDir folder;
};

TEST_F(UserDefaultsTest, AReadSeesTheWriteBeforeItHasReachedTheDisk) {
  // The writer is held busy, so nothing given after this reaches the disk yet.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  WriteBehind::settings().put(QStringLiteral("held"), [released] { released.wait(); });

  UserDefaults::setString(QStringLiteral("osku_username"), QStringLiteral("alice"));
  UserDefaults::setBool(QStringLiteral("osku_remember_user"), true);
  EXPECT_EQ(UserDefaults::stringValue(QStringLiteral("osku_username")), QStringLiteral("alice"));
  EXPECT_TRUE(UserDefaults::boolValue(QStringLiteral("osku_remember_user")));
  EXPECT_TRUE(UserDefaults::contains(QStringLiteral("osku_username")));
  // As seen from another thread too.
  EXPECT_EQ(std::async(std::launch::async, [] { return UserDefaults::stringValue(QStringLiteral("osku_username")); })
                .get(),
            QStringLiteral("alice"));
  EXPECT_FALSE(onDisk(QStringLiteral("osku_username")).isValid());

  UserDefaults::remove(QStringLiteral("osku_username"));
  EXPECT_FALSE(UserDefaults::stringValue(QStringLiteral("osku_username")).has_value());
  EXPECT_FALSE(UserDefaults::contains(QStringLiteral("osku_username")));

  release.set_value();
  WriteBehind::flush();
  EXPECT_FALSE(onDisk(QStringLiteral("osku_username")).isValid());
  EXPECT_EQ(onDisk(QStringLiteral("osku_remember_user")).toBool(), true);
  EXPECT_TRUE(UserDefaults::boolValue(QStringLiteral("osku_remember_user")));
}

TEST_F(UserDefaultsTest, WritesOfOneKeyEndAsTheLastOneGiven) {
  struct Case {
    const char* name;
    std::vector<std::optional<QString>> writes;  // nothing: a removal
  };
  const std::vector<Case> cases = {
      {"set twice", {QStringLiteral("first"), QStringLiteral("second")}},
      {"set, removed", {QStringLiteral("gone"), std::nullopt}},
      {"removed, set", {std::nullopt, QStringLiteral("back")}},
      {"set, removed, set", {QStringLiteral("a"), std::nullopt, QStringLiteral("c")}},
  };
  for (const Case& sequence : cases) {
    SCOPED_TRACE(sequence.name);
    for (const std::optional<QString>& write : sequence.writes) {
      if (write) {
        UserDefaults::setString(QStringLiteral("osku_last_server"), *write);
      } else {
        UserDefaults::remove(QStringLiteral("osku_last_server"));
      }
      UserDefaults::setString(QStringLiteral("osku_resolution"), QStringLiteral("1280x1024"));  // another key between
    }
    EXPECT_EQ(UserDefaults::stringValue(QStringLiteral("osku_last_server")), sequence.writes.back());
    WriteBehind::flush();
    EXPECT_EQ(UserDefaults::stringValue(QStringLiteral("osku_last_server")), sequence.writes.back());
    const QVariant stored = onDisk(QStringLiteral("osku_last_server"));
    EXPECT_EQ(stored.isValid() ? std::optional<QString>(stored.toString()) : std::nullopt, sequence.writes.back());
  }
}

TEST_F(UserDefaultsTest, WritesOfOneKeyFromSeveralThreadsLeaveOnDiskTheValueEveryReadSaw) {
  // Threads write one key at the same moment while the writer is held busy;
  // whichever write counts as the last one for reads must be the one the
  // file keeps.
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  const QString key = QStringLiteral("osku_last_server");
  for (int round = 0; round < kRounds; ++round) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    WriteBehind::settings().put(QStringLiteral("held"), [released] { released.wait(); });
    std::barrier together(kThreads);
    std::vector<std::thread> writers;
    for (int thread = 0; thread < kThreads; ++thread) {
      writers.emplace_back([&, thread] {
        together.arrive_and_wait();
        UserDefaults::setString(key, QStringLiteral("round %1 thread %2").arg(round).arg(thread));
      });
    }
    for (std::thread& writer : writers) writer.join();
    const std::optional<QString> seen = UserDefaults::stringValue(key);
    release.set_value();
    WriteBehind::flush();
    ASSERT_EQ(onDisk(key).toString().toStdString(), seen.value_or(QString()).toStdString()) << "round " << round;
    ASSERT_EQ(UserDefaults::stringValue(key), seen) << "round " << round;
  }
}

TEST_F(UserDefaultsTest, WritesStillOnTheirWayLandInTheFileTheyWereGivenFor) {
  QTemporaryDir next;
  ASSERT_TRUE(next.isValid());
  UserDefaults::setString(QStringLiteral("osku_username"), QStringLiteral("written before the switch"));
  UserDefaults::useFolderForTests(next.path());

  EXPECT_FALSE(UserDefaults::stringValue(QStringLiteral("osku_username")).has_value());
  EXPECT_EQ(onDisk(QStringLiteral("osku_username")).toString(), QStringLiteral("written before the switch"));
}

}  // namespace

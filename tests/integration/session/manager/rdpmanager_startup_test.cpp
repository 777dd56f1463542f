#include "platform/settings/Deployment.h"
#include "platform/settings/UserDefaults.h"
#include "session/manager/RDPManager.h"
#include "support/RuntimeFixture.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Every directory refresh writes the server-list message first (the initial
// text for blank credentials, "Fetching server list..." otherwise), so its
// assignments count the refreshes. A refresh that fails writes it once more,
// with the failure text; that write is not a refresh.
class RefreshCounter {
 public:
  // Times count from since when it is running, else from now.
  explicit RefreshCounter(RDPManager& manager, const QElapsedTimer& since = QElapsedTimer())
      : clock_(since),
        subscription_(manager.serverListMessage.subscribe([this](const QString& message) {
          if (!primed_) return;  // the value delivered at subscription time
          if (message == RDPManager::kServerListFailedMessage) return;
          times_.push_back(clock_.elapsed());
        })) {
    if (!clock_.isValid()) clock_.start();
    primed_ = true;
  }
  std::size_t count() const { return times_.size(); }
  qint64 at(std::size_t index) const { return times_.at(index); }

 private:
  bool primed_ = false;
  QElapsedTimer clock_;
  std::vector<qint64> times_;
  platform::Subscription subscription_;
};

class RDPManagerStartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every service on closed loopback ports, so refreshes fail fast and locally.
    platform::Deployment deployment;
    deployment.databaseHost = QStringLiteral("127.0.0.1");
    deployment.apiHost = QStringLiteral("127.0.0.1");
    platform::Deployment::setCurrentForTests(deployment);
  }
  void TearDown() override { platform::Deployment::reloadForTests(); }
  testsupport::RuntimeSandbox box{platform::HostFacts::linux()};
};

TEST_F(RDPManagerStartupTest, DirectoryRefreshesOnceAboutSixHundredMillisecondsAfterConstruction) {
  // Counted from the start of construction: the refresh is armed while the
  // manager is being made, and the rest of its construction takes a while.
  QElapsedTimer sinceConstruction;
  sinceConstruction.start();
  auto manager = RDPManager::create();
  RefreshCounter refreshes(*manager, sinceConstruction);
  testsupport::pumpEvents(1500ms);
  ASSERT_EQ(refreshes.count(), 1u);
  EXPECT_GE(refreshes.at(0), 550);
  EXPECT_EQ(manager->serverListMessage(), RDPManager::kInitialServerListMessage);
}

TEST_F(RDPManagerStartupTest, TypingRefreshesOnceAfterTheCredentialsSettle) {
  auto manager = RDPManager::create();
  testsupport::pumpEvents(900ms);  // the start-up refresh
  RefreshCounter refreshes(*manager);

  manager->password = QStringLiteral("pw");
  for (const char* typed : {"a", "al", "ali", "alic", "alice"}) {
    manager->username = QString::fromLatin1(typed);
    testsupport::pumpEvents(100ms);
  }
  // Only white space changed: the trimmed pair is the same, so no new refresh is armed.
  manager->username = QStringLiteral("alice ");
  testsupport::pumpEvents(1200ms);
  ASSERT_EQ(refreshes.count(), 1u);
  // The last real change came about 400 ms in; the refresh follows 600 ms later.
  EXPECT_GE(refreshes.at(0), 400 + 600 - 50);
}

TEST_F(RDPManagerStartupTest, RestoredCredentialsAreFetchedOnceAtStart) {
  platform::UserDefaults::setBool(QStringLiteral("osku_remember_user"), true);
  platform::UserDefaults::setString(QStringLiteral("osku_username"), QStringLiteral("dave"));
  auto manager = RDPManager::create();
  // The password restarts the wait, so the time counts from just before it.
  QElapsedTimer sincePassword;
  sincePassword.start();
  manager->password = QStringLiteral("pw");  // settles together with the restored name
  RefreshCounter refreshes(*manager, sincePassword);
  testsupport::pumpEvents(1200ms);
  ASSERT_EQ(refreshes.count(), 1u);
  EXPECT_GE(refreshes.at(0), 550);
  EXPECT_EQ(manager->username(), QStringLiteral("dave"));
}

}  // namespace

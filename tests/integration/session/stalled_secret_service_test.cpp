// A secret service that takes calls and answers none (stopped, as one waiting
// on an unlock prompt is) holds up neither the settings nor the window nor
// the quit, and once it answers again it ends up with the last password given.
#include "platform/UserDefaults.h"
#include "platform/WriteBehind.h"
#include "session/KeychainHelper.h"
#include "session/RDPManager.h"
#include "support/RuntimeFixture.h"
#include "support/SecretService.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;

namespace {

// libsecret keeps its bus connection for the life of the process: one
// secret service serves the whole program.
const bool kSecretService = testsupport::addSecretServiceEnvironment();

const QString kAccount = QStringLiteral("rdp_password");

class StalledSecretServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::secretServiceRuns()) << testsupport::secretServiceFailure().toStdString();
    ASSERT_TRUE(folder.isValid());
    platform::UserDefaults::useFolderForTests(folder.path());
    KeychainHelper::save(kAccount, QStringLiteral("stored before"));
    platform::WriteBehind::flush();
  }
  void TearDown() override {
    platform::WriteBehind::flush();
    platform::UserDefaults::useFolderForTests(QString());
  }

  QVariant onDisk(const QString& key) const {
    return QSettings(folder.filePath(QStringLiteral("osku.ini")), QSettings::IniFormat).value(key);
  }

  testsupport::RuntimeSandbox box{platform::HostFacts::linux()};
  QTemporaryDir folder;
};

TEST_F(StalledSecretServiceTest, SettingsReachTheDiskAndTheLastPasswordTypedIsTheOneStored) {
  const QString typed = QStringLiteral("twelve-chars");
  {
    testsupport::StoppedSecretService stopped;
    ASSERT_TRUE(stopped.isStopped());
    // A password typed one key at a time saves once per key.
    for (qsizetype length = 1; length <= typed.size(); ++length) KeychainHelper::save(kAccount, typed.left(length));
    platform::UserDefaults::setString(QStringLiteral("osku_last_server"), QStringLiteral("Paris"));

    EXPECT_TRUE(testsupport::waitUntil([&] { return onDisk(QStringLiteral("osku_last_server")).isValid(); }, 5s))
        << "the setting waits behind the passwords";
    EXPECT_EQ(onDisk(QStringLiteral("osku_last_server")).toString(), QStringLiteral("Paris"));
    EXPECT_EQ(KeychainHelper::load(kAccount), typed) << "a load answers from the save on its way";
  }
  platform::WriteBehind::flush();
  EXPECT_EQ(KeychainHelper::load(kAccount), typed);
}

TEST_F(StalledSecretServiceTest, AManagerStartsWithoutWaitingAndTakesThePasswordOnceTheServiceAnswers) {
  platform::UserDefaults::setBool(QStringLiteral("osku_remember_pass"), true);
  testsupport::StoppedSecretService stopped;
  ASSERT_TRUE(stopped.isStopped());
  // The service is woken after a while whatever happens, so a start that
  // waits for it ends too; whether it had returned by then is the point.
  std::atomic<bool> started{false};
  std::atomic<bool> startedWhileStopped{false};
  std::thread waker([&] {
    std::this_thread::sleep_for(3s);
    startedWhileStopped = started.load();
    stopped.resume();
  });
  auto manager = RDPManager::create();
  started = true;
  waker.join();
  EXPECT_TRUE(startedWhileStopped) << "the window's manager waited for the secret service";
  EXPECT_TRUE(testsupport::waitUntil([&] { return manager->password() == QStringLiteral("stored before"); }, 60s))
      << manager->password().toStdString();
}

TEST_F(StalledSecretServiceTest, APasswordTypedBeforeTheStoredOneArrivesIsKept) {
  platform::UserDefaults::setBool(QStringLiteral("osku_remember_pass"), true);
  auto manager = [] {
    testsupport::StoppedSecretService stopped;
    auto started = RDPManager::create();
    started->password = QStringLiteral("typed meanwhile");
    return started;
  }();
  platform::WriteBehind::flush();
  testsupport::pumpEvents(200ms);
  EXPECT_EQ(manager->password(), QStringLiteral("typed meanwhile"));
  EXPECT_EQ(KeychainHelper::load(kAccount), QStringLiteral("typed meanwhile"));
}

TEST_F(StalledSecretServiceTest, TheQuitWritesEverySettingAndGivesSecretsNoMoreThanTheirLimit) {
  testsupport::StoppedSecretService stopped;
  ASSERT_TRUE(stopped.isStopped());
  KeychainHelper::save(kAccount, QStringLiteral("never answered"));
  platform::UserDefaults::setString(QStringLiteral("osku_resolution"), QStringLiteral("1920x1080"));

  QElapsedTimer quitting;
  quitting.start();
  const QStringList unsaved = platform::WriteBehind::finishBeforeQuit(500ms);
  EXPECT_LT(quitting.elapsed(), 5000) << "the quit waited for the secret service";
  EXPECT_EQ(unsaved, QStringList{QStringLiteral("rdp_password (com.brevandt.osku.rdp)")});
  EXPECT_EQ(onDisk(QStringLiteral("osku_resolution")).toString(), QStringLiteral("1920x1080"));
}

}  // namespace

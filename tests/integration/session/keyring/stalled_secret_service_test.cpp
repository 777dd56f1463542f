// A secret service that takes calls and answers none (stopped, as one waiting
// on an unlock prompt is) holds up neither the settings nor the window nor
// the quit, and once it answers again it ends up with the last password given.
#include "platform/secrets/SecretWrites.h"
#include "platform/settings/UserDefaults.h"
#include "platform/threading/WriteBehind.h"
#include "session/keyring/KeychainHelper.h"
#include "session/manager/RDPManager.h"
#include "support/EventWait.h"
#include "support/RuntimeFixture.h"
#include "support/SecretService.h"
#include "support/SecretServiceCalls.h"
#include "support/TestEnvironment.h"
#include "support/launch/SessionLogCapture.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// libsecret keeps its bus connection for the life of the process: one
// secret service serves the whole program.
const bool kSecretService = testsupport::addSecretServiceEnvironment();

const QString kAccount = QStringLiteral("rdp_password");
const QString kOtherAccount = QStringLiteral("other");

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

    EXPECT_TRUE(testsupport::waitUntil([&] { return onDisk(QStringLiteral("osku_last_server")).isValid(); }, testsupport::kEventWait))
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
  // Saved once typing has paused.
  EXPECT_TRUE(testsupport::waitUntil([] { return KeychainHelper::load(kAccount) == QStringLiteral("typed meanwhile"); }));
  EXPECT_EQ(manager->password(), QStringLiteral("typed meanwhile"));
}

TEST_F(StalledSecretServiceTest, TheQuitWritesEverySettingAndGivesSecretsNoMoreThanTheirLimit) {
  testsupport::StoppedSecretService stopped;
  ASSERT_TRUE(stopped.isStopped());
  KeychainHelper::save(kAccount, QStringLiteral("never answered"));
  platform::UserDefaults::setString(QStringLiteral("osku_resolution"), QStringLiteral("1920x1080"));

  QElapsedTimer quitting;
  quitting.start();
  const platform::SecretWrites::Unwritten unsaved = platform::WriteBehind::finishBeforeQuit(500ms);
  EXPECT_LT(quitting.elapsed(), 5000) << "the quit waited for the secret service";
  EXPECT_EQ(unsaved.sent, QStringList{QStringLiteral("rdp_password (com.brevandt.osku.rdp)")});
  EXPECT_TRUE(unsaved.unsent.isEmpty()) << unsaved.unsent.join(u',').toStdString();
  EXPECT_EQ(onDisk(QStringLiteral("osku_resolution")).toString(), QStringLiteral("1920x1080"));
}

TEST_F(StalledSecretServiceTest, ANewerPasswordGoesOutBehindAnOlderOneTheServiceHasNotAnswered) {
  // What is on its way to the service when the process ends still reaches it;
  // what waits in the process does not. So a newer password must not wait.
  testsupport::SecretServiceCalls calls;
  ASSERT_TRUE(calls.isWatching());
  {
    testsupport::StoppedSecretService stopped;
    ASSERT_TRUE(stopped.isStopped());
    KeychainHelper::save(kAccount, QStringLiteral("older"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return calls.saves() == 1; }, testsupport::kEventWait));
    KeychainHelper::save(kAccount, QStringLiteral("newer"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return calls.saves() == 2; }, testsupport::kEventWait))
        << "the newer password waits for the service to answer the older one";

    const platform::SecretWrites::Unwritten unsaved = platform::WriteBehind::finishBeforeQuit(300ms);
    EXPECT_EQ(unsaved.sent, QStringList{QStringLiteral("rdp_password (com.brevandt.osku.rdp)")}) << "named once";
    EXPECT_TRUE(unsaved.unsent.isEmpty()) << unsaved.unsent.join(u',').toStdString();
  }
  platform::WriteBehind::flush();
  EXPECT_EQ(KeychainHelper::load(kAccount), QStringLiteral("newer"));
}

TEST_F(StalledSecretServiceTest, WritesGivenWhileTheServiceSleepsEndAsTheLastOneGiven) {
  // Each write goes out before the service has answered the ones before it.
  struct Case {
    const char* name;
    std::vector<std::optional<QString>> writes;  // nothing: a removal
  };
  const std::vector<Case> cases = {
      {"saved, removed", {QStringLiteral("a"), std::nullopt}},
      {"removed, saved", {std::nullopt, QStringLiteral("b")}},
      {"saved three times", {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}},
      {"saved, removed, saved", {QStringLiteral("x"), std::nullopt, QStringLiteral("y")}},
      {"removed, saved, removed", {std::nullopt, QStringLiteral("z"), std::nullopt}},
  };
  for (const Case& sequence : cases) {
    SCOPED_TRACE(sequence.name);
    KeychainHelper::save(kAccount, QStringLiteral("stored before"));
    platform::WriteBehind::flush();
    {
      testsupport::StoppedSecretService stopped;
      ASSERT_TRUE(stopped.isStopped());
      for (const std::optional<QString>& write : sequence.writes) {
        if (write) {
          KeychainHelper::save(kAccount, *write);
        } else {
          KeychainHelper::remove(kAccount);
        }
        testsupport::pumpEvents(100ms);
      }
    }
    platform::WriteBehind::flush();
    EXPECT_EQ(KeychainHelper::load(kAccount), sequence.writes.back());
  }
}

TEST_F(StalledSecretServiceTest, APasswordTypedJustBeforeTheQuitIsSavedByTheQuit) {
  platform::UserDefaults::setBool(QStringLiteral("osku_remember_pass"), true);
  auto manager = RDPManager::create();
  ASSERT_TRUE(testsupport::waitUntil([&] { return manager->password() == QStringLiteral("stored before"); }));
  manager->password = QStringLiteral("typed at the quit");
  platform::WriteBehind::finishBeforeQuit();
  EXPECT_EQ(KeychainHelper::load(kAccount), QStringLiteral("typed at the quit"));
}

TEST_F(StalledSecretServiceTest, WritesGivenDuringAStallLongerThanTheBusTimeoutLandOnceTheServiceAnswers) {
  // D-Bus gives up on a call after 25 s unless told otherwise; a keyring
  // waiting on its unlock prompt may take longer than that.
  KeychainHelper::save(kOtherAccount, QStringLiteral("other before"));
  platform::WriteBehind::flush();
  const testsupport::SessionLogCapture log;
  {
    testsupport::StoppedSecretService stopped;
    ASSERT_TRUE(stopped.isStopped());
    KeychainHelper::save(kAccount, QStringLiteral("saved during the stall"));
    KeychainHelper::remove(kOtherAccount);
    // The stall lasts this long whatever happens; no write may end in it.
    EXPECT_FALSE(platform::SecretWrites::waitUntilWritten(40s)) << "a write was reported done while the service slept";
    EXPECT_EQ(KeychainHelper::load(kAccount), QStringLiteral("saved during the stall")) << "the pending save was forgotten";
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
  }
  platform::WriteBehind::flush();
  EXPECT_EQ(KeychainHelper::load(kAccount), QStringLiteral("saved during the stall"));
  EXPECT_EQ(KeychainHelper::load(kOtherAccount), std::nullopt) << "the removal was lost";
  EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
}

TEST_F(StalledSecretServiceTest, TheQuitTellsWritesSentFromRemovalsNeverSent) {
  // A save goes out at once; a removal sends its search first and its
  // deletion only once the search is answered, which a stopped service never does.
  KeychainHelper::save(kOtherAccount, QStringLiteral("other before"));
  platform::WriteBehind::flush();
  testsupport::SecretServiceCalls calls;
  ASSERT_TRUE(calls.isWatching());
  const testsupport::SessionLogCapture log;
  {
    testsupport::StoppedSecretService stopped;
    ASSERT_TRUE(stopped.isStopped());
    KeychainHelper::save(kAccount, QStringLiteral("sent, not answered"));
    KeychainHelper::remove(kOtherAccount);
    ASSERT_TRUE(testsupport::waitUntil([&] { return calls.saves() == 1; }, testsupport::kEventWait));
    const platform::SecretWrites::Unwritten left = platform::WriteBehind::finishBeforeQuit(300ms);
    EXPECT_EQ(left.sent, QStringList{QStringLiteral("rdp_password (com.brevandt.osku.rdp)")});
    EXPECT_EQ(left.unsent, QStringList{QStringLiteral("other (com.brevandt.osku.rdp)")});
    EXPECT_EQ(log.lines(),
              (QStringList{QStringLiteral("At quit the secret service had not confirmed these password writes; it may "
                                          "still make them when it answers: rdp_password (com.brevandt.osku.rdp)"),
                           QStringLiteral("At quit these password writes had not yet been sent to the secret service; "
                                          "it will not make them: other (com.brevandt.osku.rdp)")}));
  }
  platform::WriteBehind::flush();
  EXPECT_EQ(KeychainHelper::load(kAccount), QStringLiteral("sent, not answered"));
}

}  // namespace

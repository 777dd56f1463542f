// A secret service that goes away with a write unanswered: the write has
// ended, unmade, and says so in the log with the service's own error, never
// with the password. It ends this program's service, so it has one of its own.
#include "platform/secrets/SecretWrites.h"
#include "platform/threading/WriteBehind.h"
#include "session/keyring/KeychainHelper.h"
#include "support/EventWait.h"
#include "support/SecretService.h"
#include "support/SecretServiceCalls.h"
#include "support/TestEnvironment.h"
#include "support/launch/SessionLogCapture.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace std::chrono_literals;

namespace {

const bool kSecretService = testsupport::addSecretServiceEnvironment();

TEST(SecretServiceGone, AWriteItNeverAnsweredIsLoggedWithItsErrorAndEnds) {
  ASSERT_TRUE(testsupport::secretServiceRuns()) << testsupport::secretServiceFailure().toStdString();
  const QString account = QStringLiteral("rdp_password");
  const QString secret = QStringLiteral("never-in-the-log");
  KeychainHelper::save(account, QStringLiteral("stored before"));
  platform::WriteBehind::flush();

  testsupport::SecretServiceCalls calls;
  ASSERT_TRUE(calls.isWatching());
  const testsupport::SessionLogCapture log;
  testsupport::StoppedSecretService stopped;
  ASSERT_TRUE(stopped.isStopped());
  KeychainHelper::save(account, secret);
  ASSERT_TRUE(testsupport::waitUntil([&] { return calls.saves() == 1; }, testsupport::kEventWait));
  EXPECT_EQ(KeychainHelper::load(account), secret) << "answered from the save on its way";

  // The bus answers a call whose receiver went for it.
  ASSERT_EQ(::kill(static_cast<pid_t>(testsupport::secretServicePid()), SIGKILL), 0);
  stopped.resume();
  EXPECT_TRUE(platform::SecretWrites::waitUntilWritten(60s)) << "the write never ended";
  const QStringList lines = log.lines();
  ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
  EXPECT_TRUE(lines.front().startsWith(
      QStringLiteral("The secret service did not save the password of rdp_password (com.brevandt.osku.rdp): ")))
      << lines.front().toStdString();
  EXPECT_TRUE(lines.front().contains(QStringLiteral("org.freedesktop.DBus.Error.NoReply"))) << lines.front().toStdString();
  EXPECT_FALSE(lines.front().contains(secret));
}

}  // namespace

// A save the locked default collection turns down goes to libsecret's whole
// save, which asks the service to unlock the collection. Here no one can
// answer the unlock prompt, so the collection stays locked: the program has
// a secret service of its own.
#include "platform/threading/WriteBehind.h"
#include "session/keyring/KeychainHelper.h"
#include "support/EventWait.h"
#include "support/SecretService.h"
#include "support/SecretServiceCalls.h"
#include "support/TestEnvironment.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

const bool kSecretService = testsupport::addSecretServiceEnvironment();

const QString kAccount = QStringLiteral("rdp_password");

// Locks the default collection, as the service's Lock call does for a user
// who locks the keyring; it needs no prompt.
bool lockDefaultCollection() {
  QProcess gdbus;
  gdbus.start(QStringLiteral("gdbus"),
              {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
               QStringLiteral("org.freedesktop.secrets"), QStringLiteral("--object-path"),
               QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("--method"),
               QStringLiteral("org.freedesktop.Secret.Service.Lock"),
               QStringLiteral("['/org/freedesktop/secrets/aliases/default']")});
  return gdbus.waitForFinished(10000) && gdbus.exitStatus() == QProcess::NormalExit && gdbus.exitCode() == 0;
}

TEST(LockedKeyringTest, ASaveToALockedCollectionAsksForItsUnlock) {
  ASSERT_TRUE(testsupport::secretServiceRuns()) << testsupport::secretServiceFailure().toStdString();
  KeychainHelper::save(kAccount, QStringLiteral("stored before"));
  platform::WriteBehind::flush();
  ASSERT_TRUE(lockDefaultCollection());

  testsupport::SecretServiceCalls calls;
  ASSERT_TRUE(calls.isWatching());
  KeychainHelper::save(kAccount, QStringLiteral("saved while locked"));
  // Done once the unlock prompt has been dismissed, as no one can answer it here.
  platform::WriteBehind::flush();
  EXPECT_TRUE(testsupport::waitUntil([&] { return calls.unlocks() >= 1; }, testsupport::kEventWait))
      << "the save was dropped without asking for the unlock";
}

}  // namespace

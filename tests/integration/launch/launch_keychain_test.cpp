/*
 * Checks against a running secret service what launch() does with the stored password. Each case
 * plants the item "stale" just before launch() and compares the item afterwards: replaced by the
 * typed password when it is to be remembered, deleted when it is not, and left as it was when the
 * launch stops at an alert.
 */
#include "session/keyring/KeychainHelper.h"
#include "support/SecretService.h"
#include "support/launch/FakeFreeRDPRuntime.h"
#include "support/launch/SessionHarness.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// libsecret keeps its bus connection for the life of the process: one
// secret service serves the whole program.
const bool kSecretService = testsupport::addSecretServiceEnvironment();

const QString kAccount = QStringLiteral("rdp_password");

struct KeychainCase {
  const char* name;
  bool rememberPassword;
  bool reachesTheClient;  // false: the launch stops at an alert
  std::optional<QString> storedAfterLaunch;
};

class LaunchKeychainTest : public ::testing::TestWithParam<KeychainCase> {};

TEST_P(LaunchKeychainTest, LaunchSavesOrDeletesTheRememberedPasswordOnlyWhenItGoesAhead) {
  ASSERT_TRUE(testsupport::secretServiceRuns()) << testsupport::secretServiceFailure().toStdString();
  const KeychainCase& c = GetParam();
  testsupport::SessionHarness harness;
  harness.runtime.setAttempt(1, testsupport::FakeClientAttempt::exiting(0));
  RDPManager& manager = harness.manager();
  // Set before the inputs are filled, while the item is planted after both, so writes made as the
  // fields change cannot pass for the work of launch().
  manager.rememberPassword = c.rememberPassword;
  harness.fillValidInputs();
  // An empty custom address is enough to stop the launch at an alert.
  if (!c.reachesTheClient) manager.customIP = QString();
  // Whatever the field subscriptions wrote, launch() alone decides from here.
  KeychainHelper::save(kAccount, QStringLiteral("stale"));

  manager.launch();

  EXPECT_EQ(manager.showAlert(), !c.reachesTheClient);
  // Read without turning the event loop, so the item must be settled by the time launch() returns.
  EXPECT_EQ(KeychainHelper::load(kAccount), c.storedAfterLaunch);
  if (c.reachesTheClient) {
    EXPECT_TRUE(harness.waitForStatus(QStringLiteral("Session ended")));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LaunchKeychainTest,
    ::testing::Values(KeychainCase{"remembered_is_saved", true, true, testsupport::SessionHarness::kPassword},
                      KeychainCase{"not_remembered_is_deleted", false, true, std::nullopt},
                      KeychainCase{"alert_leaves_the_item_alone", false, false, QStringLiteral("stale")}),
    [](const ::testing::TestParamInfo<KeychainCase>& info) { return std::string(info.param.name); });

}  // namespace

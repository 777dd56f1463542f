/*
 * Saves, loads and removes passwords through KeychainHelper against a running secret service.
 * Items live in that service and not in the test object, so they outlast a test, and the fixture
 * clears the accounts in use before each one.
 */
#include "session/KeychainHelper.h"
#include "support/SecretService.h"

#include <gtest/gtest.h>

namespace {

// libsecret keeps its bus connection for the life of the process: one
// secret service serves the whole program.
const bool kSecretService = testsupport::addSecretServiceEnvironment();

class KeychainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An ASSERT, so that a missing service is reported with its reason and the test body is
    // skipped.
    ASSERT_TRUE(testsupport::secretServiceRuns()) << testsupport::secretServiceFailure().toStdString();
    KeychainHelper::remove(QStringLiteral("rdp_password"));
    KeychainHelper::remove(QStringLiteral("other"));
  }
};

TEST_F(KeychainTest, StoresReplacesLoadsAndDeletesOneItemPerAccount) {
  EXPECT_FALSE(KeychainHelper::load(QStringLiteral("rdp_password")).has_value());

  KeychainHelper::save(QStringLiteral("rdp_password"), QStringLiteral("first"));
  // A second account shows that replacing or removing one item leaves the other alone.
  KeychainHelper::save(QStringLiteral("other"), QStringLiteral("unrelated"));
  EXPECT_EQ(KeychainHelper::load(QStringLiteral("rdp_password")), QStringLiteral("first"));

  KeychainHelper::save(QStringLiteral("rdp_password"), QStringLiteral("sécond ✓"));
  EXPECT_EQ(KeychainHelper::load(QStringLiteral("rdp_password")), QStringLiteral("sécond ✓"));
  EXPECT_EQ(KeychainHelper::load(QStringLiteral("other")), QStringLiteral("unrelated"));

  KeychainHelper::remove(QStringLiteral("rdp_password"));
  EXPECT_FALSE(KeychainHelper::load(QStringLiteral("rdp_password")).has_value());
  EXPECT_EQ(KeychainHelper::load(QStringLiteral("other")), QStringLiteral("unrelated"));
}

TEST_F(KeychainTest, AnEmptyPasswordIsStoredAsAnItem) {
  // Must stay distinct from a missing item: load gives an empty string here, not nullopt.
  KeychainHelper::save(QStringLiteral("rdp_password"), QString());
  const auto loaded = KeychainHelper::load(QStringLiteral("rdp_password"));
  ASSERT_TRUE(loaded.has_value());
  EXPECT_TRUE(loaded->isEmpty());
}

TEST_F(KeychainTest, DeletingAMissingItemIsHarmless) {
  KeychainHelper::remove(QStringLiteral("never-stored"));
  EXPECT_FALSE(KeychainHelper::load(QStringLiteral("never-stored")).has_value());
}

}  // namespace

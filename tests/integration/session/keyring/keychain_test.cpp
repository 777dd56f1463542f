#include "session/keyring/KeychainHelper.h"
#include "support/SecretService.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <vector>

namespace {

// libsecret keeps its bus connection for the life of the process: one
// secret service serves the whole program.
const bool kSecretService = testsupport::addSecretServiceEnvironment();

class KeychainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::secretServiceRuns()) << testsupport::secretServiceFailure().toStdString();
    KeychainHelper::remove(QStringLiteral("rdp_password"));
    KeychainHelper::remove(QStringLiteral("other"));
  }
};

TEST_F(KeychainTest, StoresReplacesLoadsAndDeletesOneItemPerAccount) {
  EXPECT_FALSE(KeychainHelper::load(QStringLiteral("rdp_password")).has_value());

  KeychainHelper::save(QStringLiteral("rdp_password"), QStringLiteral("first"));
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
  KeychainHelper::save(QStringLiteral("rdp_password"), QString());
  const auto loaded = KeychainHelper::load(QStringLiteral("rdp_password"));
  ASSERT_TRUE(loaded.has_value());
  EXPECT_TRUE(loaded->isEmpty());
}

TEST_F(KeychainTest, DeletingAMissingItemIsHarmless) {
  KeychainHelper::remove(QStringLiteral("never-stored"));
  EXPECT_FALSE(KeychainHelper::load(QStringLiteral("never-stored")).has_value());
}

TEST_F(KeychainTest, WritesGivenInARowEndAsTheLastOneGiven) {
  // The calls return at once and the writes run later, one after the other.
  struct Case {
    const char* name;
    std::vector<std::optional<QString>> writes;  // nothing: a removal
  };
  const std::vector<Case> cases = {
      {"saved, removed", {QStringLiteral("a"), std::nullopt}},
      {"removed, saved", {std::nullopt, QStringLiteral("b")}},
      {"saved three times", {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}},
      {"saved, removed, saved, removed", {QStringLiteral("x"), std::nullopt, QStringLiteral("y"), std::nullopt}},
  };
  for (const Case& sequence : cases) {
    SCOPED_TRACE(sequence.name);
    for (const std::optional<QString>& write : sequence.writes) {
      if (write) {
        KeychainHelper::save(QStringLiteral("rdp_password"), *write);
      } else {
        KeychainHelper::remove(QStringLiteral("rdp_password"));
      }
    }
    EXPECT_EQ(KeychainHelper::load(QStringLiteral("rdp_password")), sequence.writes.back());
  }
}

TEST_F(KeychainTest, ASaveWhileTheServiceDoesNotAnswerHoldsUpNoCallerAndLandsOnceItDoes) {
  // A secret service that is busy (or waits for the user to unlock it) must
  // not freeze the window that saved the password.
  const qint64 service = testsupport::secretServicePid();
  ASSERT_GT(service, 0);
  struct Resume {
    qint64 pid;
    ~Resume() { ::kill(static_cast<pid_t>(pid), SIGCONT); }
  };
  ASSERT_EQ(::kill(static_cast<pid_t>(service), SIGSTOP), 0);
  {
    const Resume resume{service};
    KeychainHelper::save(QStringLiteral("rdp_password"), QStringLiteral("saved while it slept"));
    KeychainHelper::remove(QStringLiteral("other"));
    // Reaching this line with the service stopped is the point: nothing waited for it.
  }
  EXPECT_EQ(KeychainHelper::load(QStringLiteral("rdp_password")), QStringLiteral("saved while it slept"));
}

}  // namespace

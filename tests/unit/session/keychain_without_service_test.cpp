#include "session/KeychainHelper.h"

#include <gtest/gtest.h>

namespace {

// The test main leaves the process without a session bus.
TEST(KeychainWithoutServiceTest, EveryCallIsASilentNoOp) {
  KeychainHelper::save(QStringLiteral("rdp_password"), QStringLiteral("secret"));
  EXPECT_FALSE(KeychainHelper::load(QStringLiteral("rdp_password")).has_value());
  KeychainHelper::remove(QStringLiteral("rdp_password"));
  EXPECT_FALSE(KeychainHelper::load(QStringLiteral("rdp_password")).has_value());
}

}  // namespace

#include "session/keyring/KeychainHelper.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

// A machine without a session bus: no address at all (and none in the test's
// runtime folder). Nothing in this case connects to a bus, so nothing here
// can make libdbus start one; the address is back when the case ends.
TEST(KeychainWithoutServiceTest, EveryCallIsASilentNoOp) {
  testsupport::ScopedEnvironment environment;
  environment.set("DBUS_SESSION_BUS_ADDRESS", {});
  KeychainHelper::save(QStringLiteral("rdp_password"), QStringLiteral("secret"));
  EXPECT_FALSE(KeychainHelper::load(QStringLiteral("rdp_password")).has_value());
  KeychainHelper::remove(QStringLiteral("rdp_password"));
  EXPECT_FALSE(KeychainHelper::load(QStringLiteral("rdp_password")).has_value());
}

}  // namespace

// Looking users up in the account database.
#include "platform/system/UserAccount.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// The name has to match an account as a whole. One with a slash matches none, and one with a NUL
// inside must not be cut to "ro" at that point.
TEST(UserAccountTest, HomeFolderOfAUserComesFromTheAccountDatabase) {
  // Debian's base accounts.
  const std::pair<QString, std::optional<QString>> cases[] = {
      {QStringLiteral("root"), QStringLiteral("/root")},
      {QStringLiteral("daemon"), QStringLiteral("/usr/sbin")},
      {QStringLiteral("osku-no-such-user"), std::nullopt},
      {QString(), std::nullopt},
      {QStringLiteral("root/x"), std::nullopt},
      {QStringLiteral("ro") + QChar(u'\0') + QStringLiteral("ot"), std::nullopt},
  };
  for (const auto& [name, home] : cases) EXPECT_EQ(platform::homeFolderOf(name), home) << name.toStdString();
}

// This needs the user who runs the tests to have an entry in the account database.
TEST(UserAccountTest, LoginNameIsAKnownUser) {
  EXPECT_TRUE(platform::homeFolderOf(platform::loginName()).has_value());
}

}  // namespace

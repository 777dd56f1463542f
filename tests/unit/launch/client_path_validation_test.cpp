#include "session/manager/RDPManager.h"

#include "platform/system/HostFacts.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>


namespace {

// A home with an installed runtime and a host table rebased into scratch, so
// that every allowed folder is one the test owns.
class ClientPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::HostFacts::setActiveForTests(platform::HostFacts::linux().rebased(host.path()));
    installedBin = home.applicationSupport() + QStringLiteral("/Osku/runtime/bin");
    systemBin = host.path() + QStringLiteral("/usr/bin");
  }
  void TearDown() override { platform::HostFacts::resetActiveForTests(); }

  QString executable(const QString& path) {
    testsupport::writeFile(path, "#!/bin/sh\n", true);
    return path;
  }

  testsupport::IsolatedHome home;
  QTemporaryDir host;
  QString installedBin;
  QString systemBin;
};

TEST_F(ClientPathTest, ExecutablesInsideAnAllowedFolderPass) {
  const QString installed = executable(installedBin + QStringLiteral("/xfreerdp"));
  executable(systemBin + QStringLiteral("/xfreerdp"));
  executable(home.path() + QStringLiteral("/.osku-homebrew/bin/xfreerdp"));

  const QString accepted[] = {
      installed,
      QStringLiteral("  ") + installed + QStringLiteral(" \n"),  // surrounding white space is ignored
      installedBin + QStringLiteral("//./xfreerdp"),
      installedBin + QStringLiteral("/../bin/xfreerdp"),
      systemBin + QStringLiteral("/xfreerdp"),
      QStringLiteral("~/.osku-homebrew/bin/xfreerdp"),
  };
  for (const QString& path : accepted) EXPECT_TRUE(RDPManager::isValidFreeRDPPath(path)) << path.toStdString();
}

TEST_F(ClientPathTest, UnsafeMissingForeignOrNonExecutablePathsFail) {
  // Files that exist and are executable, but whose names carry shell metacharacters.
  const QString rejected[] = {
      executable(installedBin + QStringLiteral("/xfree$rdp")),
      executable(installedBin + QStringLiteral("/xfree\nrdp")),
      executable(installedBin + QStringLiteral("/xfree;rdp")),
      executable(installedBin + QStringLiteral("/xfree|rdp")),
      executable(installedBin + QStringLiteral("/xfree&rdp")),
      executable(installedBin + QStringLiteral("/xfree<rdp")),
      executable(installedBin + QStringLiteral("/xfree>rdp")),
      executable(installedBin + QStringLiteral("/xfree`rdp")),
      // Executable, but outside every allowed folder.
      executable(home.path() + QStringLiteral("/Downloads/xfreerdp")),
      executable(installedBin + QStringLiteral("x/xfreerdp")),  // a sibling whose name begins like bin
      installedBin + QStringLiteral("/../../../../../../../../../bin/sh"),
      // Not executable, or not there.
      installedBin + QStringLiteral("/missing"),
      QString(),
      QStringLiteral("   "),
  };
  for (const QString& path : rejected) EXPECT_FALSE(RDPManager::isValidFreeRDPPath(path)) << path.toStdString();

  testsupport::writeFile(installedBin + QStringLiteral("/plain"), "data", false);
  EXPECT_FALSE(RDPManager::isValidFreeRDPPath(installedBin + QStringLiteral("/plain")));

  const QString withNul = executable(installedBin + QStringLiteral("/xfreerdp")) + QChar(u'\0');
  EXPECT_FALSE(RDPManager::isValidFreeRDPPath(withNul));
}

// Debian's base accounts: daemon's home folder is /usr/sbin.
TEST_F(ClientPathTest, TildeWithAUserNameIsThatUsersHomeFolder) {
  platform::HostFacts facts = platform::HostFacts::linux().rebased(host.path());
  facts.allowedClientFolders << QStringLiteral("/usr/sbin/");
  platform::HostFacts::setActiveForTests(facts);
  executable(home.path() + QStringLiteral("/.osku-homebrew/bin/xfreerdp"));

  const std::pair<QString, bool> cases[] = {
      {QStringLiteral("~daemon/nologin"), true},
      {QStringLiteral("~daemon//./nologin"), true},
      {QStringLiteral("~/.osku-homebrew/bin/xfreerdp"), true},
      // Another user's home, not this one's.
      {QStringLiteral("~root/.osku-homebrew/bin/xfreerdp"), false},
      // An unknown user stays as typed: a relative path, refused.
      {QStringLiteral("~osku-no-such-user/.osku-homebrew/bin/xfreerdp"), false},
      {QStringLiteral("~daemon"), false},
  };
  for (const auto& [path, valid] : cases) EXPECT_EQ(RDPManager::isValidFreeRDPPath(path), valid) << path.toStdString();
}

}  // namespace

#include "session/RDPManager.h"

#include "platform/HostFacts.h"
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

}  // namespace

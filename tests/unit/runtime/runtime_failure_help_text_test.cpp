#include "runtime/InstallError.h"
#include "runtime/RuntimeSetupSteps.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class FailureHelpText : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString resources = apps() + QStringLiteral("/Osku.app/Contents/Resources");
    QDir().mkpath(resources);
    qputenv("OSKU_RESOURCES_DIR", resources.toUtf8());
  }
  void TearDown() override { qunsetenv("OSKU_RESOURCES_DIR"); }

  QString apps() const { return root_.path() + QStringLiteral("/apps"); }
  QString help() const {
    return QStringLiteral(
               "Osku keeps FreeRDP and the display server inside the app — nothing is installed with Homebrew or "
               "admin rights.\n\nIf you are building in Xcode, run once on your Mac:\n  bash \"") +
           apps() +
           QStringLiteral(
               "/Extras/bundle_runtime.sh\"\n"
               "  (creates OskuRuntime/ next to the Xcode project)\n\n"
               "Then: Product → Clean Build Folder, ⌘B, ⌘R.");
  }

 private:
  QTemporaryDir root_;
};

TEST_F(FailureHelpText, NamesTheFolderThatHoldsTheApplication) {
  EXPECT_EQ(OskuBundledRuntime::repoRootHint(), apps());
}

TEST_F(FailureHelpText, EmptyExtraStartsWithTheHelp) {
  EXPECT_EQ(OskuBundledRuntime::failureHelpText({}).toStdString(), help().toStdString());
}

TEST_F(FailureHelpText, ExtraTextComesFirst) {
  EXPECT_EQ(OskuBundledRuntime::failureHelpText(QStringLiteral("Something broke.")).toStdString(),
            (QStringLiteral("Something broke.\n\n") + help()).toStdString());
}

TEST(InstallErrorText, DescriptionsForTheUser) {
  using OskuBundledRuntime::InstallError;
  struct Case {
    InstallError error;
    QString description;
  };
  const Case cases[] = {
      {InstallError::copyFailed(QStringLiteral("disk full")), QStringLiteral("Could not prepare bundled tools: disk full")},
      {InstallError::missingBundledRuntime(), QStringLiteral("Bundled tools are not in this build.")},
      {InstallError::fileSystem(QStringLiteral("Could not copy “x”: No space left on device")),
       QStringLiteral("Could not copy “x”: No space left on device")},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error.description().toStdString(), c.description.toStdString());
}

}  // namespace

#include "runtime/RuntimeSetupSteps.h"

#include <gtest/gtest.h>

namespace {

const QString kHelp = QStringLiteral(
    "Osku keeps FreeRDP and the display server inside the app — nothing is installed with Homebrew or admin "
    "rights.\n\nIf you are building in Xcode, run once on your Mac:\n"
    "  bash \"/work/apps/Extras/bundle_runtime.sh\"\n"
    "  (creates OskuRuntime/ next to the Xcode project)\n\n"
    "Then: Product → Clean Build Folder, ⌘B, ⌘R.");

class FailureHelpText : public ::testing::Test {
 protected:
  void SetUp() override { qputenv("OSKU_RESOURCES_DIR", "/work/apps/Osku.app/Contents/Resources"); }
  void TearDown() override { qunsetenv("OSKU_RESOURCES_DIR"); }
};

TEST_F(FailureHelpText, NamesTheFolderThatHoldsTheApplication) {
  EXPECT_EQ(OskuBundledRuntime::repoRootHint().toStdString(), "/work/apps");
}

TEST_F(FailureHelpText, EmptyExtraStartsWithTheHelp) {
  EXPECT_EQ(OskuBundledRuntime::failureHelpText({}).toStdString(), kHelp.toStdString());
}

TEST_F(FailureHelpText, ExtraTextComesFirst) {
  EXPECT_EQ(OskuBundledRuntime::failureHelpText(QStringLiteral("Something broke.")).toStdString(),
            (QStringLiteral("Something broke.\n\n") + kHelp).toStdString());
}

}  // namespace

/*
 * Checks the help shown when the runtime can't be set up, and above all the folder named in its
 * command. The fixture builds a folder tree under a temporary root, then steers the lookup through
 * an environment variable for the resources and a deployment with a fallback folder. Each test
 * lays out its files first and asks for the hint or the text afterwards. The last test needs no
 * fixture and compares the descriptions of install errors.
 */
#include "platform/settings/Deployment.h"
#include "runtime/InstallError.h"
#include "runtime/RuntimeSetupSteps.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Lays out folders and files under a temporary root, and points the resources
// and the deployment's fallback folder where a case says.
class FailureHelpText : public ::testing::Test {
 protected:
  // The variable and the current deployment belong to the whole process, so they would otherwise
  // carry over into the next test.
  void TearDown() override {
    qunsetenv("OSKU_RESOURCES_DIR");
    platform::Deployment::reloadForTests();
  }

  QString at(const QString& relative) const { return root_.path() + QLatin1Char('/') + relative; }
  // A failed ASSERT returns only from the helper it stands in, so the test goes on after it with
  // the failure recorded.
  void makeFolder(const QString& relative) const { ASSERT_TRUE(QDir().mkpath(at(relative))); }
  void makeScript(const QString& folder) const {
    makeFolder(folder + QStringLiteral("/Extras"));
    QFile script(at(folder + QStringLiteral("/Extras/bundle_runtime.sh")));
    // Opening for writing creates the file, which stays empty: the lookup needs the script to be
    // there, not to run.
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  }
  void useResources(const QString& relative) const {
    makeFolder(relative);
    qputenv("OSKU_RESOURCES_DIR", at(relative).toUtf8());
  }
  void useFallback(const QString& folder) const {
    platform::Deployment deployment;
    deployment.setupFallbackFolder = folder;
    platform::Deployment::setCurrentForTests(deployment);
  }

  // Spells out the whole expected text. The folder is an absolute path without a closing slash,
  // since the text goes on with one.
  QString help(const QString& folder) const {
    return QStringLiteral(
               "Osku keeps FreeRDP and the display server inside the app — nothing is installed with Homebrew or "
               "admin rights.\n\nIf you are building in Xcode, run once on your Mac:\n  bash \"") +
           folder +
           QStringLiteral(
               "/Extras/bundle_runtime.sh\"\n"
               "  (creates OskuRuntime/ next to the Xcode project)\n\n"
               "Then: Product → Clean Build Folder, ⌘B, ⌘R.");
  }

 private:
  QTemporaryDir root_;
};

// The command must name a script that is there: the nearest folder above the
// resources that holds it, whatever the depth, else the deployment's fallback.
TEST_F(FailureHelpText, NamesTheNearestFolderThatHoldsTheScript) {
  struct Layout {
    const char* name;
    QString resources;
    QStringList scriptFolders;  // relative folders that hold Extras/bundle_runtime.sh
    QString expected;           // relative to the root, or the fallback when empty
  };
  const QString fallback = QStringLiteral("/opt/osku-tools");
  // In the bundle row the search climbs from apps/Osku.app/Contents/Resources past Contents and
  // Osku.app to apps. With two candidates, outer/inner is met before outer.
  const Layout layouts[] = {
      {"clone", QStringLiteral("home/u/src/osku/resources"), {QStringLiteral("home/u/src/osku")},
       QStringLiteral("home/u/src/osku")},
      {"installed without Extras", QStringLiteral("usr/local/share/osku"), {}, {}},
      {"bundle", QStringLiteral("apps/Osku.app/Contents/Resources"), {QStringLiteral("apps")}, QStringLiteral("apps")},
      {"nearest of two", QStringLiteral("outer/inner/app/resources"),
       {QStringLiteral("outer"), QStringLiteral("outer/inner")}, QStringLiteral("outer/inner")},
      {"Extras without the script", QStringLiteral("bare/app/resources"), {}, {}},
  };
  makeFolder(QStringLiteral("bare/Extras"));
  useFallback(fallback);
  // Files of earlier rows stay in the shared root, so each row has a top folder of its own; a
  // script left under home can't answer for usr.
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    for (const QString& folder : layout.scriptFolders) makeScript(folder);
    useResources(layout.resources);
    const QString expected = layout.expected.isEmpty() ? fallback : at(layout.expected);
    EXPECT_EQ(OskuBundledRuntime::repoRootHint().toStdString(), expected.toStdString());
  }
}

TEST_F(FailureHelpText, WithoutResourcesNamesTheFallbackFolder) {
  // Sets the variable directly, because useResources() would create the folder that has to be
  // missing here.
  qputenv("OSKU_RESOURCES_DIR", at(QStringLiteral("missing")).toUtf8());
  useFallback(QStringLiteral("/opt/osku-tools"));
  EXPECT_EQ(OskuBundledRuntime::repoRootHint().toStdString(), "/opt/osku-tools");
}

TEST_F(FailureHelpText, EmptyExtraStartsWithTheHelp) {
  makeScript(QStringLiteral("apps"));
  useResources(QStringLiteral("apps/Osku.app/Contents/Resources"));
  // With nothing to put first, the text must not open with the blank line that otherwise parts the
  // two.
  EXPECT_EQ(OskuBundledRuntime::failureHelpText({}).toStdString(), help(at(QStringLiteral("apps"))).toStdString());
}

TEST_F(FailureHelpText, ExtraTextComesFirst) {
  makeScript(QStringLiteral("apps"));
  useResources(QStringLiteral("apps/Osku.app/Contents/Resources"));
  EXPECT_EQ(OskuBundledRuntime::failureHelpText(QStringLiteral("Something broke.")).toStdString(),
            (QStringLiteral("Something broke.\n\n") + help(at(QStringLiteral("apps")))).toStdString());
}

TEST(InstallErrorText, DescriptionsForTheUser) {
  using OskuBundledRuntime::InstallError;
  struct Case {
    InstallError error;
    QString description;
  };
  // Only copyFailed puts words of its own before the detail; fileSystem passes its message on
  // unchanged.
  const Case cases[] = {
      {InstallError::copyFailed(QStringLiteral("disk full")), QStringLiteral("Could not prepare bundled tools: disk full")},
      {InstallError::missingBundledRuntime(), QStringLiteral("Bundled tools are not in this build.")},
      {InstallError::fileSystem(QStringLiteral("Could not copy “x”: No space left on device")),
       QStringLiteral("Could not copy “x”: No space left on device")},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error.description().toStdString(), c.description.toStdString());
}

}  // namespace

/*
 * Builds small folder trees and checks which X11 folder findX11Root picks from them. The table
 * covers what qualifies, what is passed over and which of several candidates wins; a separate test
 * covers a missing folder and symbolic links. Answers are compared as full paths below the
 * temporary folder.
 */
#include "runtime/X11RootFinder.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One tree and its answer. The files may be listed in any order: one case names "b" before "a" and
// still expects the tree under "a".
struct FinderCase {
  const char* name;
  std::vector<const char*> files;  // relative paths created (empty files)
  // Names the X11 folder itself, not the server inside it: "opt/X11/bin/Xquartz" gives "opt/X11".
  const char* expected;            // relative path of the answer, or nullptr
};

class FindX11Root : public ::testing::TestWithParam<FinderCase> {};

TEST_P(FindX11Root, TakesTheFirstServerTreeUnderAnOptFolder) {
  QTemporaryDir folder;
  for (const char* file : GetParam().files) testsupport::writeFile(folder.filePath(QLatin1String(file)), "x");
  const auto found = OskuBundledRuntime::findX11Root(folder.path());
  if (GetParam().expected == nullptr) {
    // On failure the message shows the path that was wrongly found; value_or keeps the expression
    // valid when there is none.
    EXPECT_FALSE(found.has_value()) << found.value_or(QString()).toStdString();
  } else {
    // Has to stop the test here, since dereferencing an empty optional on the next line would be
    // undefined.
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->toStdString(), folder.filePath(QLatin1String(GetParam().expected)).toStdString());
  }
}

// The presence of bin/Xquartz decides: a tree holding just bin/xhost is passed over and the search
// goes on to the next candidate.
INSTANTIATE_TEST_SUITE_P(
    Trees, FindX11Root,
    ::testing::Values(
        FinderCase{"PackagePayload", {"Payload/opt/X11/bin/Xquartz", "Payload/opt/X11/bin/xhost"}, "Payload/opt/X11"},
        // The exists test decides, not the executable test.
        FinderCase{"NonExecutableServerCounts", {"opt/X11/bin/Xquartz"}, "opt/X11"},
        FinderCase{"X11NotUnderOptIsSkipped", {"usr/X11/bin/Xquartz"}, nullptr},
        FinderCase{"HiddenFolderIsSkipped", {".hidden/opt/X11/bin/Xquartz"}, nullptr},
        FinderCase{"HiddenOptIsSkipped", {"pkg/.opt/X11/bin/Xquartz"}, nullptr},
        FinderCase{"TreeWithoutServerIsSkipped",
                   {"a/opt/X11/bin/xhost", "b/opt/X11/bin/Xquartz"},
                   "b/opt/X11"},
        FinderCase{"SkippedCandidatesDoNotHideALaterOne",
                   {".cache/opt/X11/bin/Xquartz", "lib/X11/bin/Xquartz", "z/opt/X11/bin/Xquartz"},
                   "z/opt/X11"},
        // Depth first, names in order: everything under "a" comes before "b".
        FinderCase{"FirstInEnumerationOrderWins",
                   {"b/opt/X11/bin/Xquartz", "a/deep/er/opt/X11/bin/Xquartz"},
                   "a/deep/er/opt/X11"},
        FinderCase{"EmptyFolder", {}, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FindX11RootEdges, MissingFolderAndLinkedTreesFindNothing) {
  EXPECT_FALSE(OskuBundledRuntime::findX11Root(QStringLiteral("/nonexistent/osku-folder")).has_value());

  // A package must not lead the search (or the copy) outside itself.
  QTemporaryDir outside;
  testsupport::writeFile(outside.filePath(QStringLiteral("opt/X11/bin/Xquartz")), "x");
  QTemporaryDir package;
  // The opt folder is a real one, so that the X11 entry inside it is the link being tested.
  QDir().mkpath(package.filePath(QStringLiteral("opt")));
  ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("opt/X11")), package.filePath(QStringLiteral("opt/X11"))));
  // The second link sits higher up: following it would reach a complete tree at elsewhere/opt/X11.
  // The target really holds a server file, so an empty answer shows that neither link was
  // followed.
  ASSERT_TRUE(QFile::link(outside.path(), package.filePath(QStringLiteral("elsewhere"))));
  EXPECT_FALSE(OskuBundledRuntime::findX11Root(package.path()).has_value());
}

}  // namespace

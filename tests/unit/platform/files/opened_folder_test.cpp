/*
 * Tests OpenedFolder, which holds on to a directory once opened and looks up, reads and removes
 * entries relative to it, not by path. A scratch tree supplies a folder to work in and another
 * called elsewhere, whose X10 must survive each test. One test covers what may be opened and which
 * entry names are accepted, the other what happens when the path is replaced after the open.
 */
#include "platform/files/OpenedFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using platform::EntryKind;
using platform::OpenedFolder;
using platform::Presence;

// ASSERT_TRUE needs a function returning void, and on failure it leaves this helper only; the
// calling test carries on.
void writeFile(const QString& path, const QByteArray& content) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(content);
}

class OpenedFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.isValid());
    ASSERT_TRUE(QDir().mkpath(path("folder")));
    ASSERT_TRUE(QDir().mkpath(path("elsewhere")));
    // The file that a followed link or an escaping name would reach. Its content differs from that
    // of folder/X10, so a read shows which of the two was opened.
    writeFile(path("elsewhere/X10"), "12345\n");
  }
  QString path(const char* relative) const { return scratch_.filePath(QLatin1String(relative)); }

  QTemporaryDir scratch_;
};

TEST_F(OpenedFolderTest, OnlyARealFolderOpensAndItsLinksAreNeverFollowed) {
  ASSERT_TRUE(QFile::link(path("elsewhere"), path("link")));
  writeFile(path("plain"), "");
  struct Case {
    const char* name;
    const char* path;
    Presence presence;
  };
  // Absent is kept for a path where nothing exists. A link or a plain file is there but is not an
  // acceptable folder, so its state is unknown.
  for (const Case& item : {Case{"a folder", "folder", Presence::present},
                           Case{"nothing", "missing", Presence::absent},
                           Case{"a link to a folder", "link", Presence::unknown},
                           Case{"a file", "plain", Presence::unknown}}) {
    SCOPED_TRACE(item.name);
    const OpenedFolder folder = OpenedFolder::open(path(item.path));
    EXPECT_EQ(folder.presence(), item.presence);
    // What is not a folder holds nothing to find, read or remove.
    if (item.presence != Presence::present) {
      // The answer for an entry follows that of its folder: nothing can be in a missing folder,
      // but for one that was refused no absence may be claimed.
      EXPECT_EQ(folder.entry(QStringLiteral("X10")).presence,
                item.presence == Presence::absent ? Presence::absent : Presence::unknown);
      EXPECT_FALSE(folder.readStart(QStringLiteral("X10"), 32).has_value());
      EXPECT_FALSE(folder.remove(QStringLiteral("X10")));
    }
  }
  EXPECT_TRUE(QFile::exists(path("elsewhere/X10")));

  const OpenedFolder folder = OpenedFolder::open(path("folder"));
  EXPECT_EQ(folder.status().kind, EntryKind::folder);
  EXPECT_EQ(folder.status().owner, platform::effectiveUserId());
  // An entry that is a link is the link itself, and is not read through.
  ASSERT_TRUE(QFile::link(path("elsewhere/X10"), path("folder/X10")));
  // The link's target is a readable file, so the failed read below comes from refusing the link
  // and not from a missing file.
  EXPECT_EQ(folder.entry(QStringLiteral("X10")).status.kind, EntryKind::link);
  EXPECT_FALSE(folder.readStart(QStringLiteral("X10"), 32).has_value());
  // Names that would leave the folder are refused.
  for (const QString& name : {QStringLiteral("../elsewhere/X10"), QStringLiteral(".."), QString()}) {
    EXPECT_EQ(folder.entry(name).presence, Presence::unknown) << name.toStdString();
    EXPECT_FALSE(folder.remove(name)) << name.toStdString();
  }
  EXPECT_TRUE(QFile::exists(path("elsewhere/X10")));
}

TEST_F(OpenedFolderTest, ALinkSwappedInAfterTheOpenRedirectsNothing) {
  writeFile(path("folder/X10"), "678\n");
  // The folder must be opened before the rename below: the object then stays with the directory
  // itself, which goes on existing under the name moved.
  const OpenedFolder folder = OpenedFolder::open(path("folder"));
  ASSERT_EQ(folder.presence(), Presence::present);
  // The folder's path now leads elsewhere, to a file of the same name.
  ASSERT_TRUE(QDir().rename(path("folder"), path("moved")));
  ASSERT_TRUE(QFile::link(path("elsewhere"), path("folder")));

  EXPECT_EQ(folder.readStart(QStringLiteral("X10"), 32), QByteArray("678\n"));
  // The second argument is a limit, not a required size: a longer file gives its first bytes, a
  // shorter one its whole content.
  EXPECT_EQ(folder.readStart(QStringLiteral("X10"), 2), QByteArray("67"));
  EXPECT_TRUE(folder.remove(QStringLiteral("X10")));
  // Looking in both places shows that the file went from the directory opened earlier and not from
  // the one its old path now names.
  EXPECT_FALSE(QFile::exists(path("moved/X10")));
  EXPECT_TRUE(QFile::exists(path("elsewhere/X10"))) << "the removal followed the swapped-in link";
  EXPECT_EQ(folder.entry(QStringLiteral("X10")).presence, Presence::absent);
}

}  // namespace

// The test peers' lock files are shared by every user's runs: whoever makes
// one leaves it open to all (mode 0666) whatever the umask, and a lock that
// cannot be taken ends the program with a message instead of a run without it.
#include "support/PeerLock.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;
const QString kResource = QStringLiteral("lock-test");

class PeerLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    // As /tmp is: everyone may make files, only their owner may remove them.
    ASSERT_TRUE(::chmod(QFile::encodeName(folder.path()).constData(), 01777) == 0);
    qputenv("OSKU_PEER_LOCK_DIR", QFile::encodeName(folder.path()));
  }
  void TearDown() override { qunsetenv("OSKU_PEER_LOCK_DIR"); }

  QString lockFile() const { return folder.path() + QStringLiteral("/osku-peer-") + kResource + QStringLiteral(".lock"); }
  mode_t lockFileMode() const {
    struct stat status {};
    if (::stat(QFile::encodeName(lockFile()).constData(), &status) != 0) return 0;
    return status.st_mode & 07777;
  }

  // In /tmp itself: the folder the test program is given is its own user's alone.
  QTemporaryDir folder{QStringLiteral("/tmp/osku-peer-lock-test-XXXXXX")};
};

// Takes the lock as the user nobody, in a child, and exits 0 with it.
void takeAsAnotherUser() {
  if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) std::_Exit(3);
  const testsupport::PeerLock lock(kResource);
  std::_Exit(0);
}

TEST_F(PeerLockTest, TheLockFileIsOpenToEveryUserWhateverTheUmask) {
  struct Case {
    const char* name;
    mode_t umask;
    int existingMode;  // -1: no file yet
  };
  for (const Case& setting : {Case{"umask 022, made here", 022, -1}, Case{"umask 077, made here", 077, -1},
                              Case{"umask 0, made here", 0, -1}, Case{"umask 022, ours from before at 0644", 022, 0644}}) {
    SCOPED_TRACE(setting.name);
    QFile::remove(lockFile());
    if (setting.existingMode >= 0) {
      QFile made(lockFile());
      ASSERT_TRUE(made.open(QIODevice::WriteOnly));
      made.close();
      ASSERT_EQ(::chmod(QFile::encodeName(lockFile()).constData(), static_cast<mode_t>(setting.existingMode)), 0);
    }
    const mode_t previous = ::umask(setting.umask);
    { const testsupport::PeerLock lock(kResource); }
    ::umask(previous);
    EXPECT_EQ(lockFileMode(), 0666u) << std::oct << lockFileMode();
  }
}

TEST_F(PeerLockTest, AnotherUserTakesALockThisUserMade) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  const mode_t previous = ::umask(022);
  { const testsupport::PeerLock lock(kResource); }
  ::umask(previous);
  EXPECT_EXIT(takeAsAnotherUser(), ::testing::ExitedWithCode(0), "");
}

TEST_F(PeerLockTest, ALockThatCannotBeTakenEndsTheProgramSayingWhy) {
  // A folder in the file's place cannot be opened by anyone.
  ASSERT_TRUE(QDir().mkpath(lockFile()));
  EXPECT_EXIT({ const testsupport::PeerLock lock(kResource); }, ::testing::ExitedWithCode(EXIT_FAILURE),
              "Cannot take the test peers' lock .*osku-peer-lock-test\\.lock \\(open: Is a directory\\)");
  ASSERT_TRUE(QDir(lockFile()).removeRecursively());

  // Another user's lock file that only its owner may write, as the runs
  // before the locks were opened to every user left them.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  QFile made(lockFile());
  ASSERT_TRUE(made.open(QIODevice::WriteOnly));
  made.close();
  ASSERT_EQ(::chmod(QFile::encodeName(lockFile()).constData(), 0644), 0);
  EXPECT_EXIT(takeAsAnotherUser(), ::testing::ExitedWithCode(EXIT_FAILURE),
              "Cannot take the test peers' lock .*osku-peer-lock-test\\.lock \\(open: Permission denied\\)");
}

}  // namespace

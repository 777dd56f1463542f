// Display 10 on a user's desktop: the runtime's display server makes display
// 10 the desktop's own X server (a link to its socket and its cookie), replaces
// a link of ours that leads nowhere or elsewhere, never uses an entry of
// another user, and lets no other local user in. A forwarded desktop display
// still gets a nested Xephyr.
#include "runtime/RuntimeSetup.h"
#include "runtime/RuntimeSetupSteps.h"

#include "platform/UserAccount.h"
#include "platform/UserDefaults.h"
#include "platform/XAuthority.h"
#include "support/CookieDesktop.h"
#include "support/PeerLock.h"
#include "support/ProgramRun.h"
#include "support/RuntimeSetupFixture.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace OskuBundledRuntime;
using testsupport::ProgramRun;
using testsupport::runProgram;

namespace {

const QString kDisplayTen = QStringLiteral("/tmp/.X11-unix/X10");

// The defaults describe a path with nothing at it. The target is filled in only for a link and
// stays empty for a socket or another file.
struct Entry {
  bool exists = false;
  bool isLink = false;
  uid_t owner = 0;
  QString target;
};

Entry entryAt(const QString& path) {
  struct stat status {};
  // lstat looks at the entry itself, not at what it leads to. A link whose target is gone
  // therefore still exists here, and the owner is the link's owner, not that of the desktop's
  // socket.
  if (::lstat(QFile::encodeName(path).constData(), &status) != 0) return {};
  Entry entry{true, S_ISLNK(status.st_mode), status.st_uid, {}};
  if (entry.isLink) entry.target = QFile::symLinkTarget(path);
  return entry;
}

QString processName(qint64 pid) {
  // The kernel ends the name with a newline, hence the trim. A process that has gone has no such
  // file and gives an empty string, which matches no server's name.
  QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
  return comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : QString();
}

// A listening socket file at path (as an X server leaves one), owned by whoever runs this.
bool makeSocketFile(const QString& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray native = QFile::encodeName(path);
  // The terminating zero is not copied; it comes from the zeroed structure, so the path must be
  // shorter than sun_path. "/tmp/.X11-unix/X10" takes 18 bytes.
  std::copy(native.begin(), native.end(), address.sun_path);
  // bind creates the file, and closing the descriptor does not remove it, so the entry stays at
  // the path after this function returns.
  const bool made = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return made;
}

// Empty on a machine without this account; the tests that need a second user then skip.
std::optional<uid_t> nobody() {
  const passwd* entry = ::getpwnam("nobody");
  if (!entry) return std::nullopt;
  return entry->pw_uid;
}

// The desktop, the bundled runtime and the lock are made once and shared by the tests, while
// display 10 is emptied before and after each of them. A test calls setUp() to run the product's
// setup and then looks at the entry in the socket folder, the cookie file and the server's
// process.
class DisplayTenOnTheDesktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The lock comes before anything touches display 10 and is released last in TearDownTestSuite,
    // so the whole suite runs under it.
    lock_ = std::make_unique<testsupport::PeerLock>(QStringLiteral("display-10"));
    desktop_ = std::make_unique<testsupport::CookieDesktop>();
    resources_ = std::make_unique<QTemporaryDir>();
    QProcess bundle;
    bundle.start(QStringLiteral("/bin/bash"), {QStringLiteral(OSKU_TEST_SOURCE_DIR "/Extras/bundle_runtime.sh"),
                                               resources_->filePath(QStringLiteral("OskuRuntime"))});
    // The outcome is only kept here; SetUp asserts it, so each test reports a failed bundling
    // itself. The exit code counts only if the script ended within the minute.
    bundled_ = bundle.waitForFinished(60000) && bundle.exitCode() == 0;
  }
  static void TearDownTestSuite() {
    // Display 10 is cleared while the desktop its link may lead to is still there and the lock is
    // still held.
    clearDisplayTen();
    desktop_.reset();
    resources_.reset();
    lock_.reset();
  }

  // Leaves display 10 empty: a link or a file we own goes; a server of ours is stopped.
  static void clearDisplayTen() {
    // The server is stopped before its entry is looked at, so a live server doesn't lose its
    // socket file. The recorded id may be that of a process that has already ended.
    if (const auto server = xServerProcessId()) testsupport::stopProcess(*server);
    // Removing a link leaves its target alone, so the desktop's own socket survives. An entry of
    // another user is left in place, and SetUp then skips the test.
    if (entryAt(kDisplayTen).exists && entryAt(kDisplayTen).owner == ::geteuid()) QFile::remove(kDisplayTen);
  }

  void SetUp() override {
    ASSERT_TRUE(desktop_->isRunning()) << "the desktop (Xvfb with a cookie, openbox) did not come up";
    ASSERT_TRUE(bundled_) << "Extras/bundle_runtime.sh failed";
    clearDisplayTen();
    if (entryAt(kDisplayTen).exists) GTEST_SKIP() << "display :10 is held by something outside this test";
    // Both values must be read before useHostDisplay overwrites them; TearDown puts them back.
    saved_ = {qgetenv("OSKU_HOST_DISPLAY"), qgetenv("OSKU_HOST_XAUTHORITY")};
    useHostDisplay(desktop_->displayName(), desktop_->authorityFile());
    qputenv("OSKU_RESOURCES_DIR", QFile::encodeName(resources_->path()));
  }

  void TearDown() override {
    clearDisplayTen();
    qunsetenv("OSKU_RESOURCES_DIR");
    qputenv("OSKU_HOST_DISPLAY", saved_.first);
    qputenv("OSKU_HOST_XAUTHORITY", saved_.second);
  }

  static void useHostDisplay(const QString& display, const QString& authority) {
    qputenv("OSKU_HOST_DISPLAY", display.toUtf8());
    qputenv("OSKU_HOST_XAUTHORITY", authority.toUtf8());
  }

  static std::optional<platform::XAuthorization> desktopCookie() {
    // The display name starts with a colon, which mid(1) drops: ":31" gives the number 31.
    return platform::localAuthorization(desktop_->authorityFile(), desktop_->displayName().mid(1).toInt());
  }

  // Display 10 is the desktop: a link of ours to its socket, its cookie in the runtime's file.
  void expectDisplayTenIsTheDesktop() {
    const Entry entry = entryAt(kDisplayTen);
    EXPECT_TRUE(entry.isLink);
    EXPECT_EQ(entry.owner, ::geteuid());
    EXPECT_EQ(entry.target, desktop_->socketPath());
    // Without this check two missing cookies would compare equal on the next line and the test
    // would pass with no cookie at all.
    ASSERT_TRUE(desktopCookie().has_value());
    EXPECT_EQ(platform::localAuthorization(xauthorityPath(), kBundledDisplayNumber), desktopCookie());
    // A client of display 10 with the runtime's environment talks to the desktop's
    // own server: it sees the desktop's window manager.
    EXPECT_TRUE(runProgram(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")},
                           runtimeEnvironment())
                    .succeeded());
  }

  void setUp() {
    const SetupResult result = performSetup();
    // The failure's text is read only when the assertion fails, which is when the result holds a
    // SetupFailure; reading it from a success would throw.
    ASSERT_TRUE(std::holds_alternative<SetupSuccess>(result)) << std::get<SetupFailure>(result).text.toStdString();
    ASSERT_EQ(std::get<SetupSuccess>(result).mode, Mode::bundled);
  }

  static inline std::unique_ptr<testsupport::PeerLock> lock_;
  static inline std::unique_ptr<testsupport::CookieDesktop> desktop_;
  static inline std::unique_ptr<QTemporaryDir> resources_;
  static inline bool bundled_ = false;
  testsupport::IsolatedHome home_;
  std::pair<QByteArray, QByteArray> saved_;
};

TEST_F(DisplayTenOnTheDesktop, SetupMakesDisplayTenTheDesktopsOwnServerWithNothingLeftRunning) {
  setUp();
  expectDisplayTenIsTheDesktop();
  // The display server only set things up; no process of it stays.
  const auto server = xServerProcessId();
  // The id stays recorded after the process has ended, so it can be used both to wait for that end
  // and to show later that no new server was started.
  ASSERT_TRUE(server.has_value());
  EXPECT_TRUE(testsupport::waitUntil([&] { return !testsupport::isProcessAlive(*server); }));
  // The runtime's cookie file is the user's alone.
  EXPECT_EQ(QFile::permissions(xauthorityPath()) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);

  // A later start finds display 10 served and starts nothing.
  EXPECT_TRUE(startXServer());
  // A newly started server would have a different id on record.
  EXPECT_EQ(xServerProcessId(), server);
  expectDisplayTenIsTheDesktop();
}

// Setup runs once so that the tools and the cookie file are in place. Each case then spoils one
// thing, the link's target or the cookie, and a plain start has to restore both.
TEST_F(DisplayTenOnTheDesktop, ALinkThatLeadsNowhereOrElsewhereIsReplacedAtTheNextStart) {
  setUp();
  testsupport::XvfbServer otherDisplay;
  ASSERT_TRUE(otherDisplay.isRunning());
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"target gone", [] { QFile::link(QStringLiteral("/tmp/.X11-unix/X31999"), kDisplayTen); }},
      {"another display",
       [&] { QFile::link(QStringLiteral("/tmp/.X11-unix/X") + otherDisplay.displayName().mid(1), kDisplayTen); }},
      {"the desktop with an old cookie",
       [] {
         // Here the link is already right and only the cookie is wrong: xauth overwrites the entry
         // for display 10 in the runtime's file. A start that compared nothing but the link's
         // target would leave clients with a cookie the desktop refuses.
         QFile::link(desktop_->socketPath(), kDisplayTen);
         QProcess xauth;
         xauth.start(QStringLiteral("xauth"), {QStringLiteral("-f"), xauthorityPath(), QStringLiteral("add"),
                                               QStringLiteral(":10"), QStringLiteral("."),
                                               QStringLiteral("00112233445566778899aabbccddeeff")});
         xauth.waitForFinished();
       }},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    // QFile::link does not replace an existing entry, so the link left by setup or by the previous
    // case has to go first.
    QFile::remove(kDisplayTen);
    item.arrange();
    // If the link could not be made, the start would run on an empty display 10 and the case would
    // prove nothing about replacing.
    ASSERT_TRUE(entryAt(kDisplayTen).isLink);
    EXPECT_TRUE(startXServer());
    expectDisplayTenIsTheDesktop();
  }
}

TEST_F(DisplayTenOnTheDesktop, AnEntryOfAnotherUserIsNeverUsedAndTheStartFails) {
  const std::optional<uid_t> other = nobody();
  if (!other || ::geteuid() != 0) GTEST_SKIP() << "needs root to give an entry to the user nobody";
  struct Case {
    const char* name;
    std::function<bool()> arrange;
  };
  const Case cases[] = {
      {"socket file", [] { return makeSocketFile(kDisplayTen); }},
      {"link to the desktop", [] { return QFile::link(desktop_->socketPath(), kDisplayTen); }},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    QFile::remove(kDisplayTen);
    ASSERT_TRUE(item.arrange());
    // lchown changes the link itself, where chown would give away the desktop's socket behind it.
    // A group of -1 leaves the group as it is.
    ASSERT_EQ(::lchown(QFile::encodeName(kDisplayTen).constData(), *other, static_cast<gid_t>(-1)), 0);
    // Taken after the change of owner and before setup, so the comparison below shows whether
    // setup or the later start touched the entry.
    const Entry before = entryAt(kDisplayTen);

    const SetupResult result = performSetup();
    ASSERT_TRUE(std::holds_alternative<SetupFailure>(result));
    EXPECT_TRUE(std::get<SetupFailure>(result).text.startsWith(
        QStringLiteral("Connection tools are installed, but the display did not start. Quit Osku completely, "
                       "reopen it, and run Setup again.")))
        << std::get<SetupFailure>(result).text.toStdString();
    EXPECT_FALSE(startXServer());
    // No fallback to another display server either, and the entry is left as it was.
    EXPECT_EQ(platform::UserDefaults::stringValue(QLatin1String(kRuntimeModeKey)), QStringLiteral("bundled"));
    const Entry after = entryAt(kDisplayTen);
    EXPECT_EQ(after.owner, *other);
    EXPECT_EQ(after.isLink, before.isLink);
    EXPECT_EQ(after.target, before.target);
    EXPECT_FALSE(platform::localAuthorization(xauthorityPath(), kBundledDisplayNumber).has_value())
        << "the desktop's cookie was not handed to a display of another user";
    // clearDisplayTen leaves entries of other users alone, so this one must be removed here or the
    // next test would find display 10 taken and skip.
    QFile::remove(kDisplayTen);
  }
}

TEST_F(DisplayTenOnTheDesktop, AnotherLocalUserCannotOpenDisplayTen) {
  if (!nobody() || ::geteuid() != 0) GTEST_SKIP() << "needs root to run a program as the user nobody";
  setUp();
  // The grants a session makes before its client starts.
  const std::optional<QString> xhost = resolvedXhostPath();
  ASSERT_TRUE(xhost.has_value());
  // One grant names the local host and the other this user's login. Neither names the user nobody,
  // who must stay shut out even after both are made.
  for (const QString& grant : {QStringLiteral("+localhost"), QStringLiteral("+SI:localuser:") + platform::loginName()}) {
    EXPECT_TRUE(runProgram(*xhost, {grant}, runtimeEnvironment()).succeeded()) << qPrintable(grant);
  }

  // setpriv changes the user and group, drops the extra groups and clears the inheritable
  // capabilities, so xprop runs with nobody's rights and can't read files as root would.
  const QStringList asNobody = {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                QStringLiteral("--clear-groups"), QStringLiteral("--inh-caps=-all"),
                                QStringLiteral("xprop"), QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")};
  struct Case {
    const char* name;
    QString authority;
  };
  const Case cases[] = {
      {"no cookie file", QStringLiteral("/nonexistent")},
      {"the runtime's cookie file, which is not theirs to read", xauthorityPath()},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    QProcessEnvironment environment = runtimeEnvironment();
    environment.insert(QStringLiteral("XAUTHORITY"), item.authority);
    environment.insert(QStringLiteral("HOME"), QStringLiteral("/nonexistent"));
    const ProgramRun refused = runProgram(QStringLiteral("setpriv"), asNobody, environment);
    EXPECT_FALSE(refused.succeeded());
    // The message is checked as well as the exit code, since a setpriv or xprop that could not run
    // at all would fail too and look like a refusal.
    EXPECT_TRUE(refused.errors.contains("unable to open display")) << refused.errors.toStdString();
  }
  // The same program as this user opens it: the refusal is about who asks.
  EXPECT_TRUE(runProgram(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")},
                         runtimeEnvironment())
                  .succeeded());
}

TEST_F(DisplayTenOnTheDesktop, AForwardedDesktopDisplayGetsANestedXephyr) {
  // A desktop reached over TCP, as ssh forwarding offers one.
  testsupport::XvfbServer forwarded({QStringLiteral("-listen"), QStringLiteral("tcp")});
  ASSERT_TRUE(forwarded.isRunning());
  // A host before the colon, as in "localhost:31", marks the display as one reached over the
  // network, although its server runs on this machine. The cookie file named here does not exist.
  useHostDisplay(QStringLiteral("localhost") + forwarded.displayName(), QStringLiteral("/nonexistent"));
  setUp();
  const Entry entry = entryAt(kDisplayTen);
  EXPECT_TRUE(entry.exists);
  // Xephyr serves display 10 itself, so the entry is its own socket and not a link to another
  // server's.
  EXPECT_FALSE(entry.isLink);
  const auto server = xServerProcessId();
  ASSERT_TRUE(server.has_value());
  // With a linked desktop the started process ends once the link is made; a nested server has to
  // stay, as it is the display.
  EXPECT_TRUE(testsupport::isProcessAlive(*server));
  EXPECT_EQ(processName(*server), QStringLiteral("Xephyr"));
}

}  // namespace

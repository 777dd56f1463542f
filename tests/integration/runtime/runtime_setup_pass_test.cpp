/*
 * Runs setup passes and display server starts in throwaway folders, with shell scripts and a fake
 * X server as the tools, and checks results, stored mode, processes and files left behind.
 * SetupPass covers copying, failed downloads, time-outs, the fallback to the desktop's display and
 * passes that overlap; DisplayTenHeld begins with a runtime already installed and covers who may
 * hold display 10. Time-outs, environment and files have to be set before performSetup() or
 * startXServer() is called. The fixture's start count tells a reused server from a newly started
 * one.
 */
#include "runtime/RuntimeSetup.h"
#include "runtime/RuntimeSetupSteps.h"
#include "runtime/ShellRunner.h"
#include "runtime/DisplayOwnership.h"

#include "platform/settings/Deployment.h"
#include "platform/files/FileTests.h"
#include "platform/system/HostFacts.h"
#include "platform/time/Timeouts.h"
#include "platform/settings/UserDefaults.h"
#include "support/RuntimeSetupFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QLocalServer>
#include <QProcess>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <barrier>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace OskuBundledRuntime;

namespace {

const QString kNoClient = QStringLiteral(
    "This build does not include connection tools yet. Rebuild the app after bundling (see below).");
const QString kNoDisplayServer = QStringLiteral("Could not install the display server inside Osku.");
const QString kDisplayDidNotStart = QStringLiteral(
    "Connection tools are installed, but the display did not start. Quit Osku completely, reopen it, and run Setup "
    "again.");

// An empty optional means that no mode was ever stored, which the tests keep apart from a stored
// "bundled".
std::optional<QString> storedMode() { return platform::UserDefaults::stringValue(QLatin1String(kRuntimeModeKey)); }

// Gives an empty string for a success, so it can be streamed into an assertion whatever the
// outcome was.
QString failureText(const SetupResult& result) {
  const auto* failure = std::get_if<SetupFailure>(&result);
  return failure ? failure->text : QString();
}

// The failure text is the extra text, the help, and the pass's own log
// (trimmed) under "Details:" when there is one.
void expectFailure(const SetupResult& result, const QString& extra, const std::optional<QString>& details) {
  // A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_TRUE(std::holds_alternative<SetupFailure>(result));
  const QString text = failureText(result);
  EXPECT_TRUE(text.startsWith(extra + QStringLiteral("\n\nOsku keeps FreeRDP"))) << text.toStdString();
  if (details) {
    // The text is anchored at both ends, and the help between them is checked only by its first
    // and last words. Since details must reach the very end, nothing may be logged after them.
    EXPECT_TRUE(text.endsWith(QStringLiteral("⌘R.\n\nDetails:\n") + *details)) << text.toStdString();
  } else {
    EXPECT_FALSE(text.contains(QStringLiteral("Details:"))) << text.toStdString();
  }
}

// lstat does not follow a link at the end of the path, but links in the folders before it are
// followed. Comparing the number before and after shows whether a file was removed or replaced,
// which its mere existence would not.
std::optional<ino_t> inodeOf(const QString& path) {
  struct stat status {};
  if (::lstat(QFile::encodeName(path).constData(), &status) != 0) return std::nullopt;
  return status.st_ino;
}

// Whether a process that has just been sent its end signal is gone within a moment.
bool endsSoon(qint64 processId) {
  return testsupport::waitUntil([&] { return !testsupport::isProcessAlive(processId); }, 2s);
}

// Hidden entries count as content. A folder that does not exist lists nothing and so counts as
// empty too.
bool isEmptyFolder(const QString& path) {
  return QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty();
}

class SetupPass : public ::testing::Test {
 protected:
  void TearDown() override {
    // The server outlives the call that started it and would keep display 10 for the next test.
    if (const auto server = xServerProcessId()) testsupport::stopProcess(*server);
    setShellProgramForTests({});
  }

  QString installed(const QString& relative) const { return fixture.installedRoot() + u'/' + relative; }
  // The script does nothing when run; it is there for checks on existence and the execute bit.
  void writeInstalled(const QString& relative, bool executable) const {
    testsupport::writeFile(installed(relative), "#!/bin/sh\n", executable);
  }
  void usePackageHost(const QString& host) {
    platform::Deployment deployment = platform::Deployment::current();
    deployment.packageDownloadHost = host;
    platform::Deployment::setCurrentForTests(deployment);
  }

  testsupport::RuntimeSetupFixture fixture;
};

TEST_F(SetupPass, ResourcesWithoutClientFailAtOnceWithoutDetails) {
  // Even a complete installed runtime does not help a build without tools.
  writeInstalled(QStringLiteral("bin/xfreerdp"), true);
  writeInstalled(QStringLiteral("opt/X11/bin/Xquartz"), true);
  // The file is present but lacks the execute bit, so a check for existence alone would let this
  // build through.
  testsupport::writeFile(fixture.resourceRuntime() + QStringLiteral("/bin/xfreerdp"), "not executable");

  // No details are expected, because the client is checked before the pass has logged anything.
  expectFailure(performSetup(), kNoClient, std::nullopt);
  EXPECT_FALSE(storedMode().has_value());
  EXPECT_EQ(fixture.displayServerStarts(), 0);
}

TEST_F(SetupPass, InstallWithoutAResourceClientTouchesNothing) {
  writeInstalled(QStringLiteral("bin/xfreerdp"), true);
  testsupport::writeFile(fixture.resourceRuntime() + QStringLiteral("/bin/xfreerdp"), "not executable");

  // Called directly, without a pass around it. An empty optional would mean success.
  const auto error = installFromBundle();
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->kind(), InstallError::Kind::missingBundledRuntime);
  EXPECT_EQ(error->description(), QStringLiteral("Bundled tools are not in this build."));
  // An install replaces what was there, so the bundled client must be checked before anything is
  // removed.
  EXPECT_TRUE(platform::isExecutable(installed(QStringLiteral("bin/xfreerdp")))) << "the installed runtime stays";
}

TEST_F(SetupPass, IncompleteInstalledX11FolderIsReportedAndLeftAlone) {
  fixture.addResourceClient();
  fixture.addResourceDisplayServer();
  // With the client installed, nothing is copied from the resources, although they hold a complete
  // server.
  writeInstalled(QStringLiteral("bin/xfreerdp"), true);
  // xhost alone makes opt/X11 exist without an Xquartz in it, which is the incomplete state.
  writeInstalled(QStringLiteral("opt/X11/bin/xhost"), true);

  expectFailure(performSetup(), kNoDisplayServer,
                QStringLiteral("Downloading display server (XQuartz) into Osku…\nX11 folder is incomplete."));
  EXPECT_FALSE(platform::exists(installed(QStringLiteral("opt/X11/bin/Xquartz"))));
  EXPECT_FALSE(storedMode().has_value());
}

TEST_F(SetupPass, CopyFailureReportsTheFileSystemError) {
  fixture.addResourceClient();
  // The installed root's parent is a file, so the copy cannot make its folder.
  testsupport::writeFile(QFileInfo(fixture.installedRoot()).path(), "in the way");

  const SetupResult result = performSetup();
  const QString text = failureText(result);
  // The wording comes from the file system and differs between hosts, so the test takes the first
  // paragraph as the expected text and then requires the same words at the end of the details.
  const QString description = text.section(QStringLiteral("\n\n"), 0, 0);
  EXPECT_FALSE(description.isEmpty());
  // If the description were left out, the first paragraph would be empty or the help itself; both
  // are ruled out before it is used as the expected value.
  EXPECT_FALSE(description.startsWith(QStringLiteral("Osku keeps")));
  expectFailure(result, description, description);
  EXPECT_FALSE(storedMode().has_value());
}

TEST_F(SetupPass, InstallsFromResourcesAndStartsTheDisplayServer) {
  fixture.addResourceClient();
  fixture.addResourceDisplayServer();
  // Written without the execute bit, as the mode check below needs a tool whose bit can only come
  // from the install.
  testsupport::writeFile(fixture.resourceRuntime() + QStringLiteral("/bin/xhost"), "#!/bin/sh\n");
  // Whatever was installed before goes when the client is missing.
  writeInstalled(QStringLiteral("leftover"), false);

  const SetupResult result = performSetup();
  ASSERT_TRUE(std::holds_alternative<SetupSuccess>(result)) << failureText(result).toStdString();
  EXPECT_EQ(std::get<SetupSuccess>(result).mode, Mode::bundled);
  EXPECT_EQ(storedMode(), QStringLiteral("bundled"));
  EXPECT_TRUE(platform::exists(fixture.socketPath(10)));
  EXPECT_EQ(fixture.displayServerStarts(), 1);
  EXPECT_FALSE(platform::exists(installed(QStringLiteral("leftover"))));
  EXPECT_TRUE(QFileInfo(installed(QStringLiteral("tmp/.X11-unix"))).isDir());
  for (const char* tool : {"bin/xfreerdp", "bin/xhost", "opt/X11/bin/Xquartz"}) {
    const auto mode = std::filesystem::status(QFile::encodeName(installed(QLatin1String(tool))).toStdString());
    // permissions() also carries the set-id and sticky bits, so equality with 0755 rules those out
    // as well.
    EXPECT_EQ(mode.permissions(), static_cast<std::filesystem::perms>(0755)) << tool;
  }

  // The next pass finds everything in place, and the socket stands for a running server.
  const SetupResult again = performSetup();
  ASSERT_TRUE(std::holds_alternative<SetupSuccess>(again));
  // The count is still 1, so the second pass reused the server.
  EXPECT_EQ(fixture.displayServerStarts(), 1);
}

TEST_F(SetupPass, DisplayServerThatDoesNotComeUpInTimeFailsAndGoesWithWhatItStarted) {
  platform::Timeouts::overrideForTests("setup.bundledDisplaySocket", 1s);
  fixture.addResourceClient();
  const QString child = fixture.scratch() + QStringLiteral("/child");
  // The script leaves a background child, writes down its process id and then turns into a sleep
  // through exec. Ending only the process that was started would leave the child running, so the
  // whole group it started has to go.
  testsupport::writeFile(fixture.resourceRuntime() + QStringLiteral("/opt/X11/bin/Xquartz"),
                         fixture.displayServerScript(QStringLiteral("sleep 120 & echo $! > '%1'; exec sleep 120").arg(child)),
                         true);

  expectFailure(performSetup(), kDisplayDidNotStart, QStringLiteral("Bundled display server did not start."));
  // The mode is stored before the server is waited for, so it stays even though the pass fails.
  EXPECT_EQ(storedMode(), QStringLiteral("bundled"));
  EXPECT_EQ(fixture.displayServerStarts(), 1);
  // A server that may still come up later would hold display 10 against every later start.
  EXPECT_EQ(xServerProcessId(), std::nullopt);
  EXPECT_TRUE(endsSoon(testsupport::readFile(child).trimmed().toLongLong())) << "what the server started is left running";
}

TEST_F(SetupPass, DisplayServerThatNeverComesUpFallsBackToTheDesktopsOwnDisplay) {
  // Exiting at once makes no socket, so the fallback comes only after this wait; it is cut to keep
  // the test short.
  platform::Timeouts::overrideForTests("setup.bundledDisplaySocket", 1s);
  fixture.addResourceClient();
  testsupport::writeFile(fixture.resourceRuntime() + QStringLiteral("/opt/X11/bin/Xquartz"),
                         fixture.displayServerScript(QStringLiteral("exit 1")), true);
  // This is what separates the fallback from the failure in the test before: a system server is
  // available here.
  fixture.addSystemDisplayServer();
  // A desktop reached over the network: display 10 would be the runtime's own server.
  testsupport::ScopedEnvironment environment;
  testsupport::useHostDisplay(environment, QStringLiteral("localhost:12.0"), QStringLiteral("/desktop/cookie"));

  const SetupResult result = performSetup();
  ASSERT_TRUE(std::holds_alternative<SetupSuccess>(result)) << failureText(result).toStdString();
  EXPECT_EQ(std::get<SetupSuccess>(result).mode, Mode::system);
  EXPECT_EQ(storedMode(), QStringLiteral("system"));
  // The system's display is the desktop's own, checked before it is used.
  EXPECT_EQ(fixture.systemDisplayChecks(), QStringList{QStringLiteral("DISPLAY=localhost:12.0 XAUTHORITY=/desktop/cookie")});
}

TEST_F(SetupPass, ShellThatCannotStartFailsTheDownload) {
  fixture.addResourceClient();
  // The path does not exist, so the first shell command of the download fails to start and reports
  // a process error instead of an exit status.
  setShellProgramForTests(QStringLiteral("/nonexistent/bash"));

  const SetupResult result = performSetup();
  EXPECT_TRUE(failureText(result).startsWith(kNoDisplayServer + QStringLiteral("\n\nOsku keeps FreeRDP")));
  const QString details = failureText(result).section(QStringLiteral("\n\nDetails:\n"), 1);
  EXPECT_TRUE(details.startsWith(
      QStringLiteral("Downloading display server (XQuartz) into Osku…\nDownloading XQuartz…\nProcess error: ")))
      << details.toStdString();
  // The command's output goes into the log as it is, the message right after it.
  EXPECT_TRUE(details.endsWith(QStringLiteral("Download failed."))) << details.toStdString();
  // The download folder is made before the command is tried, and it has to go even when no command
  // ever ran.
  EXPECT_TRUE(isEmptyFolder(fixture.temporaryFolder()));
  EXPECT_FALSE(storedMode().has_value());
}

TEST_F(SetupPass, DownloadPastItsTimeOutIsTerminated) {
  // A listener that never answers: the kernel accepts the connection and the
  // download then waits for a TLS reply that never comes.
  QTcpServer silent;
  // Port 0 lets the system pick a free port, so the host can be set only after listening.
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  usePackageHost(QStringLiteral("127.0.0.1:") + QString::number(silent.serverPort()));
  platform::Timeouts::overrideForTests("setup.download", 1s);
  fixture.addResourceClient();

  const SetupResult result = performSetup();
  const QString details = failureText(result).section(QStringLiteral("\n\nDetails:\n"), 1);
  EXPECT_TRUE(failureText(result).startsWith(kNoDisplayServer));
  // The time-out note closes the command's output without a line break, and the message is joined
  // straight on to it. The "1s" is the limit set above.
  EXPECT_TRUE(details.endsWith(QStringLiteral("\n(timed out after 1s)Download failed."))) << details.toStdString();
  EXPECT_TRUE(isEmptyFolder(fixture.temporaryFolder()));
}

class DisplayTenHeld : public SetupPass {
 protected:
  // Client and server are placed straight into the installed root, so startXServer() can be called
  // without a pass. The system server is there to make a fallback possible, which lets the tests
  // show that none is taken.
  void SetUp() override {
    writeInstalled(QStringLiteral("bin/xfreerdp"), true);
    testsupport::writeFile(installed(QStringLiteral("opt/X11/bin/Xquartz")),
                           fixture.displayServerScript(fixture.fakeServerCommand()), true);
    fixture.addSystemDisplayServer();
  }

  QString lockFile() const { return fixture.lockFolder() + QStringLiteral("/.X10-lock"); }
  // The name X servers write the lock under before they move it to lockFile().
  QString lockBeingTaken() const { return fixture.lockFolder() + QStringLiteral("/.tX10-lock"); }
};

TEST_F(DisplayTenHeld, LeftoversOfAnEndedServerOfOursAreClearedAndTheDisplayServedAfresh) {
  // A process id that is certainly gone: a child that has been reaped.
  QProcess ended;
  ended.start(QStringLiteral("sleep"), {QStringLiteral("60")});
  ASSERT_TRUE(ended.waitForStarted());
  const qint64 gone = ended.processId();
  // Killing and then waiting reaps the child; a process that was only killed would still exist as
  // a zombie under its id.
  ended.kill();
  ASSERT_TRUE(ended.waitForFinished());
  // An X lock file holds the process id padded to ten characters and a line break: process 4321
  // gives six spaces, "4321" and a newline, eleven bytes in total.
  const QByteArray goneLock = QByteArray::number(gone).rightJustified(10, ' ') + '\n';
  struct Case {
    const char* name;
    bool socketFile;
    bool lockFile;
    bool lockBeingTaken;
  };
  // The kinds of leftover appear alone and together, because a start that clears only one of them
  // would still be blocked by another.
  for (const Case& item : {Case{"socket file", true, false, false}, Case{"lock file", false, true, false},
                           Case{"both", true, true, false}, Case{"lock being taken", false, false, true},
                           Case{"all three", true, true, true}}) {
    SCOPED_TRACE(item.name);
    // The fixture counts over the whole test, so each case compares with the number at its own
    // beginning.
    const int startsBefore = fixture.displayServerStarts();
    if (item.socketFile) {
      // The socket file has no listener behind it, as after a server that was killed.
      ASSERT_TRUE(testsupport::makeSocketFile(fixture.socketPath(10)));
    }
    if (item.lockFile) testsupport::writeFile(lockFile(), goneLock);
    if (item.lockBeingTaken) testsupport::writeFile(lockBeingTaken(), goneLock);

    EXPECT_TRUE(startXServer());
    EXPECT_EQ(fixture.displayServerStarts(), startsBefore + 1);
    const auto server = xServerProcessId();
    ASSERT_TRUE(server.has_value());
    // A socket file alone could still be the leftover, so the test asks whether this very process
    // holds the display.
    EXPECT_TRUE(serverHoldsDisplay(kBundledDisplayNumber, *server));
    // A later start finds it running and starts nothing.
    EXPECT_TRUE(startXServer());
    EXPECT_EQ(fixture.displayServerStarts(), startsBefore + 1);
    // The next case has to begin without a running server, or its start would be reused and not
    // counted.
    testsupport::stopProcess(*server);
  }
}

TEST_F(DisplayTenHeld, ADisplayHeldByAnythingButAServerOfOursIsNeverUsed) {
  testsupport::ScopedEnvironment environment;
  // Gives the start a desktop display it could fall back to, so that not using it is a real
  // result.
  testsupport::useHostDisplay(environment, QStringLiteral("localhost:12.0"), QStringLiteral("/desktop/cookie"));
  // A live process that is no X server. Its id makes a lock file look current, unlike the reaped
  // child used for leftovers.
  QProcess other;
  other.start(QStringLiteral("sleep"), {QStringLiteral("60")});
  ASSERT_TRUE(other.waitForStarted());
  const QString socketFile = fixture.socketPath(10);
  struct Case {
    const char* name;
    // The returned object keeps the display held until the case ends. It is null where a file
    // alone does the holding.
    std::function<std::unique_ptr<QObject>()> hold;  // what holds display 10 while the case runs
  };
  const Case cases[] = {
      {"its abstract name, bound by another process",
       [&]() -> std::unique_ptr<QObject> {
         // The locks go into the scratch folder, so no lock file for display 10 appears where the
         // start looks for one.
         auto holder = std::make_unique<QProcess>();
         holder->start(QStringLiteral(OSKU_FAKE_X_SERVER),
                       {QStringLiteral(":10"), QStringLiteral("--sockets"), fixture.socketFolder(),
                        QStringLiteral("--locks"), fixture.scratch()});
         testsupport::waitUntil([&] { return QFileInfo::exists(socketFile); });
         // With the file gone, only the abstract socket name shows that the display is taken. The
         // wait before it makes sure that the server has bound its names.
         QFile::remove(socketFile);
         return holder;
       }},
      {"a running server of ours without the runtime's cookie",
       [&]() -> std::unique_ptr<QObject> {
         // Here the socket and the lock are in their usual places, and only the other -auth file
         // tells this server from one the runtime may use.
         auto holder = std::make_unique<QProcess>();
         holder->start(QStringLiteral(OSKU_FAKE_X_SERVER),
                       {QStringLiteral(":10"), QStringLiteral("-auth"), fixture.scratch() + QStringLiteral("/other"),
                        QStringLiteral("--sockets"), fixture.socketFolder(), QStringLiteral("--locks"),
                        fixture.lockFolder()});
         testsupport::waitUntil([&] { return QFileInfo::exists(socketFile); });
         return holder;
       }},
      {"a lock file naming a process that is no server",
       [&]() -> std::unique_ptr<QObject> {
         testsupport::writeFile(lockFile(), QByteArray::number(other.processId()).rightJustified(10, ' ') + '\n');
         return nullptr;
       }},
      {"a socket file something listens on",
       [&]() -> std::unique_ptr<QObject> {
         // A listener answers on the file, so it must not be cleared as a leftover although no
         // lock file goes with it.
         auto holder = std::make_unique<QLocalServer>();
         holder->listen(socketFile);
         return holder;
       }},
      {"the lock another process writes while it takes the display", [&]() -> std::unique_ptr<QObject> {
         // A server on its way to taking the display has only this file yet. Its writer is alive,
         // so removing it would break into another server's start.
         testsupport::writeFile(lockBeingTaken(), QByteArray::number(other.processId()).rightJustified(10, ' ') + '\n');
         return nullptr;
       }}};
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    // Lives to the end of the loop body, so the display stays held during the start and the
    // checks.
    const std::unique_ptr<QObject> holder = item.hold();
    const int startsBefore = fixture.displayServerStarts();

    EXPECT_FALSE(startXServer());
    // Nothing is started, and nothing falls back to another display.
    EXPECT_EQ(fixture.displayServerStarts(), startsBefore);
    // No mode had been stored in this test, so an empty value shows that the refused start wrote
    // none.
    EXPECT_EQ(storedMode(), std::nullopt);
    EXPECT_TRUE(fixture.systemDisplayChecks().isEmpty());
    // The cast gives null both for the listener and for cases without a holder, so only real
    // processes are ended here.
    if (auto* process = qobject_cast<QProcess*>(holder.get())) {
      process->terminate();
      process->waitForFinished();
    }
    // Removing a file that is not there simply returns false, so the same clean-up serves every
    // case.
    QFile::remove(lockFile());
    QFile::remove(lockBeingTaken());
    QFile::remove(socketFile);
  }
  other.kill();
  other.waitForFinished();
}

TEST_F(DisplayTenHeld, DisplayTenIsServedOnlyFromASocketFolderAnXServerWouldAccept) {
  testsupport::ScopedEnvironment environment;
  testsupport::useHostDisplay(environment, QStringLiteral("localhost:12.0"), QStringLiteral("/desktop/cookie"));
  const passwd* nobody = ::getpwnam("nobody");
  // Handing a folder to another user needs root, and the user nobody has to exist on the machine.
  const bool mayGiveAway = ::geteuid() == 0 && nobody != nullptr;
  const std::string folder = QFile::encodeName(fixture.socketFolder()).toStdString();
  // A folder elsewhere, holding what an ended server of the user's left at
  // display 10: anything that reaches it through the socket folder's path
  // would take it for a leftover.
  const QString elsewhere = fixture.scratch() + QStringLiteral("/elsewhere");
  const QString behind = elsewhere + QStringLiteral("/X10");
  // Replaces the socket folder with a link to the other folder. lchown changes the owner of the
  // link itself, so the folder behind it still belongs to the user, and only the link can give the
  // row away.
  const auto linkElsewhere = [&](bool givenAway) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory_symlink(QFile::encodeName(elsewhere).toStdString(), folder);
    return !givenAway || ::lchown(folder.c_str(), nobody->pw_uid, nobody->pw_gid) == 0;
  };
  // chmod sets the bits exactly, whatever umask the folder was made under.
  const auto setFolder = [&](mode_t mode, bool givenAway) {
    return ::chmod(folder.c_str(), mode) == 0 &&
           (!givenAway || ::chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid) == 0);
  };
  struct Case {
    const char* name;
    bool needsAnotherUser;
    std::function<bool()> make;
    bool served;  // whether display 10 is served from it
  };
  // A folder is accepted when it belongs to the user and others either cannot write to it or are
  // held back by the sticky bit. So 0755 and 01777 serve, while 0775 fails on the group's write
  // bit without the sticky bit, and 01777 fails when nobody owns it. A link is refused whoever
  // owns it.
  const Case cases[] = {
      {"another user's link to a folder of the user's", true, [&] { return linkElsewhere(true); }, false},
      {"the user's own link to a folder of the user's", false, [&] { return linkElsewhere(false); }, false},
      {"a folder everyone may write to, not sticky", false, [&] { return setFolder(0777, false); }, false},
      {"a folder the group may write to, not sticky", false, [&] { return setFolder(0775, false); }, false},
      {"another user's folder", true, [&] { return setFolder(0755, true); }, false},
      {"another user's sticky folder everyone may write to", true, [&] { return setFolder(01777, true); }, false},
      {"the user's sticky folder everyone may write to", false, [&] { return setFolder(01777, false); }, true},
      {"the user's folder no one else may write to", false, [&] { return setFolder(0755, false); }, true},
  };
  bool skipped = false;
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    // Only these rows are left out; the rest still run without root.
    if (item.needsAnotherUser && !mayGiveAway) {
      skipped = true;
      continue;
    }
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(testsupport::makeSocketFile(behind));
    // Taken before the folder is swapped, so a later comparison shows whether the start reached
    // through the link.
    const std::optional<ino_t> placedBehind = inodeOf(behind);
    ASSERT_TRUE(placedBehind.has_value());
    ASSERT_TRUE(item.make());
    const int startsBefore = fixture.displayServerStarts();

    EXPECT_EQ(startXServer(), item.served);
    if (item.served) {
      EXPECT_EQ(fixture.displayServerStarts(), startsBefore + 1);
    } else {
      // The display counts as taken: nothing is started or removed, and
      // nothing falls back to another display.
      EXPECT_EQ(fixture.displayServerStarts(), startsBefore);
      EXPECT_EQ(storedMode(), std::nullopt);
      EXPECT_TRUE(fixture.systemDisplayChecks().isEmpty());
      EXPECT_EQ(inodeOf(behind), placedBehind) << "the file behind the folder's path was removed or replaced";
    }
    // The server has to end before its socket folder is taken away below.
    if (const auto server = xServerProcessId()) testsupport::stopProcess(*server);
    // remove_all does not follow a link, so where the folder is one, only the link goes and the
    // folder behind it is removed separately.
    std::filesystem::remove_all(folder);
    std::filesystem::remove_all(QFile::encodeName(elsewhere).toStdString());
    ASSERT_TRUE(QDir().mkpath(fixture.socketFolder()));
  }
  // Comes last because GTEST_SKIP returns from the test; the rows that could run have been checked
  // by then.
  if (skipped) GTEST_SKIP() << "the rows of another user's folder need root and the user nobody";
}

// A server of ours that does not end up holding display 10, on a machine
// without a desktop display (where the system mode has nothing to draw on
// although Xephyr is installed): the start fails, the server goes with what
// it started and leaves nothing behind, the mode stays bundled, and the next
// start serves display 10.
TEST_F(DisplayTenHeld, AServerOfOursThatDoesNotHoldDisplayTenGoesAndTheNextStartServesIt) {
  testsupport::ScopedEnvironment environment;
  // Empty values mean no desktop display, so the installed system server has nothing to draw on
  // and no fallback is possible.
  testsupport::useHostDisplay(environment, {}, {});
  platform::Timeouts::overrideForTests("setup.bundledDisplaySocket", 1s);
  const QString child = fixture.scratch() + QStringLiteral("/child");
  const QString elsewhere = fixture.scratch() + QStringLiteral("/elsewhere");
  const QString startsChild = QStringLiteral("sleep 120 & echo $! > '%1'; ").arg(child);
  struct Case {
    const char* name;
    QString body;  // what the display server script runs
  };
  // The first script would serve the display only after 30 s, far beyond the 1 s limit. The second
  // swaps the socket folder for a link after the start has already looked at it, so its server
  // runs but makes its socket in the other folder.
  const Case cases[] = {
      {"slower to come up than the wait",
       startsChild + QStringLiteral("sleep 30; ") + fixture.fakeServerCommand()},
      {"its socket folder made a link just as it starts",
       startsChild + QStringLiteral("rm -rf '%1' && mkdir -p '%2' && ln -s '%2' '%1' && ")
                         .arg(fixture.socketFolder(), elsewhere) +
           fixture.fakeServerCommand()},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    testsupport::writeFile(installed(QStringLiteral("opt/X11/bin/Xquartz")), fixture.displayServerScript(item.body),
                           true);

    EXPECT_FALSE(startXServer());
    // The failed server is also forgotten, so a later start does not take it for a running one.
    EXPECT_EQ(xServerProcessId(), std::nullopt);
    EXPECT_TRUE(endsSoon(testsupport::readFile(child).trimmed().toLongLong())) << "what the server started is left running";
    // A lock left behind would stand in the way of the next start.
    EXPECT_FALSE(QFileInfo::exists(lockFile()));
    // An unset mode passes here as well; what is ruled out is a stored switch to system.
    EXPECT_NE(storedMode(), QStringLiteral("system"));
    EXPECT_TRUE(fixture.systemDisplayChecks().isEmpty());

    // Takes away the link of the second case along with the folder, so the retry finds a plain
    // folder again.
    std::filesystem::remove_all(QFile::encodeName(fixture.socketFolder()).toStdString());
    std::filesystem::remove_all(QFile::encodeName(elsewhere).toStdString());
    ASSERT_TRUE(QDir().mkpath(fixture.socketFolder()));
    testsupport::writeFile(installed(QStringLiteral("opt/X11/bin/Xquartz")),
                           fixture.displayServerScript(fixture.fakeServerCommand()), true);
    // Only the script and the folders were put right, so success also shows that the failed start
    // left no state that blocks this one.
    EXPECT_TRUE(startXServer());
    const auto server = xServerProcessId();
    ASSERT_TRUE(server.has_value());
    EXPECT_TRUE(serverHoldsDisplay(kBundledDisplayNumber, *server));
    testsupport::stopProcess(*server);
  }
}

TEST_F(DisplayTenHeld, ASystemModeStoredWithADesktopDisplayReadsAsBundledWithoutOne) {
  testsupport::ScopedEnvironment environment;
  // The stored value stays "system" for the whole test; only the desktop display around it
  // changes.
  platform::UserDefaults::setString(QLatin1String(kRuntimeModeKey), QStringLiteral("system"));
  testsupport::useHostDisplay(environment, {}, {});
  // The active mode is worked out from the stored value and the desktop display together, so
  // "system" counts only while there is a display to use.
  EXPECT_EQ(activeMode(), Mode::bundled);
  EXPECT_TRUE(startXServer());
  const auto server = xServerProcessId();
  ASSERT_TRUE(server.has_value());
  EXPECT_TRUE(serverHoldsDisplay(kBundledDisplayNumber, *server));
  EXPECT_TRUE(fixture.systemDisplayChecks().isEmpty());

  testsupport::useHostDisplay(environment, QStringLiteral("localhost:12.0"), QStringLiteral("/desktop/cookie"));
  // With the display back, the mode is system again, so the bundled start in between did not
  // overwrite the stored value.
  EXPECT_EQ(activeMode(), Mode::system);
}

TEST_F(SetupPass, MissingInstalledServerSwitchesToTheDesktopsOwnDisplay) {
  // Only the client is installed. With no opt/X11 there is no bundled server to try, and the
  // switch needs no time-out.
  writeInstalled(QStringLiteral("bin/xfreerdp"), true);
  fixture.addSystemDisplayServer();
  testsupport::ScopedEnvironment environment;
  // An unusual display number, so the check recorded below can only have got it from the
  // environment.
  testsupport::useHostDisplay(environment, QStringLiteral(":77"), QStringLiteral("/desktop/cookie"));

  EXPECT_TRUE(startXServer());
  EXPECT_EQ(storedMode(), QStringLiteral("system"));
  EXPECT_EQ(fixture.systemDisplayChecks(), QStringList{QStringLiteral("DISPLAY=:77 XAUTHORITY=/desktop/cookie")});

  // Without any desktop display there is nothing to use: never a guessed :0.
  testsupport::useHostDisplay(environment, {}, {});
  EXPECT_FALSE(startXServer());
  // Still the one check from the first start: the second gave up before trying any display.
  EXPECT_EQ(fixture.systemDisplayChecks().size(), 1);
}

TEST_F(SetupPass, SystemLauncherIsWaitedForBeforeTheSocketWait) {
  // Where the system server is started through a launcher (the macOS table),
  // the launcher runs to its end first: with no time left for polling, only a
  // launcher that was waited for has made the socket by the final test.
  platform::HostFacts::setActiveForTests(platform::HostFacts::macOS().rebased(fixture.hostRoot()));
  // At 0 ms the launcher's half second cannot be hidden by polling.
  platform::Timeouts::overrideForTests("setup.systemDisplaySocket", 0ms);
  // Storing the mode first sends the start straight to the system server, without trying a bundled
  // one.
  platform::UserDefaults::setString(QLatin1String(kRuntimeModeKey), QStringLiteral("system"));
  const QString launches = fixture.scratch() + QStringLiteral("/launcher-runs");
  // The script notes its arguments, waits half a second and only then makes the socket file of
  // display 0. A start that did not wait for it would look while the file is still missing.
  testsupport::writeFile(platform::HostFacts::active().systemDisplayServerProgram,
                         QStringLiteral("#!/bin/bash\necho \"$*\" >> '%1'\nsleep 0.5\ntouch '%2'\n")
                             .arg(launches, fixture.socketPath(0))
                             .toUtf8(),
                         true);

  EXPECT_TRUE(startXServer());
  QFile runs(launches);
  ASSERT_TRUE(runs.open(QIODevice::ReadOnly));
  // One line means that the launcher ran once, and "$*" joins its two arguments with a space.
  EXPECT_EQ(runs.readAll().toStdString(), "-a XQuartz\n");
  EXPECT_EQ(storedMode(), QStringLiteral("system"));
}

TEST_F(SetupPass, PassesStartedTogetherRunOneAfterTheOther) {
  fixture.addResourceClient();
  // A server that takes a while to create its socket: overlapping passes
  // would both find no socket and both start one.
  testsupport::writeFile(
      fixture.resourceRuntime() + QStringLiteral("/opt/X11/bin/Xquartz"),
      fixture.displayServerScript(QStringLiteral("sleep 0.5; ") + fixture.fakeServerCommand()), true);

  // Holds both threads until the second arrives, so that the passes really overlap and neither is
  // over before the other begins.
  std::barrier start(2);
  // Both results begin as failures, so a thread that never stored its own would be noticed.
  SetupResult first = SetupFailure{};
  SetupResult second = SetupFailure{};
  std::thread one([&] {
    start.arrive_and_wait();
    first = performSetup();
  });
  std::thread two([&] {
    start.arrive_and_wait();
    second = performSetup();
  });
  // The results are plain variables written by the threads, so both joins must come before they
  // are read.
  one.join();
  two.join();

  EXPECT_TRUE(std::holds_alternative<SetupSuccess>(first)) << failureText(first).toStdString();
  EXPECT_TRUE(std::holds_alternative<SetupSuccess>(second)) << failureText(second).toStdString();
  // With the passes in turn, the second finds the socket made by the first and starts nothing.
  // Overlapping ones would give 2.
  EXPECT_EQ(fixture.displayServerStarts(), 1);
}

}  // namespace

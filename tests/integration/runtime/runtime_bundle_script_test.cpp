/*
 * Runs the script that bundles the runtime as a separate bash process and checks the folder it
 * writes, its error output and the display server it puts there. Each test writes into a temporary
 * folder, so the output can be compared, rebuilt or found absent without touching an installed
 * runtime. What the script finds is steered through the environment passed to it: the full one for
 * a normal run, or a PATH without the client for the failing one. The last test also starts the
 * bundled server, on a display number it first has to reserve, and talks to it through the bundled
 * xhost.
 */
#include "platform/files/FileTests.h"
#include "support/PeerLock.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kScript = QStringLiteral(OSKU_TEST_SOURCE_DIR "/Extras/bundle_runtime.sh");

// The exit code starts at -1, so a script that did not finish in time can't be taken for one that
// succeeded.
struct ScriptRun {
  int exitCode = -1;
  QString errors;
};

ScriptRun runScript(const QString& output, const QProcessEnvironment& environment) {
  QProcess script;
  script.setProcessEnvironment(environment);
  script.start(QStringLiteral("/bin/bash"), {kScript, output});
  if (!script.waitForFinished(60000)) return {};
  return {script.exitCode(), QString::fromUtf8(script.readAllStandardError())};
}

// A file that can't be opened gives an empty array, the same as an empty file.
QByteArray contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(BundleRuntimeScript, CopiesTheMachinesToolsAndAddsADisplayServer) {
  QTemporaryDir folder;
  const QString out = folder.filePath(QStringLiteral("OskuRuntime"));
  const ScriptRun run = runScript(out, QProcessEnvironment::systemEnvironment());
  ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();

  EXPECT_EQ(contents(out + QStringLiteral("/bin/xfreerdp")), contents(QStringLiteral("/usr/bin/xfreerdp")));
  EXPECT_EQ(contents(out + QStringLiteral("/bin/xhost")), contents(QStringLiteral("/usr/bin/xhost")));
  EXPECT_EQ(contents(out + QStringLiteral("/opt/X11/bin/xhost")), contents(QStringLiteral("/usr/bin/xhost")));
  // The display server copies the desktop's cookie with it.
  EXPECT_EQ(contents(out + QStringLiteral("/opt/X11/bin/xauth")), contents(QStringLiteral("/usr/bin/xauth")));
  // The comparisons above look at bytes only, and two unreadable files would both be empty and
  // equal. This loop shows that the copies exist and can be run.
  for (const char* tool : {"bin/xfreerdp", "bin/xhost", "opt/X11/bin/xhost", "opt/X11/bin/xauth", "opt/X11/bin/Xquartz"}) {
    EXPECT_TRUE(platform::isExecutable(out + u'/' + QLatin1String(tool))) << tool;
  }
  // The server's file is a script, so its text shows both ways it can go: a server of its own with
  // Xvfb, or a nested one with Xephyr.
  const QByteArray server = contents(out + QStringLiteral("/opt/X11/bin/Xquartz"));
  EXPECT_TRUE(server.contains("exec Xvfb")) << server.toStdString();
  EXPECT_TRUE(server.contains("exec Xephyr")) << server.toStdString();

  // Running it again replaces the folder whole and leaves no staging folder behind.
  QFile::remove(out + QStringLiteral("/bin/xhost"));
  // xhost was deleted just before, so finding it again proves that the second run wrote the folder
  // anew.
  ASSERT_EQ(runScript(out, QProcessEnvironment::systemEnvironment()).exitCode, 0);
  EXPECT_TRUE(platform::isExecutable(out + QStringLiteral("/bin/xhost")));
  // Hidden entries are listed too, so a staging folder whose name starts with a dot would also be
  // noticed.
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{QStringLiteral("OskuRuntime")});
}

TEST(BundleRuntimeScript, MissingClientFailsClearlyAndWritesNothing) {
  // A PATH with the shell tools the script needs, but without xfreerdp.
  QTemporaryDir tools;
  // bash is not in the list because runScript starts it by its full path. xhost is there so that
  // xfreerdp is the client the script misses.
  for (const char* tool : {"dirname", "mkdir", "mktemp", "cp", "cat", "chmod", "rm", "mv", "xhost"}) {
    const QString target = QStringLiteral("/usr/bin/") + QLatin1String(tool);
    // Some systems keep these tools in /bin only, so that folder is used when /usr/bin has no such
    // file.
    const QString source = platform::exists(target) ? target : QStringLiteral("/bin/") + QLatin1String(tool);
    ASSERT_TRUE(QFile::link(source, tools.filePath(QLatin1String(tool)))) << tool;
  }
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // The PATH is replaced, not extended; an installed xfreerdp would otherwise still be found.
  environment.insert(QStringLiteral("PATH"), tools.path());

  QTemporaryDir folder;
  const QString out = folder.filePath(QStringLiteral("OskuRuntime"));
  const ScriptRun run = runScript(out, environment);
  EXPECT_NE(run.exitCode, 0);
  EXPECT_TRUE(run.errors.contains(QStringLiteral("xfreerdp (the FreeRDP X11 client) is not installed")))
      << run.errors.toStdString();
  EXPECT_FALSE(platform::exists(out));
}

// Without a desktop the display server is one of its own, with a cookie of
// its own. The session's grants are set by xhost, which then leaves; the
// server keeps them for the client that connects next instead of resetting
// itself and dropping them.
TEST(BundleRuntimeScript, AServerOfItsOwnKeepsTheGrantsAfterXhostLeaves) {
  QTemporaryDir folder;
  const QString out = folder.filePath(QStringLiteral("OskuRuntime"));
  ASSERT_EQ(runScript(out, QProcessEnvironment::systemEnvironment()).exitCode, 0);

  // A display number of its own, away from the runtime's 10.
  std::unique_ptr<testsupport::PeerLock> lock;
  int number = 90;
  // Either file counts as taken: the socket or the lock file that an X server leaves for its
  // number.
  const auto inUse = [](int n) {
    return QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n));
  };
  // The step runs once more after a number is locked, before the condition ends the loop. If 93 is
  // free, the loop leaves with 94, and the --number below brings it back to 93.
  for (; number < 100 && !lock; ++number) {
    if (inUse(number)) continue;
    lock = std::make_unique<testsupport::PeerLock>(QStringLiteral("display-%1").arg(number));
    // Checked again under the lock, as another program may have taken the number between the first
    // look and the locking. The lock is then given up and the next number is tried.
    if (inUse(number)) lock.reset();
  }
  ASSERT_TRUE(lock) << "no free display from :90 to :99";
  const QString display = QStringLiteral(":%1").arg(--number);

  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // With neither variable set the server's script sees no desktop and starts a server of its own.
  // DISPLAY is set again further down for the clients, after the server has received its copy of
  // the environment.
  environment.remove(QStringLiteral("OSKU_HOST_DISPLAY"));
  environment.remove(QStringLiteral("DISPLAY"));
  const QString cookieFile = folder.filePath(QStringLiteral("Xauthority"));
  environment.insert(QStringLiteral("XAUTHORITY"), cookieFile);
  QProcess server;
  server.setProcessEnvironment(environment);
  server.setStandardOutputFile(QProcess::nullDevice());
  server.setStandardErrorFile(QProcess::nullDevice());
  server.start(out + QStringLiteral("/opt/X11/bin/Xquartz"), {display});
  ASSERT_TRUE(server.waitForStarted());
  lock->recordServer(server.processId());
  // waitForStarted only tells that the process runs; clients can't connect before the socket
  // exists.
  ASSERT_TRUE(testsupport::waitUntil([&] { return QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)); }));

  environment.insert(QStringLiteral("DISPLAY"), display);
  // Gives xhost's output, or an empty string if it failed. Called without arguments xhost lists
  // who has access, so an empty answer means that the server did not let it in.
  const auto xhostWith = [&](const QStringList& arguments, const QString& authority) {
    QProcessEnvironment toolEnvironment = environment;
    toolEnvironment.insert(QStringLiteral("XAUTHORITY"), authority);
    QProcess tool;
    tool.setProcessEnvironment(toolEnvironment);
    tool.start(out + QStringLiteral("/opt/X11/bin/xhost"), arguments);
    tool.waitForFinished(30000);
    return tool.exitCode() == 0 ? QString::fromUtf8(tool.readAllStandardOutput()) : QString();
  };
  // The server admits only holders of the fresh cookie it was given, kept
  // in a file that is its user's alone.
  EXPECT_EQ(QFile::permissions(cookieFile) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
  EXPECT_TRUE(xhostWith({}, QStringLiteral("/nonexistent")).isEmpty()) << "a client without the cookie got in";
  const auto xhost = [&](const QStringList& arguments) { return xhostWith(arguments, cookieFile); };
  // Each call is an xhost process of its own that has ended when the call returns, so the listing
  // on the next line comes from a new connection made after the granting one closed.
  xhost({QStringLiteral("+SI:localuser:nobody")});
  EXPECT_TRUE(xhost({}).contains(QStringLiteral("SI:localuser:nobody")));

  // The script starts Xvfb with exec, so the server has the script's process id and receives the
  // signal itself. Asked to end this way, an X server can remove its socket and lock file.
  server.terminate();
  server.waitForFinished(5000);
}

}  // namespace

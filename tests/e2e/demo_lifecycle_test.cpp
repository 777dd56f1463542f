// The demo's whole deployment comes up, runs an application, and everything
// it started stops again: when the application quits, on Ctrl+C while it
// runs, and on Ctrl+C half-way through the start.
#include "support/TestEnvironment.h"
#include "support/demo/DemoProcess.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using namespace std::chrono_literals;

// Stands in for Osku: it starts a process of its own that detaches (as Osku's
// display server does), then quits after a moment or keeps running.
QString standIn(const QTemporaryDir& folder, bool keepsRunning) {
  const QString path = folder.filePath(keepsRunning ? QStringLiteral("stays.sh") : QStringLiteral("quits.sh"));
  // setsid gives the sleeper a session of its own, so a signal to the script's process group
  // misses it, and the redirections keep it from holding the script's output open. Its 300 s
  // outlast the 180 s and 120 s waits for exit, so a demo that failed to stop it would be caught.
  // In the lasting variant exec puts the second sleep in the shell's place, under the same pid.
  testsupport::writeFile(path,
                         QByteArrayLiteral("#!/bin/sh\n"
                                           "setsid sleep 300 </dev/null >/dev/null 2>&1 &\n"
                                           "echo \"stand-in running with $OSKU_DEPLOYMENT\"\n") +
                             (keepsRunning ? QByteArrayLiteral("exec sleep 300\n") : QByteArrayLiteral("sleep 1\n")),
                         true);
  return path;
}

// The locks are held across the whole suite, while the script folder is new for each case.
class DemoLifecycleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { locks = std::make_unique<testsupport::DemoResourceLocks>(); }
  static void TearDownTestSuite() { locks.reset(); }

  // Call this only after waitForExit has succeeded, since a demo still stopping has processes and
  // files to show. The lists are joined to text so that a failure prints the names of what was
  // left.
  static void expectNothingLeft(const testsupport::DemoProcess& demo) {
    EXPECT_EQ(demo.leftoverProcesses().join(u'|').toStdString(), "");
    EXPECT_EQ(demo.leftoverFiles().join(u'|').toStdString(), "");
    EXPECT_EQ(testsupport::portsAnswering({6446, 8443, 4300}), QList<quint16>{});
  }

  // Static because googletest builds a new fixture object for each case, and the suite-level
  // functions run without one.
  static inline std::unique_ptr<testsupport::DemoResourceLocks> locks;
  QTemporaryDir folder;
};

// The second run needs the same ports as the first, so it also fails if the first run kept one of
// them.
TEST_F(DemoLifecycleTest, EveryPeerComesUpAndEverythingStopsWhenTheApplicationQuitsTwiceInARow) {
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    testsupport::DemoProcess demo({QStringLiteral("--signed-out"), QStringLiteral("--osku"), standIn(folder, false)});
    ASSERT_TRUE(demo.started());
    // ASSERT leaves the test here on a timeout, so the exit code below is read only from a demo
    // that has ended.
    ASSERT_TRUE(demo.waitForExit(180s)) << demo.output().toStdString();
    EXPECT_EQ(demo.exitCode(), 0) << demo.output().toStdString();

    // These are prefixes, because the path, display number and pid that follow differ from run to
    // run.
    const QStringList expected{
        QStringLiteral("demo: database ready on 127.0.0.1:6446"),
        QStringLiteral("demo: web services ready on 127.0.0.1:8443"),
        QStringLiteral("demo: remote desktop ready on 127.0.0.1:4300"),
        QStringLiteral("demo: private keyring ready"),
        QStringLiteral("demo: deployment written to "),
        QStringLiteral("demo: no display: Osku runs on the private display :"),
        QStringLiteral("demo: Osku started (pid "),
        QStringLiteral("osku: stand-in running with "),
        QStringLiteral("demo: Osku ended (exit code 0)"),
        QStringLiteral("demo: demo stopped"),
    };
    // Index of the next line to find. Other lines may stand between the expected ones, but order
    // counts: if the keyring line came before the remote desktop line, it would be passed over
    // while next is 2, and next would then stop at 3 and name the keyring as missing.
    qsizetype next = 0;
    for (const QString& line : demo.lines()) {
      if (next < expected.size() && line.startsWith(expected[next])) ++next;
    }
    EXPECT_EQ(next, expected.size()) << "missing or out of order: " << expected.value(next).toStdString() << "\n"
                                     << demo.output().toStdString();
    expectNothingLeft(demo);
  }
}

TEST_F(DemoLifecycleTest, CtrlCWhileTheApplicationRunsStopsEverything) {
  testsupport::DemoProcess demo({QStringLiteral("--signed-out"), QStringLiteral("--osku"), standIn(folder, true)});
  ASSERT_TRUE(demo.started());
  // The script starts its detached sleeper before it prints this line, so the signal comes when
  // there is already a detached process to clean up.
  ASSERT_TRUE(demo.waitForLine(QStringLiteral("osku: stand-in running"), 180s)) << demo.output().toStdString();
  demo.signal(SIGINT);
  ASSERT_TRUE(demo.waitForExit(120s)) << demo.output().toStdString();
  // 130 is the shell's convention for an end by Ctrl+C: 128 plus SIGINT's number, 2.
  EXPECT_EQ(demo.exitCode(), 130);
  EXPECT_TRUE(demo.lines().contains(QStringLiteral("demo: demo stopped"))) << demo.output().toStdString();
  expectNothingLeft(demo);
}

TEST_F(DemoLifecycleTest, CtrlCHalfWayThroughTheStartStopsWhatHasStarted) {
  testsupport::DemoProcess demo({QStringLiteral("--signed-out"), QStringLiteral("--osku"), standIn(folder, true)});
  ASSERT_TRUE(demo.started());
  // The database is the first peer to report ready, so the signal lands while the later ones are
  // still to come.
  ASSERT_TRUE(demo.waitForLine(QStringLiteral("demo: database ready"), 180s)) << demo.output().toStdString();
  demo.signal(SIGINT);
  ASSERT_TRUE(demo.waitForExit(120s)) << demo.output().toStdString();
  EXPECT_EQ(demo.exitCode(), 130);
  EXPECT_TRUE(demo.lines().filter(QStringLiteral("Osku started")).isEmpty()) << demo.output().toStdString();
  EXPECT_TRUE(demo.lines().contains(QStringLiteral("demo: stopped before the deployment was complete")))
      << demo.output().toStdString();
  expectNothingLeft(demo);
}

// A peer that cannot start ends the demo with one line that names it and
// carries the peer's own last words, and whatever had started by then stops
// and leaves nothing behind: the tool is replaced by one that fails at once.
TEST_F(DemoLifecycleTest, APeerThatCannotStartIsNamedWithItsOwnWordsAndNothingIsLeft) {
  // tool is the program file to replace; line is the fixed part of the expected report, cut off
  // before the display number or the tool's own words.
  struct Case {
    const char* tool;
    const char* line;
  };
  for (const Case& broken : {
           Case{"Xvfb", "demo: the remote desktop (Xvfb, freerdp-shadow-cli) did not start on 127.0.0.1:4300: "
                        "freerdp-shadow-cli has no desktop: Xvfb did not take clients on :"},
           Case{"freerdp-shadow-cli", "demo: the remote desktop (Xvfb, freerdp-shadow-cli) did not start on "
                                      "127.0.0.1:4300: freerdp-shadow-cli did not come up on 127.0.0.1:4300: "},
           Case{"gnome-keyring-daemon", "demo: the private keyring (dbus-daemon, gnome-keyring-daemon) did not "
                                        "start: gnome-keyring-daemon did not start: "},
       }) {
    SCOPED_TRACE(broken.tool);
    // One folder per tool, so the broken Xvfb is not on the PATH of the next case.
    const QString tools = folder.filePath(QStringLiteral("broken-") + QLatin1String(broken.tool));
    testsupport::writeFile(tools + u'/' + QLatin1String(broken.tool),
                           QByteArrayLiteral("#!/bin/sh\necho \"$0: this tool is broken on purpose\" >&2\nexit 1\n"),
                           true);
    QProcessEnvironment path;
    // The broken tool's folder comes first and hides the real program; the rest of PATH still
    // supplies the others.
    path.insert(QStringLiteral("PATH"), tools + u':' + qEnvironmentVariable("PATH"));
    testsupport::DemoProcess demo({QStringLiteral("--signed-out"), QStringLiteral("--osku"), standIn(folder, false)},
                                  path);
    ASSERT_TRUE(demo.started());
    ASSERT_TRUE(demo.waitForExit(180s)) << demo.output().toStdString();
    EXPECT_EQ(demo.exitCode(), 1) << demo.output().toStdString();
    const QStringList reported = demo.lines().filter(QLatin1String(broken.line));
    // Must be an ASSERT, because front() below needs a non-empty list.
    ASSERT_EQ(reported.size(), 1) << demo.output().toStdString();
    EXPECT_TRUE(reported.front().endsWith(QStringLiteral("this tool is broken on purpose"))) << reported.front().toStdString();
    EXPECT_TRUE(demo.lines().filter(QStringLiteral("Osku started")).isEmpty()) << demo.output().toStdString();
    expectNothingLeft(demo);
  }
}

}  // namespace

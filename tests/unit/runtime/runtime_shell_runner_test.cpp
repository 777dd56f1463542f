/*
 * Runs real shell commands through runShell and checks the success flag and the captured text that
 * come back. A table of cases covers commands that end by themselves; separate tests cover a
 * time-out, a shell that cannot start, a stop from another thread, and the sudden death of the
 * calling process. The shell program override and the stopped state outlive a single call, so a
 * test that changes one puts it back before checking the outcome. Where a background child
 * matters, its process id travels through a file in a temporary folder.
 */
#include "runtime/ShellRunner.h"
#include "runtime/SetupStop.h"
#include "support/TestEnvironment.h"
#include "support/launch/FakeFreeRDPRuntime.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <future>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using OskuBundledRuntime::runShell;
using OskuBundledRuntime::shellQuoted;

namespace {

struct ShellCase {
  const char* name;
  QString command;
  // Laid over the inherited environment rather than replacing it: the case that sets PATH still
  // sees the variable exported by the parent.
  QMap<QString, QString> environment;
  bool success;
  // Compared in full, including the trailing newline that echo writes.
  QString output;
};

class RunShell : public ::testing::TestWithParam<ShellCase> {};

TEST_P(RunShell, AnswersExitStatusAndOutput) {
  // Must be set before runShell starts the child, which gets its copy of the environment at that
  // moment.
  qputenv("OSKU_SHELL_TEST_INHERITED", "from-parent");
  const auto result = runShell(GetParam().command, GetParam().environment, 20s);
  EXPECT_EQ(result.success, GetParam().success);
  EXPECT_EQ(result.output.toStdString(), GetParam().output.toStdString());
}

// The name function turns the first field into the test's name suffix, so names must be unique and
// made of letters and digits. In the case with bytes 0xFF and 0xFE, the valid "ok" before them is
// lost too, yet the command still counts as a success because it exited with 0.
INSTANTIATE_TEST_SUITE_P(
    Commands, RunShell,
    ::testing::Values(
        ShellCase{"BothOutputsInOnePipe", QStringLiteral("echo out; echo err >&2; echo more"), {}, true,
                  QStringLiteral("out\nerr\nmore\n")},
        ShellCase{"NonZeroExitIsFailure", QStringLiteral("echo nope; exit 3"), {}, false, QStringLiteral("nope\n")},
        ShellCase{"GivenVariablesReplaceInheritedOnes",
                  QStringLiteral("echo \"$PATH|$OSKU_SHELL_TEST_INHERITED\""),
                  {{QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")}}, true,
                  QStringLiteral("/usr/bin:/bin|from-parent\n")},
        ShellCase{"OverlaidVariableWins", QStringLiteral("echo $OSKU_SHELL_TEST_INHERITED"),
                  {{QStringLiteral("OSKU_SHELL_TEST_INHERITED"), QStringLiteral("given")}}, true,
                  QStringLiteral("given\n")},
        ShellCase{"OutputThatIsNotUtf8BecomesEmpty", QStringLiteral("printf 'ok\\377\\376'"), {}, true, QString()},
        ShellCase{"QuotedTextStaysOneWord",
                  QStringLiteral("printf '%s|' ") + shellQuoted(QStringLiteral("a b'c $HOME ; x")), {}, true,
                  QStringLiteral("a b'c $HOME ; x|")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunShellLimits, CommandPastItsTimeOutIsTerminatedAndSaysSo) {
  // What the command wrote before its time-out is kept; a busy machine may
  // not get as far as writing it within a short time-out, so the time-out
  // doubles until the command has written its line.
  for (std::chrono::seconds timeout = 1s; timeout <= 16s; timeout *= 2) {
    // Taken before the call, so the measured span includes starting the shell and cannot come out
    // shorter than the time-out if runShell waits it out in full.
    const auto started = std::chrono::steady_clock::now();
    // exec makes the sleep take over the shell's own process, so the time-out acts on the sleep
    // directly and no child is left behind.
    const auto result = runShell(QStringLiteral("echo partial; exec sleep 60"), {}, timeout);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_FALSE(result.success);
    EXPECT_GE(took, timeout) << "ended before its time-out";
    // The note begins with its own newline, so after "partial\n" a blank line separates it from
    // the command's text.
    const QString said = QStringLiteral("\n(timed out after %1s)").arg(timeout.count());
    ASSERT_TRUE(result.output.endsWith(said)) << result.output.toStdString();
    // Output equal to the bare note means that nothing was captured in time, and the loop tries
    // again with 1, 2, 4, 8 and then 16 seconds.
    if (result.output != said) {
      EXPECT_EQ(result.output.toStdString(), (QStringLiteral("partial\n") + said).toStdString());
      return;
    }
  }
  FAIL() << "never kept what the command wrote before its time-out";
}

TEST(RunShellLimits, ShellThatCannotStartIsAProcessError) {
  // The override applies to later runShell calls as well, so it is undone right after this one.
  OskuBundledRuntime::setShellProgramForTests(QStringLiteral("/nonexistent/bash"));
  const auto result = runShell(QStringLiteral("true"), {}, 5s);
  OskuBundledRuntime::setShellProgramForTests({});
  EXPECT_FALSE(result.success);
  EXPECT_TRUE(result.output.startsWith(QStringLiteral("Process error: "))) << result.output.toStdString();
  // Requires some reason after the prefix without fixing its wording.
  EXPECT_GT(result.output.size(), QStringLiteral("Process error: ").size());
}

}  // namespace

// Quitting Osku ends a running command at once, with whatever it started.
TEST(RunShellLimits, StoppedPassesEndTheCommandAndWhatItStarted) {
  QTemporaryDir folder;
  const QString pidFile = folder.filePath(QStringLiteral("child.pid"));
  // runShell blocks until its command ends, so it runs on a second thread while this one waits for
  // the child and then requests the stop.
  std::future<OskuBundledRuntime::ShellResult> running = std::async(std::launch::async, [&] {
    // $! is the id of the background sleep, and wait keeps the shell running so that there are two
    // processes to end.
    return runShell(QStringLiteral("echo started; sleep 600 & echo $! > ") + shellQuoted(pidFile) + QStringLiteral("; wait"),
                    {}, 900s);
  });
  // The redirection creates the file before echo fills it, so the test waits for content and not
  // for mere existence.
  ASSERT_TRUE(testsupport::waitUntil([&] { return QFileInfo(pidFile).size() > 0; }, 20s));
  QFile file(pidFile);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const qint64 grandchild = file.readAll().trimmed().toLongLong();

  // Long limits below, yet far short of the command's own end.
  OskuBundledRuntime::stopSetupPasses();
  const bool returned = running.wait_for(60s) == std::future_status::ready;
  // Passes are resumed before the assertion below, since an early return would otherwise leave
  // later tests unable to run commands.
  OskuBundledRuntime::resumeSetupPassesForTests();
  // A future from std::async waits for its task when destroyed. Without this kill, the failing
  // assertion would sit there until the command's 900 s limit; ending the sleep lets the shell's
  // wait return.
  if (!returned) ::kill(static_cast<pid_t>(grandchild), SIGKILL);  // so that the command ends after all
  ASSERT_TRUE(returned) << "the wait ends once passes are stopped";
  const auto result = running.get();
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.output.toStdString(), "started\n\n(stopped: Osku is quitting)");
  // Polled, because the child may disappear slightly later than runShell returns.
  const bool childEnded = testsupport::waitUntil([&] { return !testsupport::processIsAlive(grandchild); }, 60s);
  if (!childEnded) ::kill(static_cast<pid_t>(grandchild), SIGKILL);
  EXPECT_TRUE(childEnded) << "the command's own child is ended too";

  // Here the stop comes before the call, which must then refuse to start the command instead of
  // interrupting it.
  OskuBundledRuntime::stopSetupPasses();
  const auto later = runShell(QStringLiteral("echo never"), {}, 60s);
  OskuBundledRuntime::resumeSetupPassesForTests();
  EXPECT_FALSE(later.success);
  EXPECT_FALSE(later.output.contains(QStringLiteral("never"))) << "nothing new starts once stopped";
}

namespace {

// Carries the pid file's path from the test to its helper process, and doubles as the switch that
// tells a helper run from an ordinary one.
const char* const kHelperPidFile = "OSKU_SHELL_HELPER_PID_FILE";

// Run only as the helper process of the test below: a stand-in for Osku in
// the middle of a setup command that has started a child of its own.
TEST(ShellRunnerHelper, RunsACompoundCommandUntilKilled) {
  const QString pidFile = qEnvironmentVariable(kHelperPidFile);
  if (pidFile.isEmpty()) GTEST_SKIP() << "the helper of WhatACommandStartedDiesWithOsku";
  runShell(QStringLiteral("sleep 600 & echo $! > ") + shellQuoted(pidFile) + QStringLiteral("; wait"), {}, 600s);
}

// Starts this same test program again, filtered down to the helper test, and kills it while its
// command runs. The process to watch is thus a grandchild of this one, known through the pid file
// alone.
TEST(RunShellLimits, WhatACommandStartedDiesWithOsku) {
  QTemporaryDir folder;
  const QString pidFile = folder.filePath(QStringLiteral("grandchild.pid"));
  QProcess helper;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(kHelperPidFile), pidFile);
  helper.setProcessEnvironment(environment);
  helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  helper.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ShellRunnerHelper.*")});
  ASSERT_TRUE(helper.waitForStarted());
  ASSERT_TRUE(testsupport::waitUntil([&] { return QFileInfo(pidFile).size() > 0; }, 20s));
  QFile file(pidFile);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const qint64 grandchild = file.readAll().trimmed().toLongLong();
  // Without this check, a sleep that had already ended would let the test pass without proving
  // anything.
  ASSERT_TRUE(testsupport::processIsAlive(grandchild));

  helper.kill();  // Osku dies without a chance to end anything
  helper.waitForFinished();
  const bool ended = testsupport::waitUntil([&] { return !testsupport::processIsAlive(grandchild); }, 60s);
  // Keeps a failed run from leaving the 600 s sleep behind.
  if (!ended) ::kill(static_cast<pid_t>(grandchild), SIGKILL);
  EXPECT_TRUE(ended) << "the command's child outlived Osku";
}

}  // namespace

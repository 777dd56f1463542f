// The real application, signalled while it starts: a quit signal that comes
// once main() runs, whatever Osku is doing by then, ends it as a quit does,
// with status 0. Qt starts its first thread beyond the main one (the X
// connection's reader) only inside main(), when the application object is
// made; by then SIGTERM is caught.
//
// "main() runs" is judged from outside and from facts that do not depend on
// how Osku catches signals: Osku catches SIGTERM, or Qt has started a thread.
// The load the machine is under decides which start-up step each signal
// meets; it changes no outcome.
#include "support/OskuProcess.h"
#include "support/RuntimeSetupFixture.h"
#include "support/TestEnvironment.h"
#include "support/XvfbServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include <dirent.h>

namespace {

using namespace std::chrono_literals;

// How long Osku may take to quit: room for a loaded machine, not a bound on it.
constexpr int kQuitLimitMs = 60000;

// The threads of a process, from /proc/<pid>/task; 0 once it has gone.
int taskCount(qint64 pid) {
  const QByteArray folder = QFile::encodeName(QStringLiteral("/proc/%1/task").arg(pid));
  DIR* tasks = ::opendir(folder.constData());
  if (tasks == nullptr) return 0;
  int count = 0;
  while (const dirent* entry = ::readdir(tasks)) {
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(tasks);
  return count;
}

// Whether the process has a handler of its own for SIGTERM (SigCgt in /proc/<pid>/status).
bool catchesSigterm(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return false;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (!line.startsWith("SigCgt:")) continue;
    bool ok = false;
    const qulonglong caught = line.mid(7).trimmed().toULongLong(&ok, 16);
    return ok && (caught & (1ULL << (SIGTERM - 1))) != 0;
  }
  return false;
}

// What the process was doing when it was signalled, for the printout.
struct SignalMoment {
  qint64 sinceExecMs = 0;
  int tasks = 0;
  bool caught = false;
};

class QuitSignalAtStart : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display.isRunning());
    testsupport::writeFile(runtime.scratch() + QStringLiteral("/deployment.ini"), "");
  }

  // Starts Osku and returns it once its program runs (exec has happened).
  std::unique_ptr<QProcess> startedOsku(QElapsedTimer& sinceExec) const {
    auto osku = testsupport::startOsku(display.displayName(), runtime, QProcess::MergedChannels);
    const bool started = osku->waitForStarted();
    sinceExec.start();
    EXPECT_TRUE(started);
    return osku;
  }

  // Waits for Osku to end (killing it when it does not) and returns its exit
  // status, or -1 when a signal ended it.
  static int endOf(QProcess& osku) {
    if (!osku.waitForFinished(kQuitLimitMs)) {
      osku.kill();
      osku.waitForFinished();
      ADD_FAILURE() << "Osku did not quit";
    }
    const int status = osku.exitStatus() == QProcess::NormalExit ? osku.exitCode() : -1;
    if (status != 0) std::printf("%s\n", osku.readAll().constData());
    return status;
  }

  testsupport::XvfbServer display;
  testsupport::RuntimeSetupFixture runtime;
};

TEST_F(QuitSignalAtStart, SigtermOnceMainRunsEndsOskuCleanly) {
  for (const int afterMs : {10, 30, 60, 100, 150, 300}) {
    SCOPED_TRACE(afterMs);
    QElapsedTimer sinceExec;
    const auto osku = startedOsku(sinceExec);
    const qint64 pid = osku->processId();
    SignalMoment moment;
    // Polled without a pause: either fact may hold only for a moment before the next start-up step.
    while (sinceExec.elapsed() < kQuitLimitMs) {
      moment.caught = catchesSigterm(pid);
      moment.tasks = taskCount(pid);
      if (sinceExec.elapsed() >= afterMs && (moment.caught || moment.tasks > 1)) break;
      std::this_thread::yield();
    }
    moment.sinceExecMs = sinceExec.elapsed();
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGTERM), 0);
    const int status = endOf(*osku);
    std::printf("SIGTERM %lld ms after exec (asked for %d ms), %d thread(s), SIGTERM %s: status %d\n",
                static_cast<long long>(moment.sinceExecMs), afterMs, moment.tasks,
                moment.caught ? "caught" : "not caught", status);
    EXPECT_EQ(status, 0);
  }
}

TEST_F(QuitSignalAtStart, SigtermIsCaughtWhenQtStartsItsFirstThread) {
  for (int run = 0; run < 5; ++run) {
    SCOPED_TRACE(run);
    QElapsedTimer sinceExec;
    const auto osku = startedOsku(sinceExec);
    const qint64 pid = osku->processId();
    int tasks = 0;
    while (sinceExec.elapsed() < kQuitLimitMs && (tasks = taskCount(pid)) < 2) std::this_thread::yield();
    const bool caught = catchesSigterm(pid);
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGTERM), 0);
    const int status = endOf(*osku);
    std::printf("thread %d started %lld ms after exec, SIGTERM %s: status %d\n", tasks,
                static_cast<long long>(sinceExec.elapsed()), caught ? "caught" : "not caught", status);
    EXPECT_GE(tasks, 2) << "Osku ended before Qt started a thread";
    EXPECT_TRUE(caught);
    EXPECT_EQ(status, 0);
  }
}

}  // namespace

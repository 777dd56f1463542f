// The real application on a real X server: a setup pass, the wizard's or the
// launch's own, does not keep Osku running once its window is closed. The
// process ends within 2 s, cleanly, nothing it started is left, and nothing
// half-installed stays behind.
#include "support/EventWait.h"
#include "support/FakeDownloadTools.h"
#include "support/OskuProcess.h"
#include "support/RuntimeSetupFixture.h"
#include "support/TestEnvironment.h"
#include "support/XvfbServer.h"
#include "support/demo/XDriver.h"
#include "support/launch/FakeFreeRDPRuntime.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

namespace {

using namespace std::chrono_literals;
using testsupport::kEventWait;

const QString kMainWindow = QStringLiteral("^Osku$");

// Processes whose command line names this folder.
QStringList processesNaming(const QString& folder) {
  QStringList found;
  for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!commandLine.open(QIODevice::ReadOnly)) continue;
    const QByteArray text = commandLine.readAll().replace('\0', ' ');
    if (text.contains(QFile::encodeName(folder)) && testsupport::processIsAlive(pid.toLongLong())) {
      found << pid + u' ' + QString::fromLocal8Bit(text);
    }
  }
  return found;
}

class SetupPassExit : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display.isRunning());
    runtime.addResourceClient();  // the display server has to be downloaded
    testsupport::writeFile(runtime.scratch() + QStringLiteral("/deployment.ini"), "");
  }

  // Starts Osku on the display with this machine's runtime resources and home.
  std::unique_ptr<QProcess> startOsku() const { return testsupport::startOsku(display.displayName(), runtime); }

  // Ctrl+Return in the main window until the launch, finding the tools
  // missing, has its own setup pass download them. When that pass fails, the
  // wizard opens with a pass of its own.
  std::optional<QString> launchUntilADownloadBegins() const {
    if (!x.waitForVisibleWindows(kMainWindow, 1, kEventWait)) return std::nullopt;
    const QString window = x.visibleWindows(kMainWindow).value(0);
    const qsizetype downloads = tools.logLines().size();
    if (!testsupport::waitUntil([&] { return x.focus(window) && x.key(QStringLiteral("ctrl+Return")) &&
                                             testsupport::waitUntil([&] { return tools.logLines().size() > downloads; }, 2s); },
                                kEventWait)) {
      return std::nullopt;
    }
    return window;
  }

  testsupport::XvfbServer display;
  testsupport::XDriver x{display.displayName()};
  testsupport::RuntimeSetupFixture runtime;
  testsupport::FakeDownloadTools tools{runtime};
};

TEST_F(SetupPassExit, ClosingTheWindowDuringTheWizardsPassEndsOskuAndLeavesNothing) {
  tools.failDownloads();            // the launch's own pass fails ...
  tools.holdAfterTheNextFailure();  // ... and the wizard's pass waits in its download
  const auto osku = startOsku();
  ASSERT_TRUE(osku->waitForStarted());
  const std::optional<QString> window = launchUntilADownloadBegins();
  ASSERT_TRUE(window.has_value());
  ASSERT_TRUE(testsupport::waitUntil([&] { return tools.sleeperId() > 0; }, kEventWait))
      << "the wizard's pass is downloading";
  const qint64 sleeper = tools.sleeperId();

  // The sheet goes first (it holds the window, as a sheet does), then the window.
  ASSERT_TRUE(x.key(QStringLiteral("Escape")));
  ASSERT_TRUE(testsupport::waitUntil([&] { return x.requestClose(*window) && !x.visibleWindows(kMainWindow).contains(*window); },
                                     kEventWait));
  QElapsedTimer sinceClose;
  sinceClose.start();
  const bool ended = osku->waitForFinished(testsupport::kEventWaitMs);
  std::printf("Osku ended %lld ms after its window closed during a setup pass\n",
              static_cast<long long>(sinceClose.elapsed()));
  ASSERT_TRUE(ended) << "the pass does not hold the process";
  EXPECT_EQ(osku->exitStatus(), QProcess::NormalExit);
  EXPECT_TRUE(testsupport::waitUntil([&] { return !testsupport::processIsAlive(sleeper); }, kEventWait));
  EXPECT_EQ(processesNaming(runtime.temporaryFolder()).join(u'|').toStdString(), "") << "no child is left";
  EXPECT_FALSE(QFile::exists(runtime.installedRoot() + QStringLiteral("/opt/X11/bin/Xquartz")));

  // Nothing half-made counts as installed: the next pass that needs the
  // display server downloads it again.
  EXPECT_TRUE(QDir(runtime.installedRoot() + QStringLiteral("/opt"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                  .isEmpty());
}

// How Osku is asked to quit.
struct Ending {
  const char* name;
  int signalNumber;  // 0: the window is closed
};

class LaunchsPassExit : public SetupPassExit, public ::testing::WithParamInterface<Ending> {};

// The launch's pass ends after the event loop: what it hands back to the
// window's session manager, and the manager itself, must still be released on
// the GUI thread. Qt warns when a timer is stopped from another thread; the
// warning ends the process here.
TEST_P(LaunchsPassExit, QuittingDuringTheLaunchsPassEndsOskuCleanly) {
  testsupport::writeFile(tools.hold(), "");  // the launch's pass waits in its download
  QProcessEnvironment fatalWarnings;
  fatalWarnings.insert(QStringLiteral("QT_FATAL_WARNINGS"), QStringLiteral("1"));
  const auto osku = testsupport::startOsku(display.displayName(), runtime, QProcess::ForwardedChannels, fatalWarnings);
  ASSERT_TRUE(osku->waitForStarted());
  const std::optional<QString> window = launchUntilADownloadBegins();
  ASSERT_TRUE(window.has_value());
  ASSERT_TRUE(testsupport::waitUntil([&] { return tools.sleeperId() > 0; }, kEventWait))
      << "the launch's pass is downloading";
  const qint64 sleeper = tools.sleeperId();

  if (GetParam().signalNumber == 0) {
    ASSERT_TRUE(x.requestClose(*window));
  } else {
    ASSERT_EQ(::kill(static_cast<pid_t>(osku->processId()), GetParam().signalNumber), 0);
  }
  const bool ended = osku->waitForFinished(testsupport::kEventWaitMs);
  if (!ended) {
    osku->kill();
    osku->waitForFinished();
  }
  ASSERT_TRUE(ended) << "the pass does not hold the process";
  EXPECT_EQ(osku->exitStatus(), QProcess::NormalExit) << "ended by a signal: a warning, or a crash";
  EXPECT_EQ(osku->exitCode(), 0);
  EXPECT_TRUE(testsupport::waitUntil([&] { return !testsupport::processIsAlive(sleeper); }, kEventWait));
  EXPECT_EQ(processesNaming(runtime.temporaryFolder()).join(u'|').toStdString(), "") << "no child is left";
}

INSTANTIATE_TEST_SUITE_P(Endings, LaunchsPassExit,
                         ::testing::Values(Ending{"WindowClosed", 0}, Ending{"SIGTERM", SIGTERM}),
                         [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

}  // namespace

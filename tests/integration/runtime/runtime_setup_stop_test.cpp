// A setup pass never keeps a quitting Osku alive, never leaves a runtime that
// is half installed yet counts as ready, and never overlaps the pass of
// another Osku process.
#include "runtime/OskuBundledRuntime.h"
#include "runtime/RuntimeSetup.h"
#include "runtime/RuntimeSetupSteps.h"
#include "runtime/SetupStop.h"

#include "platform/files/FileTests.h"
#include "support/FakeDownloadTools.h"
#include "support/RuntimeSetupFixture.h"
#include "support/launch/FakeFreeRDPRuntime.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <future>

#include <sys/stat.h>

using namespace std::chrono_literals;
using namespace OskuBundledRuntime;

namespace {

const char* kChildRole = "OSKU_TEST_SETUP_CHILD_DATA_HOME";

QString readText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString failureText(const SetupResult& result) {
  const auto* failure = std::get_if<SetupFailure>(&result);
  return failure ? failure->text : QString();
}

QStringList leftovers(const QString& target) {
  const QFileInfo info(target);
  return QDir(info.path()).entryList({u'.' + info.fileName() + u'*'}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

class SetupStop : public ::testing::Test {
 protected:
  void TearDown() override {
    resumeSetupPassesForTests();
    if (const auto server = xServerProcessId()) testsupport::stopProcess(*server);
  }

  testsupport::RuntimeSetupFixture fixture;
};

TEST_F(SetupStop, APassStoppedMidDownloadEndsAtOnceAndTheNextPassSetsUpAgain) {
  fixture.addResourceClient();
  const testsupport::FakeDownloadTools tools(fixture);
  testsupport::writeFile(tools.hold(), "");

  std::future<SetupResult> pass = std::async(std::launch::async, [] { return performSetup(); });
  ASSERT_TRUE(testsupport::waitUntil([&] { return tools.sleeperId() > 0; }, 20s));
  const qint64 sleeper = tools.sleeperId();

  stopSetupPasses();
  ASSERT_EQ(pass.wait_for(2s), std::future_status::ready) << "quitting does not wait for the download";
  const SetupResult stopped = pass.get();
  EXPECT_TRUE(std::holds_alternative<SetupFailure>(stopped));
  EXPECT_TRUE(testsupport::waitUntil([&] { return !testsupport::processIsAlive(sleeper); }, 5s))
      << "no child of the pass is left";
  EXPECT_FALSE(hasBundledX11());
  EXPECT_FALSE(isReady()) << "an interrupted pass does not count as set up";
  EXPECT_TRUE(QDir(fixture.temporaryFolder()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));

  // The next start of Osku runs the whole setup again.
  resumeSetupPassesForTests();
  QFile::remove(tools.hold());
  const SetupResult again = performSetup();
  ASSERT_TRUE(std::holds_alternative<SetupSuccess>(again)) << failureText(again).toStdString();
  EXPECT_EQ(tools.logLines().filter(QStringLiteral("begin")).size(), 2) << "downloaded again";
  EXPECT_TRUE(isReady());
}

TEST_F(SetupStop, AFailedCopyLeavesTheInstalledRuntimeAsItWasAndLeftoversGoNextTime) {
  fixture.addResourceClient();
  fixture.addResourceDisplayServer();
  // An older runtime without a client (so the pass replaces it), and an entry
  // the copy cannot take (a named pipe), so the copy fails part way.
  const QString installed = fixture.installedRoot();
  testsupport::writeFile(installed + QStringLiteral("/bin/xhost"), "old xhost\n", true);
  const QString pipe = fixture.resourceRuntime() + QStringLiteral("/share/pipe");
  QDir().mkpath(QFileInfo(pipe).path());
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

  const SetupResult failed = performSetup();
  ASSERT_TRUE(std::holds_alternative<SetupFailure>(failed));
  EXPECT_EQ(readText(installed + QStringLiteral("/bin/xhost")), QStringLiteral("old xhost\n"));
  EXPECT_FALSE(platform::exists(installed + QStringLiteral("/bin/xfreerdp")));
  EXPECT_FALSE(isBundledInstalled());
  EXPECT_TRUE(leftovers(installed).isEmpty()) << leftovers(installed).join(u' ').toStdString();

  // What a pass that was killed outright leaves beside the runtime goes at the
  // next pass, which installs the whole runtime.
  QFile::remove(pipe);
  testsupport::writeFile(QFileInfo(installed).path() + QStringLiteral("/.runtime.partial-killed/bin/xfreerdp"),
                         "#!/bin/sh\n", true);
  const SetupResult done = performSetup();
  ASSERT_TRUE(std::holds_alternative<SetupSuccess>(done)) << failureText(done).toStdString();
  EXPECT_TRUE(isBundledInstalled());
  EXPECT_TRUE(hasBundledX11());
  EXPECT_FALSE(platform::exists(installed + QStringLiteral("/share/pipe")));
  EXPECT_TRUE(leftovers(installed).isEmpty()) << leftovers(installed).join(u' ').toStdString();
}

// Runs one pass in the application-support folder of the parent test; only
// as the child process of the test below.
TEST(SetupAcrossProcesses, ChildPass) {
  if (!qEnvironmentVariableIsSet(kChildRole)) GTEST_SKIP() << "runs only as the child of PassesOfTwoProcessesNeverOverlap";
  qputenv("XDG_DATA_HOME", qgetenv(kChildRole));
  (void)performSetup();
}

TEST_F(SetupStop, PassesOfTwoProcessesNeverOverlap) {
  fixture.addResourceClient();
  const testsupport::FakeDownloadTools tools(fixture);
  tools.failDownloads();  // so that every pass downloads

  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QLatin1String(kChildRole), qEnvironmentVariable("XDG_DATA_HOME"));
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::ForwardedChannels);
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SetupAcrossProcesses.ChildPass")});
  ASSERT_TRUE(child.waitForStarted());
  // The other process is in its download: this pass has to wait for it.
  ASSERT_TRUE(testsupport::waitUntil([&] { return !tools.logLines().isEmpty(); }, 30s));
  (void)performSetup();
  ASSERT_TRUE(child.waitForFinished(30000));
  EXPECT_EQ(child.exitCode(), 0);

  const QStringList lines = tools.logLines();
  ASSERT_EQ(lines.size(), 4) << lines.join(u'|').toStdString();
  for (int at = 0; at < lines.size(); at += 2) {
    const QString shell = lines[at].section(u' ', 1);
    EXPECT_EQ(lines[at].toStdString(), "begin " + shell.toStdString()) << lines.join(u'|').toStdString();
    EXPECT_EQ(lines[at + 1].toStdString(), "end " + shell.toStdString())
        << "one download ends before the other begins: " << lines.join(u'|').toStdString();
  }
}

}  // namespace

// The real application with a secret service that takes calls and answers
// none (stopped, as one waiting on an unlock prompt is). Closing the window
// or sending SIGTERM, SIGINT or SIGHUP ends Osku within a few seconds, with
// every setting in its file and the password it could not save named in its log.
#include "support/OskuProcess.h"
#include "support/RuntimeSetupFixture.h"
#include "support/SecretService.h"
#include "support/TestEnvironment.h"
#include "support/XvfbServer.h"
#include "support/demo/XDriver.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

using namespace std::chrono_literals;

const bool kSecretService = testsupport::addSecretServiceEnvironment();
const QString kMainWindow = QStringLiteral("^Osku$");

class QuitWithStalledKeyring : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::secretServiceRuns()) << testsupport::secretServiceFailure().toStdString();
    ASSERT_TRUE(display.isRunning());
    testsupport::writeFile(runtime.scratch() + QStringLiteral("/deployment.ini"), "");
  }

  QString settingsFile() const { return runtime.scratch() + QStringLiteral("/config/brevandt/osku.conf"); }
  QVariant setting(const QString& key) const { return QSettings(settingsFile(), QSettings::NativeFormat).value(key); }

  // Starts Osku; at its start it removes the password it is told not to
  // remember, a call the stopped service never answers, and then writes the
  // settings it starts with.
  std::unique_ptr<QProcess> startOsku() const {
    return testsupport::startOsku(display.displayName(), runtime, QProcess::MergedChannels);
  }

  testsupport::XvfbServer display;
  testsupport::XDriver x{display.displayName()};
  testsupport::RuntimeSetupFixture runtime;
};

TEST_F(QuitWithStalledKeyring, EndsWithinFiveSecondsWithEverySettingOnDisk) {
  struct Case {
    const char* name;
    int signalNumber;  // 0: the window is closed
  };
  for (const Case& ending : {Case{"window closed", 0}, Case{"SIGTERM", SIGTERM}, Case{"SIGINT", SIGINT},
                             Case{"SIGHUP", SIGHUP}}) {
    SCOPED_TRACE(ending.name);
    QFile::remove(settingsFile());
    testsupport::StoppedSecretService stopped;
    ASSERT_TRUE(stopped.isStopped());
    const auto osku = startOsku();
    ASSERT_TRUE(osku->waitForStarted());
    ASSERT_TRUE(x.waitForVisibleWindows(kMainWindow, 1, 60s));
    const QString window = x.visibleWindows(kMainWindow).value(0);

    QElapsedTimer sinceQuit;
    sinceQuit.start();
    if (ending.signalNumber == 0) {
      ASSERT_TRUE(x.requestClose(window));
    } else {
      ASSERT_EQ(::kill(static_cast<pid_t>(osku->processId()), ending.signalNumber), 0);
    }
    const bool ended = osku->waitForFinished(5000);
    std::printf("%s: Osku ended after %lld ms\n", ending.name, static_cast<long long>(sinceQuit.elapsed()));
    if (!ended) {
      osku->kill();
      osku->waitForFinished();
    }
    EXPECT_TRUE(ended) << "the secret service held the quit";
    EXPECT_EQ(osku->exitStatus(), QProcess::NormalExit) << "ended by the signal, not by quitting";
    const QString output = QString::fromLocal8Bit(osku->readAll());
    EXPECT_TRUE(output.contains(QStringLiteral("rdp_password"))) << output.toStdString();
    EXPECT_EQ(setting(QStringLiteral("osku_resolution")).toString(), QStringLiteral("1280x1024"));
    EXPECT_TRUE(setting(QStringLiteral("osku_freerdp_path")).isValid());
  }
}

}  // namespace

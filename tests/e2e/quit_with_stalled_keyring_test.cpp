// The real application with a secret service that takes calls and answers
// none (stopped, as one waiting on an unlock prompt is). Closing the window
// or sending SIGTERM, SIGINT or SIGHUP ends Osku within a few seconds, with
// every setting in its file and the password writes the service had not
// confirmed named in its log, as ones it may still make or as ones never
// sent; once the service answers again, it holds the password typed last.
#include "platform/threading/WriteBehind.h"
#include "session/keyring/KeychainHelper.h"
#include "support/EventWait.h"
#include "support/OskuProcess.h"
#include "support/RuntimeSetupFixture.h"
#include "support/SecretService.h"
#include "support/TestEnvironment.h"
#include "support/XvfbServer.h"
#include "support/demo/WindowFields.h"
#include "support/demo/XDriver.h"

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

using namespace std::chrono_literals;
using testsupport::kEventWait;

const bool kSecretService = testsupport::addSecretServiceEnvironment();
const QString kMainWindow = QStringLiteral("^Osku$");
const QString kAccount = QStringLiteral("rdp_password");
// What the log says of a write the service had not answered at the quit.
const QString kUnconfirmedWrite =
    QStringLiteral("At quit the secret service had not confirmed these password writes; it may still make them when "
                   "it answers: rdp_password (com.brevandt.osku.rdp)");
// And of one that never went out, as Osku waited for the service to answer first.
const QString kUnsentWrite = QStringLiteral(
    "At quit these password writes had not yet been sent to the secret service; it will not make them: rdp_password "
    "(com.brevandt.osku.rdp)");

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

TEST_F(QuitWithStalledKeyring, EndsWithoutTheServiceWithEverySettingOnDisk) {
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
    ASSERT_TRUE(x.waitForVisibleWindows(kMainWindow, 1, kEventWait));
    const QString window = x.visibleWindows(kMainWindow).value(0);

    QElapsedTimer sinceQuit;
    sinceQuit.start();
    if (ending.signalNumber == 0) {
      ASSERT_TRUE(x.requestClose(window));
    } else {
      ASSERT_EQ(::kill(static_cast<pid_t>(osku->processId()), ending.signalNumber), 0);
    }
    const bool ended = osku->waitForFinished(testsupport::kEventWaitMs);
    std::printf("%s: Osku ended after %lld ms\n", ending.name, static_cast<long long>(sinceQuit.elapsed()));
    if (!ended) {
      osku->kill();
      osku->waitForFinished();
    }
    EXPECT_TRUE(ended) << "the secret service held the quit";
    EXPECT_EQ(osku->exitStatus(), QProcess::NormalExit) << "ended by the signal, not by quitting";
    const QString output = QString::fromLocal8Bit(osku->readAll());
    // The removal made at the start waits for the service's first answer.
    EXPECT_TRUE(output.contains(kUnsentWrite)) << output.toStdString();
    EXPECT_FALSE(output.contains(kUnconfirmedWrite)) << output.toStdString();
    EXPECT_EQ(setting(QStringLiteral("osku_resolution")).toString(), QStringLiteral("1280x1024"));
    EXPECT_TRUE(setting(QStringLiteral("osku_freerdp_path")).isValid());
  }
}

TEST_F(QuitWithStalledKeyring, TheKeyringEndsWithThePasswordTypedLast) {
  // A user replaces the remembered password while the secret service does not
  // answer: select all, BackSpace, a new password key by key, then quit.
  const QString typed = QStringLiteral("twelvechars1");
  struct Case {
    const char* name;
    qsizetype pauseAfter;  // keys typed before a pause long enough to save them; 0: no pause
  };
  for (const Case& typing : {Case{"typed straight through", 0}, Case{"a pause half way", 6}}) {
    SCOPED_TRACE(typing.name);
    QFile::remove(settingsFile());
    QSettings(settingsFile(), QSettings::NativeFormat).setValue(QStringLiteral("osku_remember_pass"), true);
    KeychainHelper::save(kAccount, QStringLiteral("password before"));
    platform::WriteBehind::flush();

    const auto osku = startOsku();
    ASSERT_TRUE(osku->waitForStarted());
    ASSERT_TRUE(x.waitForVisibleWindows(kMainWindow, 1, kEventWait));
    const QString window = x.visibleWindows(kMainWindow).value(0);
    const auto geometry = x.geometry(window);
    ASSERT_TRUE(geometry.has_value());
    const QTemporaryDir pictures;
    const QString picture = pictures.filePath(QStringLiteral("launcher.png"));
    // The launcher's fields from the top: user name, custom address, password.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return x.screenshot(window, picture) && testsupport::textFields(QImage(picture)).size() == 3; },
        kEventWait));
    const QRect passwordField = testsupport::textFields(QImage(picture)).last();
    // The remembered password has arrived and anything Osku writes at its start is written.
    testsupport::pumpEvents(2s);

    {
      testsupport::StoppedSecretService stopped;
      ASSERT_TRUE(stopped.isStopped());
      ASSERT_TRUE(x.click(geometry->topLeft() + testsupport::clickPointOf(passwordField)));
      ASSERT_TRUE(x.key(QStringLiteral("ctrl+a")));
      ASSERT_TRUE(x.key(QStringLiteral("BackSpace")));
      if (typing.pauseAfter > 0) {
        ASSERT_TRUE(x.type(typed.left(typing.pauseAfter)));
        testsupport::pumpEvents(1500ms);
        ASSERT_TRUE(x.type(typed.mid(typing.pauseAfter)));
      } else {
        ASSERT_TRUE(x.type(typed));
      }
      ASSERT_TRUE(x.requestClose(window));
      const bool ended = osku->waitForFinished(testsupport::kEventWaitMs);
      if (!ended) {
        osku->kill();
        osku->waitForFinished();
      }
      EXPECT_TRUE(ended) << "the secret service held the quit";
      const QString output = QString::fromLocal8Bit(osku->readAll());
      EXPECT_EQ(output.count(kAccount), 1) << "the unconfirmed account is named once: " << output.toStdString();
      EXPECT_TRUE(output.contains(kUnconfirmedWrite)) << output.toStdString();
    }
    // The service takes what was sent to it before Osku ended.
    EXPECT_TRUE(testsupport::waitUntil([&] { return KeychainHelper::load(kAccount) == typed; }, kEventWait))
        << KeychainHelper::load(kAccount).value_or(QStringLiteral("<none>")).toStdString();
  }
}

}  // namespace

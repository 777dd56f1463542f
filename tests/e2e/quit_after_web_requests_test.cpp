// The real application against the test's nginx, with every Qt warning made
// fatal: once the server list and the nearest server have come over HTTPS,
// closing the window and SIGTERM each end Osku with status 0 and no warning.
#include "platform/threading/WriteBehind.h"
#include "session/keyring/KeychainHelper.h"
#include "support/EventWait.h"
#include "support/NginxServer.h"
#include "support/OskuProcess.h"
#include "support/RuntimeSetupFixture.h"
#include "support/SecretService.h"
#include "support/ServerListFixture.h"
#include "support/TestCertificateAuthority.h"
#include "support/TestEnvironment.h"
#include "support/XvfbServer.h"
#include "support/demo/XDriver.h"

#include <QProcess>
#include <QSettings>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

using namespace std::chrono_literals;
using testsupport::kEventWait;

// Initialised at namespace scope, so the call runs before any test body; SetUp() then checks that
// the secret service came up.
const bool kSecretService = testsupport::addSecretServiceEnvironment();
const QString kMainWindow = QStringLiteral("^Osku$");
// Has to match the only server SetUp() puts in metadata.json, Germany and Berlin; change one and
// the wait for this text times out.
const QString kNearest = QStringLiteral("Auto-selected nearest server: Germany - Berlin");
// XORed into each byte of the key table and also written to deployment.ini, there in decimal: 't'
// (0x74) becomes 0x55, stored as "55", and the key byte itself is stored as 33.
constexpr quint8 kKeyByte = 0x21;

class QuitAfterWebRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::secretServiceRuns()) << testsupport::secretServiceFailure().toStdString();
    ASSERT_TRUE(display.isRunning());
    ASSERT_TRUE(authority.isValid());
    ASSERT_TRUE(nginx.ok()) << nginx.failure().toStdString();
    nginx.serve("metadata.json", serverlist::metadataJson({serverlist::serverJson(
                                     "Germany", "Berlin", "10.0.0.1", 52.5, 13.4)}));
    nginx.serve("echo.txt", "127.0.0.1\n");
    nginx.serve("geo.txt", "52.52,13.405\n");
    // Every web service of the deployment on the nginx; no directory database.
    QByteArray keyTable = QByteArrayLiteral("test-key");
    for (char& byte : keyTable) byte = static_cast<char>(byte ^ kKeyByte);
    testsupport::writeFile(runtime.scratch() + QStringLiteral("/deployment.ini"),
                           "[api]\nhost=127.0.0.1\n"
                           "[location]\necho=https://127.0.0.1:8443/\nhost=127.0.0.1:8443\nkey_table=" +
                               keyTable.toHex() + "\nkey_byte=" + QByteArray::number(kKeyByte) + "\n");
    // A remembered sign-in, so the directory is fetched at start.
    QSettings settings(runtime.scratch() + QStringLiteral("/config/brevandt/osku.conf"), QSettings::IniFormat);
    settings.setValue(QStringLiteral("osku_remember_user"), true);
    settings.setValue(QStringLiteral("osku_remember_pass"), true);
    settings.setValue(QStringLiteral("osku_username"), QStringLiteral("alice"));
    // Osku is a separate process and sees these values only through the file, so they must be on
    // disk before startOsku().
    settings.sync();
    KeychainHelper::save(QStringLiteral("rdp_password"), QStringLiteral("secret"));
    platform::WriteBehind::flush();
  }

  // A fatal Qt warning aborts the process, so it shows up later as a crash exit. The certificate
  // variable lets OpenSSL accept the nginx certificate issued by the test authority. Merged
  // channels put stderr, where Qt's messages normally go, into the output the test reads.
  std::unique_ptr<QProcess> startOsku() const {
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("QT_FATAL_WARNINGS"), QStringLiteral("1"));
    extra.insert(QStringLiteral("SSL_CERT_FILE"), authority.caCertificate());
    return testsupport::startOsku(display.displayName(), runtime, QProcess::MergedChannels, extra);
  }

  // Declaration order matters: x takes its display name from display, and nginx is built from
  // authority, so each must follow the member it uses.
  testsupport::XvfbServer display;
  testsupport::XDriver x{display.displayName()};
  testsupport::RuntimeSetupFixture runtime;
  testsupport::TestCertificateAuthority authority;
  testsupport::NginxServer nginx{authority};
};

TEST_F(QuitAfterWebRequests, EndsWithStatusZeroAndNoWarning) {
  struct Case {
    const char* name;
    int signalNumber;  // 0: the window is closed
  };
  for (const Case& ending : {Case{"window closed", 0}, Case{"SIGTERM", SIGTERM}}) {
    SCOPED_TRACE(ending.name);
    // Both endings share one nginx; without this, the first run's requests would satisfy the
    // second run's /latlong/ check.
    nginx.clearRequestLog();
    const auto osku = startOsku();
    ASSERT_TRUE(osku->waitForStarted());
    ASSERT_TRUE(x.waitForVisibleWindows(kMainWindow, 1, kEventWait));
    const QString window = x.visibleWindows(kMainWindow).value(0);
    QByteArray output;
    const bool nearestShown = testsupport::waitUntil(
        [&] {
          // readAll() drains the pipe, so the pieces are collected: the awaited text may arrive
          // split across two reads, and failure messages need the earlier output too.
          output += osku->readAll();
          return output.contains(kNearest.toUtf8());
        },
        kEventWait);
    ASSERT_TRUE(nearestShown) << output.toStdString();
    ASSERT_FALSE(nginx.requestLog().filter(QStringLiteral("/latlong/")).isEmpty());

    if (ending.signalNumber == 0) {
      ASSERT_TRUE(x.requestClose(window));
    } else {
      ASSERT_EQ(::kill(static_cast<pid_t>(osku->processId()), ending.signalNumber), 0);
    }
    const bool ended = osku->waitForFinished(testsupport::kEventWaitMs);
    // A process that hangs is killed and reaped, so its remaining output can still be read and no
    // Osku is left for the next case.
    if (!ended) {
      osku->kill();
      osku->waitForFinished();
    }
    output += osku->readAll();
    EXPECT_TRUE(ended);
    // An exit code means something only after a normal exit; death by an uncaught SIGTERM or by an
    // abort counts as CrashExit.
    EXPECT_EQ(osku->exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(osku->exitCode(), 0) << output.toStdString();
    EXPECT_FALSE(output.contains("QObject::")) << output.toStdString();
  }
}

}  // namespace

// Quitting while the certificates named by SSL_CERT_FILE and SSL_CERT_DIR are
// being read is clean at every step of the read: the reader never works on
// after the application object and OpenSSL have gone. Each case is a process
// of its own (the read happens once per process); under the sanitizers a use
// of anything already torn down ends it with a report.
#include "support/TestCertificateAuthority.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr int kFolderFiles = 5;
constexpr int kFiles = kFolderFiles + 1;  // and the bundle SSL_CERT_FILE names

TEST(QuitMidCertificateRead, QuittingAtAnyStepOfTheReadEndsCleanly) {
  testsupport::TestCertificateAuthority authority;
  ASSERT_TRUE(authority.isValid());
  QFile ca(authority.caCertificate());
  ASSERT_TRUE(ca.open(QIODevice::ReadOnly));
  const QByteArray pem = ca.readAll();
  QTemporaryDir folder;
  QByteArray bundle;
  for (int file = 0; file < kFolderFiles; ++file) {
    testsupport::writeFile(folder.filePath(QStringLiteral("authority-%1.pem").arg(file)), pem);
    bundle += pem;
  }
  QTemporaryDir bundleFolder;
  const QString bundleFile = bundleFolder.filePath(QStringLiteral("bundle.crt"));
  testsupport::writeFile(bundleFile, bundle);

  struct Moment {
    const char* name;
    int holdAt;  // the reader's step, -1 for no hold at all
  };
  const Moment moments[] = {
      {"as the read starts", -1},
      {"before the first file", 0},
      {"between two files", kFiles / 2},
      {"before the result is trusted", kFiles},
  };
  for (const Moment& moment : moments) {
    SCOPED_TRACE(moment.name);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SSL_CERT_FILE"), bundleFile);
    environment.insert(QStringLiteral("SSL_CERT_DIR"), folder.path());
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(OSKU_QUIT_MID_CERTIFICATE_READ), {QString::number(moment.holdAt)});
    ASSERT_TRUE(program.waitForFinished(60000)) << "the quit does not hang";
    const QByteArray errors = program.readAllStandardError();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << errors.toStdString();
    EXPECT_FALSE(errors.contains("Sanitizer")) << errors.toStdString();
  }
}

}  // namespace

// At the application's start the certificates named by SSL_CERT_FILE and
// SSL_CERT_DIR are read on a worker thread; a request made at once waits for
// them instead of going out without them. A program of its own, as the read
// happens once per process.
#include "platform/net/EnvironmentTrust.h"
#include "support/DownloadServer.h"
#include "support/HttpsFetch.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using testsupport::fetch;

// As at the application's start: the certificates are read on a worker
// thread, and a request made at once still waits for them. The folder holds
// the authority under its own name, under a hash-named link and inside a
// bundle, as a system folder does.
TEST(EnvironmentTrustAtStartTest, ARequestMadeRightAfterTheStartWaitsForTheNamedCertificates) {
  testsupport::DownloadServer downloads;
  ASSERT_TRUE(downloads.isRunning()) << downloads.failure().toStdString();
  downloads.serve(QStringLiteral("/bundle.dmg"), "bundle");
  const QUrl address(QStringLiteral("https://") + downloads.host() + QStringLiteral("/bundle.dmg"));
  QTemporaryDir folder;
  ASSERT_TRUE(QFile::copy(downloads.caFile(), folder.filePath(QStringLiteral("authority.pem"))));
  ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("authority.pem")), folder.filePath(QStringLiteral("1a2b3c4d.0"))));
  QFile bundle(folder.filePath(QStringLiteral("bundle.crt")));
  QFile authority(downloads.caFile());
  ASSERT_TRUE(bundle.open(QIODevice::WriteOnly) && authority.open(QIODevice::ReadOnly));
  bundle.write(authority.readAll());
  bundle.close();

  EXPECT_FALSE(fetch(address, true).has_value()) << "an unknown authority must fail";
  qputenv("SSL_CERT_FILE", QFile::encodeName(bundle.fileName()));
  qputenv("SSL_CERT_DIR", QFile::encodeName(folder.path()));
  platform::startTrustingCertificatesNamedByEnvironment();
  EXPECT_EQ(fetch(address).value_or("transport failure"), QByteArray("bundle"));
}

}  // namespace

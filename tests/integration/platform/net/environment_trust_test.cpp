// Certificates named by SSL_CERT_FILE and SSL_CERT_DIR are trusted by the Qt
// sessions once the process has taken them in, as OpenSSL's own store (the
// database stream's) trusts them; without them, an unknown authority fails.
#include "platform/net/EnvironmentTrust.h"
#include "support/DownloadServer.h"
#include "support/HttpsFetch.h"
#include "support/NginxServer.h"
#include "support/TestCertificateAuthority.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using testsupport::fetch;

// The variables belong to the whole process, so both are unset after each test and a name set by
// one test can't reach the next. Certificates already taken into the default configuration are not
// taken out again, which is why each fetching test uses an authority of its own.
class EnvironmentTrustTest : public ::testing::Test {
 protected:
  void TearDown() override {
    qunsetenv("SSL_CERT_FILE");
    qunsetenv("SSL_CERT_DIR");
  }
};

TEST_F(EnvironmentTrustTest, NothingNamedLeavesTheTrustAsItIs) {
  qunsetenv("SSL_CERT_FILE");
  // One variable is unset and the other is set but empty, so both ways of naming nothing are
  // covered.
  qputenv("SSL_CERT_DIR", "");
  const auto before = QSslConfiguration::defaultConfiguration().caCertificates().size();
  platform::trustCertificatesNamedByEnvironment();
  EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates().size(), before);
}

TEST_F(EnvironmentTrustTest, TheAuthorityInTheNamedFileIsTrusted) {
  testsupport::TestCertificateAuthority authority;
  ASSERT_TRUE(authority.isValid());
  testsupport::NginxServer web(authority);
  ASSERT_TRUE(web.ok()) << web.failure().toStdString();
  web.serve(QStringLiteral("echo.txt"), "198.51.100.1\n");
  const QUrl address(QStringLiteral("https://127.0.0.1:8443/"));

  // The fetch must fail before the variable is set; otherwise the success below could come from
  // trust that was there already.
  EXPECT_FALSE(fetch(address, true).has_value()) << "an unknown authority must fail";
  qputenv("SSL_CERT_FILE", QFile::encodeName(authority.caCertificate()));
  platform::trustCertificatesNamedByEnvironment();
  // A fetch without a result becomes the text "transport failure", which can't equal the served
  // body, so the mismatch is readable.
  EXPECT_EQ(fetch(address).value_or("transport failure"), QByteArray("198.51.100.1\n"));
}

TEST_F(EnvironmentTrustTest, TheAuthoritiesInTheNamedFoldersAreTrusted) {
  testsupport::DownloadServer downloads;  // an authority of its own
  ASSERT_TRUE(downloads.isRunning()) << downloads.failure().toStdString();
  downloads.serve(QStringLiteral("/image.dmg"), "image");
  const QUrl address(QStringLiteral("https://") + downloads.host() + QStringLiteral("/image.dmg"));
  QTemporaryDir folder;
  ASSERT_TRUE(QFile::copy(downloads.caFile(), folder.filePath(QStringLiteral("authority.pem"))));

  EXPECT_FALSE(fetch(address, true).has_value()) << "an unknown authority must fail";
  // The value is a list separated by colons, such as "/tmp/a/no-such-folder:/tmp/a". The missing
  // folder comes first, so the test passes only if it is skipped and the reading goes on to the
  // next one.
  qputenv("SSL_CERT_DIR", QFile::encodeName(folder.path() + QStringLiteral("/no-such-folder:") + folder.path()));
  platform::trustCertificatesNamedByEnvironment();
  EXPECT_EQ(fetch(address).value_or("transport failure"), QByteArray("image"));
}

}  // namespace

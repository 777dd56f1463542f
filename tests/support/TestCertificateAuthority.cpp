/*
 * Creates short-lived certificates by running the openssl tool in a temporary folder, and can
 * point the process's OpenSSL variables at the resulting CA. The certificate paths are returned
 * whether or not creation worked, so callers check isValid() first. The files vanish with the
 * TestCertificateAuthority object, which must outlive whatever reads them.
 */
#include "support/TestCertificateAuthority.h"

#include <QFile>
#include <QProcess>

namespace testsupport {

namespace {

bool openssl(const QString& folder, const QStringList& arguments) {
  QProcess process;
  process.setWorkingDirectory(folder);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(QStringLiteral("openssl"), arguments);
  // Also false when the tool could not be started; neither that nor the 60-second timeout logs a
  // message.
  if (!process.waitForFinished(60000)) return false;
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    qWarning("openssl %s failed: %s", qPrintable(arguments.join(' ')), process.readAll().constData());
    return false;
  }
  return true;
}

}  // namespace

TestCertificateAuthority::TestCertificateAuthority() {
  const QString dir = folder_.path();
  QFile extensions(dir + QStringLiteral("/server.ext"));
  if (!extensions.open(QIODevice::WriteOnly)) return;
  extensions.write(
      "basicConstraints=CA:FALSE\n"
      "keyUsage=digitalSignature,keyEncipherment\n"
      "extendedKeyUsage=serverAuth\n"
      "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
  extensions.close();
  // Each step needs files from those before it: signing reads ca.pem, ca.key and server.csr. The
  // && chain stops at the first failure and leaves valid_ false.
  valid_ = openssl(dir, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
                         "-days", "2", "-subj", "/CN=Osku Test CA"}) &&
           openssl(dir, {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr",
                         "-subj", "/CN=127.0.0.1"}) &&
           openssl(dir, {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                         "-out", "server.pem", "-days", "2", "-extfile", "server.ext"});
}

QString TestCertificateAuthority::caCertificate() const { return folder_.filePath(QStringLiteral("ca.pem")); }
QString TestCertificateAuthority::serverCertificate() const { return folder_.filePath(QStringLiteral("server.pem")); }
QString TestCertificateAuthority::serverKey() const { return folder_.filePath(QStringLiteral("server.key")); }

TrustedCaScope::TrustedCaScope(const QString& caFile)
    : previousFile_(qgetenv("SSL_CERT_FILE")),
      hadFile_(qEnvironmentVariableIsSet("SSL_CERT_FILE")),
      previousDir_(qgetenv("SSL_CERT_DIR")),
      hadDir_(qEnvironmentVariableIsSet("SSL_CERT_DIR")) {
  qputenv("SSL_CERT_FILE", QFile::encodeName(caFile));
  qputenv("SSL_CERT_DIR", QFile::encodeName(caFile + QStringLiteral(".no-such-folder")));
}

TrustedCaScope::~TrustedCaScope() {
  if (hadFile_) qputenv("SSL_CERT_FILE", previousFile_);
  else qunsetenv("SSL_CERT_FILE");
  if (hadDir_) qputenv("SSL_CERT_DIR", previousDir_);
  else qunsetenv("SSL_CERT_DIR");
}

}  // namespace testsupport

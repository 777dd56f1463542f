/*
 * Makes a CA and a server certificate by running openssl three times in a temporary folder: a
 * self-signed CA, a server key with its signing request, then the signing of that request. The
 * constructor does all of it and leaves the result in ok_ and failure_. The path methods only
 * build names inside the folder, which is deleted with the object, so it must outlive every use of
 * the files.
 */
#include "support/LoopbackCertificateAuthority.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace testsupport {

LoopbackCertificateAuthority::LoopbackCertificateAuthority() {
  if (!folder_.isValid()) {
    failure_ = QStringLiteral("no temporary folder");
    return;
  }
  const QString dir = folder_.path();
  const QString extensions = dir + QStringLiteral("/server.ext");
  QFile ext(extensions);
  if (!ext.open(QIODevice::WriteOnly)) {
    failure_ = QStringLiteral("cannot write ") + extensions;
    return;
  }
  // TLS clients compare the host they asked for with these alternative names: the IP entry matches
  // a URL with the address, the DNS entry one with localhost.
  ext.write("basicConstraints=CA:FALSE\n"
            "keyUsage=digitalSignature,keyEncipherment\n"
            "extendedKeyUsage=serverAuth\n"
            "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
  ext.close();

  // The order matters, as each command reads files written by an earlier one. The first failure
  // ends the chain, with its reason left in failure_ by run().
  ok_ = run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Osku Test CA",
             "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign",
             "-keyout", dir + "/ca.key", "-out", dir + "/ca.pem"}) &&
        run({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", dir + "/server.key",
             "-out", dir + "/server.csr"}) &&
        run({"x509", "-req", "-in", dir + "/server.csr", "-CA", dir + "/ca.pem", "-CAkey", dir + "/ca.key",
             "-CAcreateserial", "-days", "2", "-sha256", "-extfile", extensions, "-out", dir + "/server.pem"});
}

bool LoopbackCertificateAuthority::run(const QStringList& arguments) {
  QProcess openssl;
  openssl.setProcessChannelMode(QProcess::MergedChannels);
  openssl.start(QStringLiteral("openssl"), arguments);
  if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
    failure_ = QStringLiteral("openssl %1 failed: %2")
                   .arg(arguments.first(), QString::fromLocal8Bit(openssl.readAll()));
    return false;
  }
  return true;
}

QString LoopbackCertificateAuthority::caCertificatePath() const { return folder_.path() + QStringLiteral("/ca.pem"); }
QString LoopbackCertificateAuthority::serverCertificatePath() const {
  return folder_.path() + QStringLiteral("/server.pem");
}
QString LoopbackCertificateAuthority::serverKeyPath() const { return folder_.path() + QStringLiteral("/server.key"); }

void LoopbackCertificateAuthority::trustInThisProcess() const {
  // defaultConfiguration() returns a copy, so the change counts only once it is set back.
  // Connections that already exist keep their old CA list.
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.addCaCertificates(QSslCertificate::fromPath(caCertificatePath()));
  QSslConfiguration::setDefaultConfiguration(configuration);
}

}  // namespace testsupport

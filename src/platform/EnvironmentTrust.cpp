#include "platform/EnvironmentTrust.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringList>

namespace platform {

void trustCertificatesNamedByEnvironment() {
  QList<QSslCertificate> certificates;
  const QString file = qEnvironmentVariable("SSL_CERT_FILE");
  if (!file.isEmpty()) certificates += QSslCertificate::fromPath(file, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
  const QStringList folders = qEnvironmentVariable("SSL_CERT_DIR").split(u':', Qt::SkipEmptyParts);
  for (const QString& folder : folders) {
    certificates += QSslCertificate::fromPath(folder + QStringLiteral("/*"), QSsl::Pem,
                                              QSslCertificate::PatternSyntax::Wildcard);
  }
  if (certificates.isEmpty()) return;
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.addCaCertificates(certificates);
  QSslConfiguration::setDefaultConfiguration(configuration);
}

}  // namespace platform

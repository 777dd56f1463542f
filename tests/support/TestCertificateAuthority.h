#pragma once

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// A throw-away certificate authority made with the openssl tool, and one
// server certificate it signs for 127.0.0.1 and localhost. Tests trust it
// through SSL_CERT_FILE, never through the machine's store.
class TestCertificateAuthority {
 public:
  TestCertificateAuthority();
  bool isValid() const { return valid_; }

  QString caCertificate() const;      // PEM
  QString serverCertificate() const;  // PEM, signed by the CA
  QString serverKey() const;          // PEM

 private:
  QTemporaryDir folder_;
  bool valid_ = false;
};

// Makes caFile the only trusted root for the life of the object (SSL_CERT_FILE,
// with SSL_CERT_DIR pointed away from the machine's store) and restores both.
class TrustedCaScope {
 public:
  explicit TrustedCaScope(const QString& caFile);
  ~TrustedCaScope();
  TrustedCaScope(const TrustedCaScope&) = delete;
  TrustedCaScope& operator=(const TrustedCaScope&) = delete;

 private:
  QByteArray previousFile_;
  bool hadFile_;
  QByteArray previousDir_;
  bool hadDir_;
};

}  // namespace testsupport

#pragma once

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// A throw-away certificate authority made with the openssl command at test
// time, and one server certificate it signed for 127.0.0.1 and localhost.
// Nothing is installed on the machine: trustInThisProcess() adds the CA to the
// default TLS configuration of the test process only.
class LoopbackCertificateAuthority {
 public:
  LoopbackCertificateAuthority();  // check ok() before use

  bool ok() const { return ok_; }
  QString failure() const { return failure_; }

  QString caCertificatePath() const;
  QString serverCertificatePath() const;
  QString serverKeyPath() const;

  // Adds the CA to QSslConfiguration::defaultConfiguration() of this process.
  void trustInThisProcess() const;

 private:
  bool run(const QStringList& arguments);

  QTemporaryDir folder_;
  bool ok_ = false;
  QString failure_;
};

}  // namespace testsupport

#pragma once

#include "support/MariaDBServer.h"
#include "support/NginxServer.h"
#include "support/SecretService.h"
#include "support/TestCertificateAuthority.h"
#include "support/launch/FreeRDPShadowServer.h"
#include "demo/DesktopNote.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace demo {

// The whole loopback deployment the application talks to: the directory
// database with TLS on 6446, the web services on 8443 with a certificate of
// the demo's own authority, the RDP server on 4300 over a desktop with a note
// on it, a private secret service, and the deployment file naming them all.
// Everything stops, in reverse order, when it is dropped.
class DemoDeployment {
 public:
  DemoDeployment();
  ~DemoDeployment();
  DemoDeployment(const DemoDeployment&) = delete;
  DemoDeployment& operator=(const DemoDeployment&) = delete;

  // Starts every peer and writes the deployment file from templatePath.
  // Empty when all is up, else the one line that says what failed.
  QString start(const QString& templatePath);

  QString deploymentFile() const;
  QString caCertificate() const;

  // What the web services have served since they started, as one line.
  QString webServicesCounts();

 private:
  QString startDatabase();
  QString startWebServices();
  QString startRemoteDesktop();
  QString writeDeploymentFile(const QString& templatePath);

  QTemporaryDir folder_;
  std::unique_ptr<testsupport::TestCertificateAuthority> authority_;
  std::unique_ptr<testsupport::MariaDBServer> database_;
  std::unique_ptr<testsupport::NginxServer> web_;
  std::unique_ptr<testsupport::FreeRDPShadowServer> remoteDesktop_;
  std::unique_ptr<DesktopNote> note_;
  std::unique_ptr<testsupport::SecretService> keyring_;
  QString passphrase_;
  QString userBox_;
  QString passwordBox_;
};

}  // namespace demo

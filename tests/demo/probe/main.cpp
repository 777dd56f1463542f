// Stands in for Osku under the demo and checks each service of the
// deployment through Osku's own clients; exits 0 when all answer.
#include "demo/probe/ServiceProbe.h"
#include "platform/desktop/HostDisplay.h"
#include "platform/net/EnvironmentTrust.h"
#include "ui/app/OwnWindows.h"

#include <QApplication>

int main(int argc, char* argv[]) {
  platform::rememberHostDisplay();
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("brevandt"));
  QApplication::setApplicationName(QStringLiteral("osku"));
  platform::trustCertificatesNamedByEnvironment();
  ui::registerOwnWindowTest();
  demo::ServiceProbe probe;
  return probe.run() ? 0 : 1;
}

#include "platform/EnvironmentTrust.h"
#include "platform/HostDisplay.h"
#include "ui/OwnWindows.h"
#include "ui/toolbar/SessionToolbarBridge.h"

#include <QApplication>

int main(int argc, char* argv[]) {
  // Before anything rewrites DISPLAY for the connection tools.
  platform::rememberHostDisplay();
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("brevandt"));
  QApplication::setApplicationName(QStringLiteral("osku"));
  platform::trustCertificatesNamedByEnvironment();

  // What the session manager needs of the user interface.
  SessionToolbarBridge::registerWithSession();
  ui::registerOwnWindowTest();

  // The main window is not part of this build yet, so there is nothing to run.
  return 0;
}

#include "platform/HostDisplay.h"
#include "platform/MainThread.h"
#include "platform/QuitSignals.h"
#include "ui/app/OskuApp.h"
#include "ui/app/OwnWindows.h"
#include "ui/kit/Style.h"
#include "ui/toolbar/SessionToolbarBridge.h"

#include <QApplication>

int main(int argc, char* argv[]) {
  // Before anything rewrites DISPLAY or XAUTHORITY for the connection tools.
  platform::rememberHostDisplay();
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("brevandt"));
  QApplication::setApplicationName(QStringLiteral("osku"));
  QApplication::setApplicationDisplayName(QStringLiteral("Osku"));
  QGuiApplication::setDesktopFileName(QStringLiteral("osku"));
  ui::Style::installIconTheme();

  // What the session manager needs of the user interface.
  SessionToolbarBridge::registerWithSession();
  ui::registerOwnWindowTest();

  int status = 0;
  {
    OskuApp osku;
    const platform::QuitSignals quitSignals;
    QObject::connect(&quitSignals, &platform::QuitSignals::received, &osku, &OskuApp::quitNow);
    osku.openWindow();
    status = QApplication::exec();
  }
  // A setup pass stopped by the quit may still be ending on the pool; what it
  // hands back is taken, and released, while the application object exists.
  platform::finishPooledWork();
  return status;
}

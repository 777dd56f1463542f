#include "platform/desktop/HostDisplay.h"
#include "platform/process/QuitSignals.h"
#include "ui/app/OskuRun.h"
#include "ui/app/OwnWindows.h"
#include "ui/kit/Style.h"
#include "ui/toolbar/SessionToolbarBridge.h"

#include <QApplication>

int main(int argc, char* argv[]) {
  // First, and until main returns: a quit signal while Osku starts, or while
  // its quit cleans up, ends it as a quit does, not midway.
  const platform::QuitSignals quitSignals;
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

  return runOsku(quitSignals);
}

#include "platform/HostDisplay.h"

#include <QApplication>

int main(int argc, char* argv[]) {
  // Before anything rewrites DISPLAY for the connection tools.
  platform::rememberHostDisplay();
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("brevandt"));
  QApplication::setApplicationName(QStringLiteral("osku"));
  return 0;
}

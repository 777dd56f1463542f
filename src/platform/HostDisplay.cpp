/*
 * Mirrors DISPLAY into OSKU_HOST_DISPLAY; an unset or empty DISPLAY removes the copy, so no
 * inherited value lingers.
 */
#include "platform/HostDisplay.h"

#include <QByteArray>
#include <QtGlobal>

namespace platform {

void rememberHostDisplay() {
  const QByteArray display = qgetenv("DISPLAY");
  if (display.isEmpty()) {
    qunsetenv("OSKU_HOST_DISPLAY");
    return;
  }
  qputenv("OSKU_HOST_DISPLAY", display);
}

}  // namespace platform

#include "ui/app/OskuRun.h"

#include "platform/process/QuitSignals.h"
#include "platform/threading/MainThread.h"
#include "ui/app/OskuApp.h"

#include <QApplication>

int runOsku() {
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

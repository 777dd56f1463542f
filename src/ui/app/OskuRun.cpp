#include "ui/app/OskuRun.h"

#include "platform/process/QuitSignalWatch.h"
#include "platform/process/QuitSignals.h"
#include "platform/threading/MainThread.h"
#include "ui/app/OskuApp.h"

#include <QApplication>

int runOsku(const platform::QuitSignals& quitSignals) {
  int status = 0;
  {
    OskuApp osku;
    const platform::QuitSignalWatch watch(quitSignals);
    QObject::connect(&watch, &platform::QuitSignalWatch::received, &osku, &OskuApp::quitNow);
    // Asked to quit while starting: nothing has begun that the quit would end.
    if (!quitSignals.anyReceived()) {
      osku.openWindow();
      status = QApplication::exec();
    }
  }
  // A setup pass stopped by the quit may still be ending on the pool; what it
  // hands back is taken, and released, while the application object exists.
  platform::finishPooledWork();
  return status;
}

#pragma once

#include "support/TestEnvironment.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace testsupport {

// A machine in a temporary folder for the runtime setup: its own resources
// (OSKU_RESOURCES_DIR), its own home with the installed root, the Linux host
// facts rebased into it (so the X11 socket folder and the system display
// server are fakes too) and its own temporary folder (TMPDIR). Everything is
// put back when it is dropped, including shortened time-outs.
class RuntimeSetupFixture {
 public:
  RuntimeSetupFixture();
  ~RuntimeSetupFixture();
  RuntimeSetupFixture(const RuntimeSetupFixture&) = delete;
  RuntimeSetupFixture& operator=(const RuntimeSetupFixture&) = delete;

  QString resources() const;           // OSKU_RESOURCES_DIR
  QString resourceRuntime() const;     // <resources>/OskuRuntime
  QString installedRoot() const;       // the installed runtime of this home
  QString hostRoot() const;            // the folder the host facts are rebased into
  QString socketFolder() const;        // the rebased X11 socket folder
  QString socketPath(int display) const;
  QString lockFolder() const;          // the rebased folder of the X servers' lock files
  QString temporaryFolder() const;     // TMPDIR
  QString scratch() const;             // free room for the test's own files

  // A client in the resources (a script that does nothing).
  void addResourceClient();
  // A display server in the resources: a script that becomes a fake X server
  // (fakeServerCommand()) holding its display argument in the fake folders.
  void addResourceDisplayServer();
  // A display server in the resources that comes up only once the file at the
  // returned path exists, so a pass is certainly still running until the test
  // writes it.
  QString addHeldResourceDisplayServer();
  // The shell line of a display-server script that turns it into a fake X
  // server for the display in "$1", serving with the cookie file in
  // XAUTHORITY, as the runtime's own script does with a real one.
  QString fakeServerCommand() const;
  // A display-server script that writes its argument to `startsFile` (one line
  // per start) and then runs `body`.
  QByteArray displayServerScript(const QString& body) const;
  // The system display server of this host: Xephyr is installed, and the
  // system xhost (a script) opens the desktop's display.
  void addSystemDisplayServer();
  // One line per run of that xhost: "DISPLAY=<display> XAUTHORITY=<file>".
  QStringList systemDisplayChecks() const;

  QString startsFile() const;
  int displayServerStarts() const;

 private:
  IsolatedHome home_;
  QTemporaryDir folder_;
  std::optional<QByteArray> oldResources_;
  std::optional<QByteArray> oldTemporary_;
};

// Ends a display server a test started through the product (which never stops it).
void stopProcess(qint64 processId);
bool isProcessAlive(qint64 processId);

}  // namespace testsupport

#pragma once

#include "support/TestEnvironment.h"

#include <QByteArray>
#include <QString>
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
  QString temporaryFolder() const;     // TMPDIR
  QString scratch() const;             // free room for the test's own files

  // A client in the resources (a script that does nothing).
  void addResourceClient();
  // A display server in the resources: a script that creates the socket file
  // of its display argument in the fake socket folder and exits.
  void addResourceDisplayServer();
  // A display server in the resources that comes up (creates the socket of
  // display 10) only once the file at the returned path exists, so a pass is
  // certainly still running until the test writes it.
  QString addHeldResourceDisplayServer();
  // A display-server script that writes its argument to `startsFile` (one line
  // per start) and then runs `body`.
  QByteArray displayServerScript(const QString& body) const;
  // The fake system display server (Xephyr on this host): writes its DISPLAY
  // and arguments to systemStartsFile() and creates X0.
  void addSystemDisplayServer();
  QString systemStartsFile() const;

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

#pragma once

#include "platform/system/HostFacts.h"
#include "support/TestEnvironment.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace testsupport {

// A sandbox for the connection-tool rules: a fresh HOME (installed runtime
// under it), a host-facts table rebased into a temporary "system" root, a
// resources folder of its own, and no desktop display until setDesktop().
// Paths are written relative to those roots.
class RuntimeSandbox {
 public:
  explicit RuntimeSandbox(const platform::HostFacts& facts = platform::HostFacts::macOS());
  ~RuntimeSandbox();
  RuntimeSandbox(const RuntimeSandbox&) = delete;
  RuntimeSandbox& operator=(const RuntimeSandbox&) = delete;

  QString home() const { return home_.path(); }
  QString systemRoot() const { return system_.path(); }
  QString resources() const { return resources_.path(); }
  QString installedRoot() const;
  QString bundledRoot() const { return resources() + QStringLiteral("/OskuRuntime"); }

  // "/usr/bin/xfreerdp" -> <system root>/usr/bin/xfreerdp
  QString system(const QString& absolutePath) const { return systemRoot() + absolutePath; }

  void addExecutable(const QString& path) const;
  void addFile(const QString& path) const;
  void addFolder(const QString& path) const;
  void setMode(const QString& stored) const;
  // The desktop display Osku was started on, and its X authority file.
  void setDesktop(const QString& display, const QString& authority);
  // Makes `display` (":N") a local X server: its socket file in the socket folder.
  void addLocalDisplaySocket(const QString& display) const;
  // Runs the rules as if the application had no resource folder.
  void dropResources();

 private:
  IsolatedHome home_;
  ScopedEnvironment environment_;
  QTemporaryDir system_;
  QTemporaryDir resources_;
  QByteArray oldResources_;
};

}  // namespace testsupport

#pragma once

#include "support/PeerLock.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <vector>

namespace testsupport {

// Holds the machine-wide locks of every fixed resource the demo uses (its
// three ports and display 10), so other test programs keep off them while a
// test runs the demo; the demo itself is pointed at a lock folder of its own.
class DemoResourceLocks {
 public:
  DemoResourceLocks();

 private:
  std::vector<std::unique_ptr<PeerLock>> locks_;
};

// One run of the demo program without a display, with a temporary folder of
// its own (TMPDIR) so a test can see that it leaves nothing there. This
// process becomes the reaper of the demo's orphans, so whatever the demo
// leaves running shows up as a child of this process.
class DemoProcess {
 public:
  explicit DemoProcess(const QStringList& arguments, const QProcessEnvironment& extra = {});
  ~DemoProcess();
  DemoProcess(const DemoProcess&) = delete;
  DemoProcess& operator=(const DemoProcess&) = delete;

  bool started() const { return started_; }
  qint64 processId() const { return process_.processId(); }

  // Runs the event loop until a line containing text has been written, the
  // demo ends or timeout passes; answers whether the line came.
  bool waitForLine(const QString& text, std::chrono::milliseconds timeout);
  bool waitForExit(std::chrono::milliseconds timeout);
  int exitCode() const { return process_.exitCode(); }
  void signal(int number) const;

  QStringList lines() const { return lines_; }
  QString output() const { return lines_.join(u'\n'); }

  // What the demo left behind after it ended: running processes that were
  // its descendants, and entries in its temporary folder.
  QStringList leftoverProcesses() const;
  QStringList leftoverFiles() const;

 private:
  void readLines();

  QTemporaryDir scratch_;
  QProcess process_;
  QByteArray pending_;
  QStringList lines_;
  bool started_ = false;
};

// Whether something accepts connections on 127.0.0.1 at any of these ports;
// the ports that do.
QList<quint16> portsAnswering(const QList<quint16>& ports);

}  // namespace testsupport

#pragma once

#include "support/PeerLock.h"

#include <QProcess>
#include <QString>

#include <memory>

namespace testsupport {

// A private Xvfb server on the first free display number from 50 up, held
// under PeerLock("display-<n>") and stopped when dropped. Check isRunning():
// a machine without Xvfb gives a server that is not running. extraArguments
// go to Xvfb after the screen and listening options.
class XvfbServer {
 public:
  explicit XvfbServer(const QStringList& extraArguments = {});
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  bool isRunning() const { return process_ && process_->state() == QProcess::Running; }
  QString displayName() const { return QStringLiteral(":%1").arg(number_); }

  // Runs a command with DISPLAY set to this server and waits for it; its exit code.
  int run(const QString& program, const QStringList& arguments) const;

 private:
  int number_ = -1;
  std::unique_ptr<PeerLock> lock_;
  std::unique_ptr<QProcess> process_;
};

}  // namespace testsupport

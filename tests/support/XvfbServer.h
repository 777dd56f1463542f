#pragma once

#include "support/PeerLock.h"
#include "support/PeerLog.h"

#include <QProcess>
#include <QString>

#include <memory>

namespace testsupport {

// A private Xvfb server on the first free display number from 50 up, held
// under PeerLock("display-<n>") and stopped when dropped. The constructor
// returns once the server takes clients (or has failed twice); check
// isRunning(), and failure() for why it is not. extraArguments go to Xvfb
// after its own options.
class XvfbServer {
 public:
  explicit XvfbServer(const QStringList& extraArguments = {});
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  bool isRunning() const { return process_ && process_->state() == QProcess::Running; }
  QString displayName() const { return QStringLiteral(":%1").arg(number_); }
  // Why the server is not running, with Xvfb's own last lines.
  QString failure() const { return failure_; }

  // Runs a command with DISPLAY set to this server and waits for it; its exit code.
  int run(const QString& program, const QStringList& arguments) const;

 private:
  enum class Start { ready, failed, unavailable };
  Start start(int number, std::unique_ptr<PeerLock> lock, const QStringList& extraArguments);

  int number_ = -1;
  std::unique_ptr<PeerLock> lock_;
  std::unique_ptr<PeerLog> log_;
  std::unique_ptr<QProcess> process_;
  QString failure_;
};

}  // namespace testsupport

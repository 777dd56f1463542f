#pragma once

#include "support/PeerLog.h"

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// A private session bus with a gnome-keyring secret service on it, whose login
// keyring lives in a temporary HOME and is unlocked. While it lives, the test
// process talks to it (DBUS_SESSION_BUS_ADDRESS points at its bus).
// libsecret keeps its connection for the life of the process, so a test
// program starts one of these once, before its first secret-store call.
class SecretService {
 public:
  SecretService();
  ~SecretService();
  SecretService(const SecretService&) = delete;
  SecretService& operator=(const SecretService&) = delete;

  bool isRunning() const { return running_; }
  // Why it is not running, with the daemons' own last lines.
  QString failure() const { return failure_; }
  // The process that owns the secret service's name on the bus.
  qint64 servicePid() const { return keyringPid_; }

 private:
  bool start();

  QTemporaryDir folder_;
  PeerLog log_{QStringLiteral("keyring")};
  QByteArray busAddress_;
  QByteArray previousBusAddress_;
  qint64 busPid_ = 0;
  qint64 keyringPid_ = 0;
  bool running_ = false;
  QString failure_;
};

}  // namespace testsupport

namespace testsupport {

// Stops the program's secret service (SIGSTOP) for its life, as a service
// that waits on an unlock prompt would be: it takes every call and answers none.
class StoppedSecretService {
 public:
  StoppedSecretService();
  ~StoppedSecretService() { resume(); }
  StoppedSecretService(const StoppedSecretService&) = delete;
  StoppedSecretService& operator=(const StoppedSecretService&) = delete;

  bool isStopped() const { return stopped_; }
  void resume();

 private:
  qint64 pid_ = 0;
  bool stopped_ = false;
};

// Registers a test environment that starts one secret service for the whole
// test program (call from a namespace-scope initializer) and answers whether
// it runs.
bool addSecretServiceEnvironment();
bool secretServiceRuns();
QString secretServiceFailure();
qint64 secretServicePid();

}  // namespace testsupport

#pragma once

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

 private:
  QTemporaryDir folder_;
  qint64 busPid_ = 0;
  bool running_ = false;
};

}  // namespace testsupport

namespace testsupport {

// Registers a test environment that starts one secret service for the whole
// test program (call from a namespace-scope initializer) and answers whether
// it runs.
bool addSecretServiceEnvironment();
bool secretServiceRuns();

}  // namespace testsupport

#pragma once

#include "support/PeerLock.h"
#include "support/PeerLog.h"
#include "support/XvfbServer.h"

#include <QList>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace testsupport {

// A remote desktop to connect to: freerdp-shadow-cli serving a private Xvfb
// desktop on 127.0.0.1 port 4300, TLS security with its own self-signed
// certificate, no authentication; or, given accounts, NLA security that
// admits just those user names and passwords (their NT hashes in a SAM file). Holds
// PeerLock("port-4300") while it lives. The constructor returns once the port
// takes connections, or with failure() saying why not.
class FreeRDPShadowServer {
 public:
  static constexpr quint16 kPort = 4300;

  struct Account {
    QString user;
    QString password;
  };

  FreeRDPShadowServer() : FreeRDPShadowServer(QList<Account>{}) {}
  explicit FreeRDPShadowServer(const QList<Account>& nlaAccounts);
  ~FreeRDPShadowServer();
  FreeRDPShadowServer(const FreeRDPShadowServer&) = delete;
  FreeRDPShadowServer& operator=(const FreeRDPShadowServer&) = delete;

  // Takes the port without serving it, so connections are refused.
  static std::unique_ptr<PeerLock> holdClosedPort();

  bool isRunning() const;
  // Why it is not running, with the server's own last lines.
  QString failure() const { return failure_; }
  void stop();

  // The X display of the desktop it serves, where callers may open windows.
  QString desktopDisplay() const { return desktop_.displayName(); }

 private:
  bool start();
  bool writeSamFile(const QList<Account>& accounts);

  std::unique_ptr<PeerLock> portLock_;
  XvfbServer desktop_;
  QTemporaryDir home_;
  PeerLog log_{QStringLiteral("freerdp-shadow")};
  std::unique_ptr<QProcess> process_;
  QString failure_;
  QString samFile_;  // empty without NLA
};

// True when something accepts TCP connections on 127.0.0.1:port.
bool acceptsConnections(quint16 port);

}  // namespace testsupport

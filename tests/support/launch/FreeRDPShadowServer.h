#pragma once

#include "support/PeerLock.h"
#include "support/XvfbServer.h"

#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace testsupport {

// A remote desktop to connect to: freerdp-shadow-cli serving a private Xvfb
// desktop on 127.0.0.1 port 4300, TLS security with its own self-signed
// certificate, no authentication. Holds PeerLock("port-4300") while it lives.
class FreeRDPShadowServer {
 public:
  static constexpr quint16 kPort = 4300;

  FreeRDPShadowServer();
  ~FreeRDPShadowServer();
  FreeRDPShadowServer(const FreeRDPShadowServer&) = delete;
  FreeRDPShadowServer& operator=(const FreeRDPShadowServer&) = delete;

  // Takes the port without serving it, so connections are refused.
  static std::unique_ptr<PeerLock> holdClosedPort();

  bool isRunning() const;
  void stop();

  // The X display of the desktop it serves, where callers may open windows.
  QString desktopDisplay() const { return desktop_.displayName(); }

 private:
  std::unique_ptr<PeerLock> portLock_;
  XvfbServer desktop_;
  QTemporaryDir home_;
  std::unique_ptr<QProcess> process_;
};

// True when something accepts TCP connections on 127.0.0.1:port.
bool acceptsConnections(quint16 port);

}  // namespace testsupport

#pragma once

#include "session/manager/RDPManager.h"
#include "support/HostileHttpsPeer.h"
#include "support/TestCertificateAuthority.h"
#include "support/TestEnvironment.h"
#include "ui/launcher/SessionLauncherView.h"

#include <memory>

namespace testsupport {

// A shown launcher screen on a real session manager whose metadata API, echo
// and geolocation are a HostileHttpsPeer (trusted by this process only),
// with healthy lookups to start from, in a fresh home and a loopback
// deployment. No credentials are set, so nothing is fetched until a test
// types them.
class LauncherOnWebPeer {
 public:
  explicit LauncherOnWebPeer(const QByteArray& metadata);
  ~LauncherOnWebPeer();
  LauncherOnWebPeer(const LauncherOnWebPeer&) = delete;
  LauncherOnWebPeer& operator=(const LauncherOnWebPeer&) = delete;

  bool ok() const { return authority_.isValid() && peer.ok(); }

  template <typename T = QWidget>
  T* find(const QString& objectName) {
    return view->findChild<T*>(objectName);
  }

 private:
  TestCertificateAuthority authority_;

 public:
  HostileHttpsPeer peer;
  IsolatedHome home;
  std::shared_ptr<RDPManager> manager;
  std::unique_ptr<SessionLauncherView> view;
};

}  // namespace testsupport

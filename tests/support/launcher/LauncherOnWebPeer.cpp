/*
 * Wires a launcher view to a local HTTPS peer: certificate trust, served metadata and the loopback
 * deployment are in place before the manager and view are created.
 */
#include "support/launcher/LauncherOnWebPeer.h"

#include "platform/settings/Deployment.h"
#include "support/ServerListFixture.h"

namespace testsupport {

LauncherOnWebPeer::LauncherOnWebPeer(const QByteArray& metadata) : peer(authority_) {
  serverlist::trustInThisProcess(authority_.caCertificate());
  peer.serveDirectory(metadata);
  platform::Deployment::setCurrentForTests(serverlist::loopbackDeployment());
  manager = RDPManager::create();
  view = std::make_unique<SessionLauncherView>(manager);
  view->resize(820, 720);
  view->show();
}

LauncherOnWebPeer::~LauncherOnWebPeer() {
  // The view goes first, then this fixture's hold on the manager, before the deployment is
  // reloaded.
  view.reset();
  manager.reset();
  platform::Deployment::reloadForTests();
}

}  // namespace testsupport

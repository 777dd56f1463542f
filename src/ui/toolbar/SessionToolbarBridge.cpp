/*
 * Passes the session layer's calls straight to the static toolbar controller and keeps no state,
 * so the controller alone decides whether a toolbar is open.
 */
#include "ui/toolbar/SessionToolbarBridge.h"

#include "ui/toolbar/RDPToolbarWindowController.h"

bool SessionToolbarBridge::isShown() const { return RDPToolbarWindowController::shared() != nullptr; }

void SessionToolbarBridge::show(const std::shared_ptr<RDPManager>& manager) {
  RDPToolbarWindowController::show(manager);
}

void SessionToolbarBridge::prepare(const std::shared_ptr<RDPManager>& manager) {
  RDPToolbarWindowController::prepare(manager);
}

void SessionToolbarBridge::dismiss() { RDPToolbarWindowController::dismiss(); }

void SessionToolbarBridge::registerWithSession() {
  // Static, since the registered address must stay valid after this call.
  static SessionToolbarBridge bridge;
  SessionToolbar::registerToolbar(&bridge);
}

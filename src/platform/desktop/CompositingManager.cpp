/*
 * Detects a compositing manager by asking who owns its X selection. The probe keeps its own
 * connection and resolves the selection's atom once, so each query costs only the owner request.
 */
#include "platform/desktop/CompositingManager.h"

#include <QByteArray>

#include <X11/Xlib.h>

namespace platform {

std::unique_ptr<CompositingManagerProbe> CompositingManagerProbe::openDesktop() {
  auto connection = X11Connection::openDesktop();
  if (!connection) return nullptr;
  return std::make_unique<CompositingManagerProbe>(std::move(connection));
}

CompositingManagerProbe::CompositingManagerProbe(std::unique_ptr<X11Connection> connection)
    : connection_(std::move(connection)) {
  Display* display = connection_->display();
  const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
  // False creates the atom if it does not exist yet, so a compositor that starts later is still
  // noticed. Screen 0 gives "_NET_WM_CM_S0".
  selection_ = XInternAtom(display, name.constData(), False);
}

bool CompositingManagerProbe::isRunning() const {
  if (connection_->isLost()) return false;
  return XGetSelectionOwner(connection_->display(), selection_) != None;
}

}  // namespace platform
